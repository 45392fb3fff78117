// Scratch files in the temporary directory, made by exclusive creation under a fresh name.
#include "foundation/files/temporary_file.h"

#include "foundation/files/file_layer.h"
#include "foundation/port/paths.h"
#include "foundation/port/scratch_registry.h"
#include "foundation/port/system.h"
#include "foundation/text/text.h"

// Every name this class can make fits the fatal path's registry.
static_assert(SCRATCH_REGISTRY_PATH_SIZE >= static_cast<size_t>(TEMP_DIRECTORY_SIZE + TEMPORARY_NAME_LENGTH));

char TempDirectory[TEMP_DIRECTORY_SIZE] = "";

void SetTempDirectory(const char* path) {
    TempDirectory[0] = '\0';
    if (path == nullptr) return;
    CopyBounded(TempDirectory, path, TEMP_DIRECTORY_SIZE - 2);
    AppendPathSeparator(TempDirectory, 0);
}

int16_t TemporaryDirectoryTakesFiles(const char* directory) {
    char mapped[MAPPED_PATH_SIZE];
    if (MapLogicalDrive(mapped, sizeof mapped, directory != nullptr ? directory : "") == nullptr) return 0;
    // A file is made there as a scratch file is, and removed at once: what the directory's permissions allow
    // (written but not searched, say) is not guessed, it is tried.
    char probe[TEMP_DIRECTORY_SIZE + TEMPORARY_NAME_LENGTH];
    if (CreateUniqueFile(mapped, probe, sizeof probe) != 0) return 0;
    FileDelete(probe);
    return 1;
}

TEMPORARY_FILE::TEMPORARY_FILE() : TEMPORARY_FILE(TempDirectory) {}

TEMPORARY_FILE::TEMPORARY_FILE(const char* directory) : owner(CurrentProcessId()), held(-1) {
    // Mapped like every other path, so the directory may use "\" and logical drives.
    char mapped[MAPPED_PATH_SIZE];
    name[0] = '\0';
    if (MapLogicalDrive(mapped, sizeof mapped, directory != nullptr ? directory : "") == nullptr ||
        CreateUniqueFile(mapped, name, sizeof name, &held) != 0) {
        name[0] = '\0';
        return;
    }
    // Known to the fatal-error routine from now until it is deleted, so that a process ended for want of
    // memory does not leave it behind, and to every open of it, which takes this file and no other that
    // has taken its name since (the descriptor held keeps its identity from any other). A full registry
    // loses both, not the file.
    NATIVE_FILE_ID id {};
    RegisterScratchFile(name, NativeFileIdOf(held, &id) == 0 ? &id : nullptr);
}

TEMPORARY_FILE::~TEMPORARY_FILE() {
    if (!IsCreated()) return;
    if (owner == CurrentProcessId()) FileDelete(name);
    UnregisterScratchFile(name);
    CloseNativeFile(held);
}
