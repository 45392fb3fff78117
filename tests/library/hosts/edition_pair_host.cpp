// A host with two edition libraries in one process. Built twice: linked with one edition at build time (that
// edition is the first, the second is opened with dlopen), and without any (both opened with dlopen and
// RTLD_GLOBAL). Each library validates the submission into a result file of its own; then the first opens a
// stepwise run, reads one record, the second is unloaded, and the first must read on to the end of the
// records. What happened is printed one fact a line for the test that runs this host to compare.
//
// usage: edition_pair_host FIRST_LIBRARY SECOND_LIBRARY DATA_DIR TEMP_DIR SUBMISSION OUT_DIR
// (the linked build ignores FIRST_LIBRARY: its first edition is the one it was linked with)
#include <dlfcn.h>

#include <cstdio>
#include <string>

#include "include/ravok.h"

namespace {

struct EDITION_API {
    void* handle = nullptr;
    decltype(&RavokVersion) version = nullptr;
    decltype(&InitializeRavok) initialize = nullptr;
    decltype(&ValidateVudeFileWithModeOptions) validateFile = nullptr;
    decltype(&StartValidatingVudeFile) start = nullptr;
    decltype(&ValidateNextVudeRecord) next = nullptr;
    decltype(&NumVudeMessages) messages = nullptr;
    decltype(&StopValidatingVudeFile) stop = nullptr;
};

template <typename FUNCTION>
bool Find(void* handle, const char* name, FUNCTION& out) {
    out = reinterpret_cast<FUNCTION>(dlsym(handle, name));
    if (out == nullptr) std::printf("missing %s\n", name);
    return out != nullptr;
}

bool Open(const char* path, int flags, EDITION_API& api) {
    api.handle = dlopen(path, flags);
    if (api.handle == nullptr) {
        std::printf("dlopen failed: %s\n", dlerror());
        return false;
    }
    return Find(api.handle, "RavokVersion", api.version) && Find(api.handle, "InitializeRavok", api.initialize) &&
           Find(api.handle, "ValidateVudeFileWithModeOptions", api.validateFile) &&
           Find(api.handle, "StartValidatingVudeFile", api.start) &&
           Find(api.handle, "ValidateNextVudeRecord", api.next) && Find(api.handle, "NumVudeMessages", api.messages) &&
           Find(api.handle, "StopValidatingVudeFile", api.stop);
}

#ifdef EDITION_PAIR_LINKED
bool First(const char*, EDITION_API& api) {
    api.version = &RavokVersion;
    api.initialize = &InitializeRavok;
    api.validateFile = &ValidateVudeFileWithModeOptions;
    api.start = &StartValidatingVudeFile;
    api.next = &ValidateNextVudeRecord;
    api.messages = &NumVudeMessages;
    api.stop = &StopValidatingVudeFile;
    return true;
}
constexpr int SECOND_FLAGS = RTLD_NOW | RTLD_LOCAL;
#else
bool First(const char* path, EDITION_API& api) {
    return Open(path, RTLD_NOW | RTLD_GLOBAL, api);
}
constexpr int SECOND_FLAGS = RTLD_NOW | RTLD_GLOBAL;
#endif

void PrintVersion(const char* which, const EDITION_API& api) {
    int16_t edition = 0, release = 0, build = 0;
    api.version(&edition, &release, &build);
    std::printf("%s version %d.%d.%d\n", which, edition, release, build);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr, "usage: %s FIRST_LIBRARY SECOND_LIBRARY DATA_DIR TEMP_DIR SUBMISSION OUT_DIR\n", argv[0]);
        return 2;
    }
    const char* dataDir = argv[3];
    const char* tempDir = argv[4];
    const char* submission = argv[5];
    const std::string outDir = argv[6];
    EDITION_API first, second;
    if (!First(argv[1], first) || !Open(argv[2], SECOND_FLAGS, second)) return 1;
    PrintVersion("first", first);
    PrintVersion("second", second);
    std::printf("first initialize %d\n", first.initialize(dataDir, tempDir));
    std::printf("second initialize %d\n", second.initialize(dataDir, tempDir));

    int16_t completed = 0;
    int32_t records = first.validateFile(submission, (outDir + "/first.csv").c_str(), 0, &completed, 5, 3);
    std::printf("first file %d completed %d\n", records, completed);
    completed = 0;
    records = second.validateFile(submission, (outDir + "/second.csv").c_str(), 0, &completed, 5, 3);
    std::printf("second file %d completed %d\n", records, completed);

    // The first edition's stepwise run stays open while the second library goes.
    std::printf("first start %d\n", first.start(submission, 5));
    int32_t read = 0;
    int32_t messages = 0;
    int16_t status = first.next();
    if (status == 0) {
        ++read;
        messages += first.messages(0);
    }
    std::printf("second unload %d\n", dlclose(second.handle));
    while ((status = first.next()) == 0) {
        ++read;
        messages += first.messages(0);
    }
    std::printf("first stepwise %d records %d messages end %d\n", read, messages, status);
    first.stop();
    return 0;
}
