// Start-up and shut-down of the library, its directories, and the exports that are not about a run. No
// C++ exception leaves an export: each, and the load hook, runs in HostEntry.
#include "validator/lifetime.h"

#include <algorithm>
#include <cstring>

#include "foundation/files/cache.h"
#include "foundation/files/file_layer.h"
#include "foundation/files/host_call.h"
#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "foundation/messages/message_handler.h"
#include "foundation/port/c_locale.h"
#include "foundation/port/system.h"
#include "foundation/text/text.h"
#include "include/ravok.h"
#include "validator/validator.h"
#include "validator/version_note.h"

static_assert(DIRECTORY_SIZE == TEMP_DIRECTORY_SIZE, "both directories are prepared alike");
int32_t AttachCount = 0;
uint16_t DirectoriesStored = 0;

namespace {

// The flag file that switches the debug log on, relative to the current directory.
const char DEBUG_FLAG_FILE[] = "lcl/debug.flg";

// The files without which no run can start.
const char* const REQUIRED_FILES[] = {
    DATA_FILE_NAMES[DATA_FILE_SCHEMA],
    DATA_FILE_NAMES[DATA_FILE_PROPERTIES],
    DATA_FILE_NAMES[DATA_FILE_CODE_TEXT],
    nullptr,
};

// Longest name of the edition's data files: a directory must leave room for it in a data-file path.
size_t LongestDataFileName() {
    size_t longest = 0;
    for (uint16_t i = 0; i < edition().dataFileCount; ++i) longest = std::max(longest, strlen(DATA_FILE_NAMES[i]));
    return longest;
}

// The directory as it will be stored (separator appended), or false when it does not fit our path
// buffers together with the longest file name that is ever put behind it.
bool PrepareDirectory(const char* given, char (&out)[DIRECTORY_SIZE]) {
    if (given == nullptr) given = "";
    const size_t length = strlen(given);
    const size_t separator = (length > 0 && !EndsWithPathSeparator(given, 0)) ? 1 : 0;
    // Data files and temporary files both have names of at most this many characters.
    const size_t longestName = std::max<size_t>(LongestDataFileName(), 12);
    if (length + separator + longestName > static_cast<size_t>(DATA_PATH_SIZE - 1)) return false;
    memcpy(out, given, length + 1);
    AppendPathSeparator(out, 0);
    return true;
}

}  // namespace

void OnProcessAttach() {
    // A second attach without a detach keeps the state it has: rebuilding it would leak the pools
    // or pull the memory from under a run that is still open.
    if (MainPool != nullptr) return;
    CreateDefaultPool(DEFAULT_POOL_SIZE);
    ScratchPool = new POOL(SCRATCH_POOL_SIZE);
    InitializeFileLayer();
    if (FileAccess(DEBUG_FLAG_FILE, 0) == 0)
        CreateDebugTraceHandler(DefaultPool, edition().debugLogName);
    else
        CreateNoTraceHandler(DefaultPool);
    MainPool = new POOL(MAIN_POOL_SIZE);
}

void OnProcessDetach() {
    // A run the host left open is ended first: its scratch files are deleted and its record's heap pool
    // freed, and no export can reach it once the pools are gone.
    EndCurrentRun();
    // A later attach starts without directories, as a newly loaded library does.
    DirectoriesStored = 0;
    // Safe to run twice: everything released is also forgotten.
    delete MainPool;
    MainPool = nullptr;
    DeleteTraceHandler();
    ShutdownFileLayer();
    delete ScratchPool;
    ScratchPool = nullptr;
    if (DefaultPool != nullptr) FreeDefaultPool();
}

int16_t SetDirectories(const char* dataDir, const char* tempDir) {
    char data[DIRECTORY_SIZE];
    char temp[DIRECTORY_SIZE];
    // A directory cut to fit could name another directory: refuse it rather than store it.
    if (!PrepareDirectory(dataDir, data) || !PrepareDirectory(tempDir, temp)) return -2;
    memcpy(DataDirectory, data, sizeof data);
    memcpy(TempDirectory, temp, sizeof temp);  // same size: both hold 260 characters, separator, NUL
    DirectoriesStored = 1;
    return RequiredFilesPresent() ? 0 : -2;
}

int16_t RequiredFilesPresent() {
    return AllFilesExist(DataDirectory, REQUIRED_FILES);
}

int32_t DllEntryPoint(void*, uint32_t reason, void*) {
    return RunEntryPoint(reason);
}

int32_t RunEntryPoint(uint32_t reason) {
    return HostEntry<int32_t>(1, [&]() -> int32_t {
        switch (reason) {
        case 1:
            if (AttachCount == 0 || !SystemIsOld()) OnProcessAttach();
            ++AttachCount;
            break;
        case 0:
            if (AttachCount > 0) --AttachCount;
            if (AttachCount == 0 || !SystemIsOld()) OnProcessDetach();
            break;
        default:
            break;  // thread attach and detach
        }
        return 1;
    });
}

void RavokVersion(int16_t* editionNumber, int16_t* release, int16_t* build) {
    HostEntry([&] {
        if (editionNumber != nullptr) *editionNumber = edition().edition;
        if (release != nullptr) *release = edition().release;
        if (build != nullptr) *build = edition().build;
    });
}

int16_t InitializeRavok(const char* dataDir, const char* tempDir) {
    return HostEntry<int16_t>(-2, [&]() -> int16_t {
        return SetDirectories(dataDir, tempDir);
    });
}

int32_t ShutdownRavok() {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        return RemoveVersionNote();
    });
}

int32_t VudeFileVersion(char* buf, int16_t size) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        return ReadVersionNote(MainPool, buf, size);
    });
}

void TranslateEmsFileToVude(int32_t, int32_t) {
    HostEntry([] {});
}
