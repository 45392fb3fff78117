// A small command-line host: loads an edition's library as a host program would and talks to it through
// the C interface only.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

namespace {

using RAVOK_VERSION = void (*)(int16_t*, int16_t*, int16_t*);

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto version = reinterpret_cast<RAVOK_VERSION>(dlsym(library, "RavokVersion"));
    if (version == nullptr) {
        fprintf(stderr, "%s exports no RavokVersion\n", argv[1]);
        dlclose(library);
        return 1;
    }
    int16_t edition = 0, release = 0, build = 0;
    version(&edition, &release, &build);
    printf("%s: version %d.%d.%d\n", argv[1], edition, release, build);
    dlclose(library);
    return 0;
}
