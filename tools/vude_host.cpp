// A small command-line host: loads an edition's library as a host program would and talks to it through
// the C interface only.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

namespace {

using RAVOK_VERSION = void (*)(int16_t*, int16_t*, int16_t*);
using INITIALIZE_RAVOK = int16_t (*)(const char*, const char*);

template <typename FUNCTION>
FUNCTION Find(void* library, const char* name) {
    // dlsym answers null for a missing name, and the cast keeps it null, which main checks.
    return reinterpret_cast<FUNCTION>(dlsym(library, name));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY [DATA_DIR [TEMP_DIR]]\n", argv[0]);
        return 2;
    }
    // RTLD_NOW resolves every symbol at load, so an unresolved dependency fails here rather than
    // at a later call; RTLD_LOCAL keeps the library's symbols from other loads.
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        fprintf(stderr, "cannot load %s: %s\n", argv[1], dlerror());
        return 1;
    }
    auto version = Find<RAVOK_VERSION>(library, "RavokVersion");
    auto initialize = Find<INITIALIZE_RAVOK>(library, "InitializeRavok");
    if (version == nullptr || initialize == nullptr) {
        fprintf(stderr, "%s does not export the library interface\n", argv[1]);
        dlclose(library);
        return 1;
    }
    int16_t edition = 0, release = 0, build = 0;
    version(&edition, &release, &build);
    printf("%s: version %d.%d.%d\n", argv[1], edition, release, build);
    int status = 0;
    if (argc > 2) {
        // Without a third argument the temporary directory is passed as an empty string.
        const int16_t result = initialize(argv[2], argc > 3 ? argv[3] : "");
        printf("InitializeRavok(\"%s\"): %d%s\n", argv[2], result,
               result == 0 ? " (data files present)" : " (a required data file is missing)");
        // Any nonzero answer of InitializeRavok gives exit status 1.
        status = result == 0 ? 0 : 1;
    }
    dlclose(library);
    return status;
}
