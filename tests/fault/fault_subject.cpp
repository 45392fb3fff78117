// The fault subject: a host that runs one scenario against an edition's library, loaded with dlopen and used
// through the C interface only, while a preloaded fault shim is armed. The fault driver runs it once per
// fault point and judges what it reports.
//
//   fault_subject SCENARIO LIBRARY DATA_DIR TEMP_DIR SUBMISSION OUT
//
// The current directory is the library's (the file-version note goes there). Scenarios:
//   file   the whole-file call ValidateVudeFile, result file OUT
//   modes  ValidateVudeFileWithModeOptions with mode 3 (record and file-level rows), result file OUT
//   steps  the stepwise calls, every record's messages read back, a transcript in OUT
//   load   in a fresh process, the load hook (DllEntryPoint's attach, after a detach), InitializeRavok and
//          ValidateVudeFile, all armed: the library's start and its first run, which builds what later
//          runs reuse
// Except in load, the scenario first runs once unarmed (a warm process: what the library builds once is
// built). Then the shim is armed for the scenario's library calls only (the subject's own writing is
// unarmed), and afterwards, unarmed, the subject counts what is left in TEMP_DIR and runs ValidateVudeFile
// once more into OUT.after, to show that the library still works.
//
// Standard output, one line: "call=R completed=C version=V scratch=S after=R2/C2" (steps: "call=" is the
// transcript's last line; load: "call=initR" when InitializeRavok refused). Exit status 0 when the scenario
// ran, 2 when the subject itself could not run it; a fatal error of the library ends the process first.
//
// Without a shim preloaded, arming does nothing and the subject is a plain host.
#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "include/ravok.h"

namespace {

using ARM = void (*)(int);
ARM armShim = nullptr;

void Arm(int on) {
    if (armShim != nullptr) armShim(on);
}

// The C interface as the subject uses it.
struct LIBRARY {
    void* handle = nullptr;
    decltype(&DllEntryPoint) entryPoint = nullptr;
    decltype(&InitializeRavok) initialize = nullptr;
    decltype(&ValidateVudeFile) validateFile = nullptr;
    decltype(&ValidateVudeFileWithModeOptions) validateModes = nullptr;
    decltype(&StartValidatingVudeFile) start = nullptr;
    decltype(&ValidateNextVudeRecord) next = nullptr;
    decltype(&StopValidatingVudeFile) stop = nullptr;
    decltype(&NumVudeMessages) count = nullptr;
    decltype(&GetVudeMessageEntry) entry = nullptr;
    decltype(&GetVudeMessageEntryTagName) tag = nullptr;
    decltype(&VudeFileVersion) version = nullptr;
};

template <typename F>
bool Find(void* handle, const char* name, F& out) {
    out = reinterpret_cast<F>(dlsym(handle, name));
    return out != nullptr;
}

// false when the library cannot be loaded or lacks a function.
bool Load(const char* path, LIBRARY& library) {
    library.handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library.handle == nullptr) return false;
    void* h = library.handle;
    return Find(h, "DllEntryPoint", library.entryPoint) && Find(h, "InitializeRavok", library.initialize) && Find(h, "ValidateVudeFile", library.validateFile) &&
           Find(h, "ValidateVudeFileWithModeOptions", library.validateModes) &&
           Find(h, "StartValidatingVudeFile", library.start) && Find(h, "ValidateNextVudeRecord", library.next) &&
           Find(h, "StopValidatingVudeFile", library.stop) && Find(h, "NumVudeMessages", library.count) &&
           Find(h, "GetVudeMessageEntry", library.entry) && Find(h, "GetVudeMessageEntryTagName", library.tag) &&
           Find(h, "VudeFileVersion", library.version);
}

int CountEntries(const char* dir) {
    DIR* d = opendir(dir);
    if (d == nullptr) return -1;
    int n = 0;
    while (dirent* e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) ++n;
    closedir(d);
    return n;
}

// The stepwise calls over the whole file, armed; each record's messages go to the transcript unarmed. The
// transcript's last line says how the run ended: "start R" or "next R".
void RunSteps(const LIBRARY& library, const char* submission, FILE* transcript, bool armed) {
    if (armed) Arm(1);
    const int16_t started = library.start(submission, 5);
    if (started != 0) {
        if (armed) Arm(0);
        fprintf(transcript, "start %d\n", started);
        return;
    }
    for (int record = 1;; ++record) {
        const int16_t next = library.next();
        if (next != 0) {
            library.stop();
            if (armed) Arm(0);
            fprintf(transcript, "next %d\n", next);
            return;
        }
        const int32_t messages = library.count(0);
        if (armed) Arm(0);
        fprintf(transcript, "record %d messages %d\n", record, messages);
        for (int32_t i = 1; i <= messages; ++i) {
            int32_t level = 0;
            int32_t rule = 0;
            char text[512] = "";
            char tag[256] = "";
            if (armed) Arm(1);
            const int32_t found = library.entry(i, &level, 0, &rule, text, sizeof text);
            const int32_t tagged = library.tag(i, tag, sizeof tag);
            if (armed) Arm(0);
            fprintf(transcript, "%d %d %d %d %s|%s\n", found, tagged, level, rule, tag, text);
        }
        if (armed) Arm(1);
    }
}

int Usage() {
    fprintf(stderr, "usage: fault_subject file|modes|steps|load LIBRARY DATA_DIR TEMP_DIR SUBMISSION OUT\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) return Usage();
    const char* scenario = argv[1];
    const char* libraryPath = argv[2];
    const char* dataDir = argv[3];
    const char* tempDir = argv[4];
    const char* submission = argv[5];
    const char* out = argv[6];
    const bool cold = strcmp(scenario, "load") == 0;
    const bool steps = strcmp(scenario, "steps") == 0;
    const bool modes = strcmp(scenario, "modes") == 0;
    if (!cold && !steps && !modes && strcmp(scenario, "file") != 0) return Usage();
    armShim = reinterpret_cast<ARM>(dlsym(RTLD_DEFAULT, "ravok_fault_arm"));

    char afterPath[4096];
    char warmPath[4096];
    snprintf(afterPath, sizeof afterPath, "%s.after", out);
    snprintf(warmPath, sizeof warmPath, "%s.warm", out);
    FILE* transcript = steps ? fopen(out, "w") : nullptr;
    if (steps && transcript == nullptr) return 2;

    LIBRARY library;
    char call[64] = "";
    int16_t completed = 0;
    if (cold) {
        // The load hook is run again armed, as the library's constructor runs it, rather than the whole
        // dlopen: what the dynamic loader allocates is the host's affair, and its failures end in ways of
        // its own ("out of memory", exit status 127).
        if (!Load(libraryPath, library)) return 2;
        library.entryPoint(nullptr, 0, nullptr);
        Arm(1);
        library.entryPoint(nullptr, 1, nullptr);
        const int16_t initialized = library.initialize(dataDir, tempDir);
        const int32_t result = initialized == 0 ? library.validateFile(submission, out, 0, &completed, 5) : 0;
        Arm(0);
        if (initialized != 0) {
            snprintf(call, sizeof call, "init%d", initialized);
            if (library.initialize(dataDir, tempDir) != 0) return 2;
        } else {
            snprintf(call, sizeof call, "%d", result);
        }
    } else {
        if (!Load(libraryPath, library) || library.initialize(dataDir, tempDir) != 0) return 2;
        if (steps) {
            FILE* warm = fopen(warmPath, "w");
            if (warm == nullptr) return 2;
            RunSteps(library, submission, warm, false);
            fclose(warm);
            RunSteps(library, submission, transcript, true);
            snprintf(call, sizeof call, "transcript");
        } else {
            int16_t warmCompleted = 0;
            if (modes) {
                library.validateModes(submission, warmPath, 0, &warmCompleted, 5, 3);
                Arm(1);
                const int32_t result = library.validateModes(submission, out, 0, &completed, 5, 3);
                Arm(0);
                snprintf(call, sizeof call, "%d", result);
            } else {
                library.validateFile(submission, warmPath, 0, &warmCompleted, 5);
                Arm(1);
                const int32_t result = library.validateFile(submission, out, 0, &completed, 5);
                Arm(0);
                snprintf(call, sizeof call, "%d", result);
            }
            unlink(warmPath);
        }
    }
    if (transcript != nullptr) fclose(transcript);
    unlink(warmPath);

    const int scratch = CountEntries(tempDir);
    char version[256] = "";
    if (library.version(version, sizeof version) != 0) snprintf(version, sizeof version, "(none)");
    int16_t afterCompleted = 0;
    const int32_t after = library.validateFile(submission, afterPath, 0, &afterCompleted, 5);
    printf("call=%s completed=%d version=%s scratch=%d after=%d/%d\n", call, completed, version, scratch, after,
           afterCompleted);
    return 0;
}
