// The fault subject: a host that runs one scenario against an edition's library, loaded with dlopen and used
// through the C interface only, while a preloaded fault shim is armed. The fault driver runs it once per
// fault point and judges what it reports.
//
//   fault_subject SCENARIO LIBRARY DATA_DIR TEMP_DIR SUBMISSION OUT
//
// The current directory is the library's (the file-version note goes there). Scenarios:
//   file   the whole-file call ValidateVudeFile, result file OUT
//   modes  ValidateVudeFileWithModeOptions with mode 3 (record and file-level rows), result file OUT
//   steps  the stepwise calls with the file-level checks, every record's and then the file's messages read
//          back, a transcript in OUT
//   host   the record calls over records the host fills (the library's own record, blank), every record's
//          messages read back, a transcript in OUT
//   load   in a fresh process, the load hook (DllEntryPoint's attach, after a detach), InitializeRavok and
//          ValidateVudeFile, all armed: the library's start and its first run, which builds what later
//          runs reuse
// Except in load, the scenario first runs once unarmed (a warm process: what the library builds once is
// built). Then the shim is armed for the scenario's library calls only (the subject's own writing is
// unarmed), and afterwards, unarmed, the subject counts what is left in TEMP_DIR and runs ValidateVudeFile
// once more into OUT.after, to show that the library still works.
//
// Standard output, one line: "call=R completed=C version=V scratch=S after=R2/C2" (steps, host: "call=" is
// "transcript"; load: "call=initR" when InitializeRavok refused; completed is 7 when the call left
// the flag alone). Exit status 0 when the scenario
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

// The completion flag before a whole-file call: a failed call must leave it so, a finished one sets 1.
constexpr int16_t COMPLETED_UNTOUCHED = 7;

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
    decltype(&StartVudeAggregateComputing) startAggregate = nullptr;
    decltype(&NumVudeAggregateMessages) aggregateCount = nullptr;
    decltype(&GetVudeAggregateMessageEntry) aggregateEntry = nullptr;
    decltype(&StartMdmVudeValidating) hostStart = nullptr;
    decltype(&ValidateMdmVudeRecord) hostValidate = nullptr;
    decltype(&StopMdmVudeValidating) hostStop = nullptr;
    decltype(&VudeSchema) schema = nullptr;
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
           Find(h, "VudeFileVersion", library.version) &&
           Find(h, "StartVudeAggregateComputing", library.startAggregate) &&
           Find(h, "NumVudeAggregateMessages", library.aggregateCount) &&
           Find(h, "GetVudeAggregateMessageEntry", library.aggregateEntry) &&
           Find(h, "StartMdmVudeValidating", library.hostStart) && Find(h, "ValidateMdmVudeRecord", library.hostValidate) &&
           Find(h, "StopMdmVudeValidating", library.hostStop) && Find(h, "VudeSchema", library.schema);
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

// Records a host fills in the host scenario: enough for the record store to outgrow its window.
constexpr int HOST_RECORDS = 20;

// Runs call armed (when armed) and gives its result; the subject's own work between calls stays unarmed.
template <typename CALL>
auto Armed(bool armed, CALL call) {
    if (armed) Arm(1);
    const auto result = call();
    if (armed) Arm(0);
    return result;
}

// The current record's messages into the transcript, each query armed. false when a query failed (the run
// then gave up): the transcript ends in "query R".
bool ReadMessages(const LIBRARY& library, FILE* transcript, int record, bool armed) {
    const int32_t messages = Armed(armed, [&] { return library.count(0); });
    if (messages < 0) {
        fprintf(transcript, "query %d\n", messages);
        return false;
    }
    fprintf(transcript, "record %d messages %d\n", record, messages);
    for (int32_t i = 1; i <= messages; ++i) {
        int32_t level = 0;
        int32_t rule = 0;
        char text[512] = "";
        char tag[256] = "";
        const int32_t found = Armed(armed, [&] { return library.entry(i, &level, 0, &rule, text, sizeof text); });
        const int32_t tagged = Armed(armed, [&] { return library.tag(i, tag, sizeof tag); });
        if (found != 0 || tagged != 0) {
            fprintf(transcript, "query %d\n", found != 0 ? found : tagged);
            return false;
        }
        fprintf(transcript, "%d %d %s|%s\n", level, rule, tag, text);
    }
    return true;
}

// The file-level messages after the last record, each query armed; false as for ReadMessages.
bool ReadFileLevelMessages(const LIBRARY& library, FILE* transcript, bool armed) {
    const int32_t messages = Armed(armed, [&] { return library.aggregateCount(0); });
    if (messages < 0) {
        fprintf(transcript, "query %d\n", messages);
        return false;
    }
    fprintf(transcript, "file messages %d\n", messages);
    for (int32_t i = 1; i <= messages; ++i) {
        int32_t level = 0;
        int32_t rule = 0;
        char text[512] = "";
        const int32_t found =
            Armed(armed, [&] { return library.aggregateEntry(i, &level, 0, &rule, text, sizeof text); });
        if (found != 0) {
            fprintf(transcript, "query %d\n", found);
            return false;
        }
        fprintf(transcript, "%d %d %s\n", level, rule, text);
    }
    return true;
}

// The stepwise calls over the whole file with the file-level checks, armed; the messages of every record
// and then of the file go to the transcript. Its last line says how the run ended: "start R",
// "aggregate R", "query R" or "next R" (-2 after the last record).
void RunSteps(const LIBRARY& library, const char* submission, FILE* transcript, bool armed) {
    const int16_t started = Armed(armed, [&] { return library.start(submission, 5); });
    if (started != 0) {
        fprintf(transcript, "start %d\n", started);
        return;
    }
    const int32_t aggregate = Armed(armed, [&] { return library.startAggregate(0); });
    if (aggregate != 0) {
        Armed(armed, [&] { return (library.stop(), 0); });
        fprintf(transcript, "aggregate %d\n", aggregate);
        return;
    }
    for (int record = 1;; ++record) {
        const int16_t next = Armed(armed, [&] { return library.next(); });
        const bool read = next == 0 ? ReadMessages(library, transcript, record, armed)
                                    : next != -2 || ReadFileLevelMessages(library, transcript, armed);
        if (next != 0 || !read) {
            Armed(armed, [&] { return (library.stop(), 0); });
            if (read) fprintf(transcript, "next %d\n", next);
            return;
        }
    }
}

// A host's own records (the library's record, blanked by every call) through the record calls, armed;
// every record's messages go to the transcript. Its last line: "start R", "query R", "next R" or "done".
void RunHost(const LIBRARY& library, FILE* transcript, bool armed) {
    const int32_t started = Armed(armed, [&] { return library.hostStart(5); });
    if (started != 0) {
        fprintf(transcript, "start %d\n", started);
        return;
    }
    for (int record = 1; record <= HOST_RECORDS; ++record) {
        const int32_t next = Armed(armed, [&] { return library.hostValidate(library.schema()); });
        const bool read = next == 0 && ReadMessages(library, transcript, record, armed);
        if (!read) {
            Armed(armed, [&] { return (library.hostStop(), 0); });
            if (next != 0) fprintf(transcript, "next %d\n", next);
            return;
        }
    }
    Armed(armed, [&] { return (library.hostStop(), 0); });
    fprintf(transcript, "done\n");
}

int Usage() {
    fprintf(stderr, "usage: fault_subject file|modes|steps|host|load LIBRARY DATA_DIR TEMP_DIR SUBMISSION OUT\n");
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
    const bool host = strcmp(scenario, "host") == 0;
    const bool modes = strcmp(scenario, "modes") == 0;
    if (!cold && !steps && !host && !modes && strcmp(scenario, "file") != 0) return Usage();
    armShim = reinterpret_cast<ARM>(dlsym(RTLD_DEFAULT, "ravok_fault_arm"));
    // Disarmed at once: a shim then knows that this host arms it, and keeps even its standing faults (a
    // full device) to the armed calls.
    Arm(0);

    char afterPath[4096];
    char warmPath[4096];
    snprintf(afterPath, sizeof afterPath, "%s.after", out);
    snprintf(warmPath, sizeof warmPath, "%s.warm", out);
    FILE* transcript = steps || host ? fopen(out, "w") : nullptr;
    if (transcript == nullptr && (steps || host)) return 2;

    LIBRARY library;
    char call[64] = "";
    int16_t completed = COMPLETED_UNTOUCHED;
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
        if (steps || host) {
            FILE* warm = fopen(warmPath, "w");
            if (warm == nullptr) return 2;
            if (steps) RunSteps(library, submission, warm, false);
            else RunHost(library, warm, false);
            fclose(warm);
            if (steps) RunSteps(library, submission, transcript, true);
            else RunHost(library, transcript, true);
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
