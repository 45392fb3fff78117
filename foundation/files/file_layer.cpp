// The file layer over the port's native file operations: every path is mapped before it is used.
#include "foundation/files/file_layer.h"

#include <cstring>

#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "foundation/port/paths.h"

// Indexed by the digit of an "N:" prefix; null until InitializeFileLayer, and set back to null by
// ShutdownFileLayer. Its strings live in logicalDrivePool.
char** LogicalDriveTable = nullptr;

namespace {

POOL* logicalDrivePool = nullptr;

const char* DrivePrefix(int16_t drive) {
    // Without a table or an entry the prefix is empty, so the path is used as given apart from its
    // slashes.
    if (LogicalDriveTable == nullptr || LogicalDriveTable[drive] == nullptr) return "";
    return LogicalDriveTable[drive];
}

// Appends text to out at *length; false when it would not fit with its NUL.
bool Append(char* out, size_t size, size_t* length, const char* text) {
    for (; *text != '\0'; ++text) {
        // Keeps one byte for the NUL: with size 4, "abc" fits (NUL at 3) but "abcd" fails when the
        // fourth character would be stored.
        if (*length + 1 >= size) return false;
        out[(*length)++] = *text == '\\' ? '/' : *text;
    }
    out[*length] = '\0';
    return true;
}

}  // namespace

char* MapLogicalDrive(char* out, size_t size, const char* path) {
    if (out == nullptr || size == 0) return nullptr;
    out[0] = '\0';
    if (path == nullptr) return nullptr;
    const char* prefix = "";
    // Only a digit followed by a colon is a logical drive: with entry 3 set to "x/", "3:a\b" maps
    // to "x/a/b". Any other path, a letter drive included, is copied whole.
    if (path[0] >= '0' && path[0] <= '9' && path[1] == ':') {
        prefix = DrivePrefix(static_cast<int16_t>(path[0] - '0'));
        path += 2;
    }
    size_t length = 0;
    // A result too long for out leaves out empty and gives null, which every caller here treats as
    // a failed operation.
    if (!Append(out, size, &length, prefix) || !Append(out, size, &length, path)) {
        out[0] = '\0';
        return nullptr;
    }
    return out;
}

int32_t FileOpen(const char* path, uint16_t flags) {
    // Writers open exclusively; readers let others read too.
    return FileOpenShared(path, flags, (flags & FILE_WRITE) ? SHARE_NONE : SHARE_READ);
}

int32_t FileOpenShared(const char* path, uint16_t flags, uint16_t share) {
    char mapped[MAPPED_PATH_SIZE];
    if (MapLogicalDrive(mapped, sizeof mapped, path) == nullptr) return -1;
    return OpenNativeFile(mapped, flags, share);
}

// CACHE samples this count before and after an open to tell a refused open caused by the process's
// shortage from a fault of the file.
uint32_t FileOpenShortages() {
    return NativeOpenShortages();
}

uint32_t FileLockConflicts() {
    return NativeLockConflicts();
}

int16_t FileClose(int32_t handle) {
    if (handle < 0) return -1;
    return CloseNativeFile(handle) == 0 ? 0 : -1;
}

int16_t FileAccess(const char* path, uint16_t flags) {
    char mapped[MAPPED_PATH_SIZE];
    if (path == nullptr || *path == '\0' || MapLogicalDrive(mapped, sizeof mapped, path) == nullptr) return -1;
    return AccessNativeFile(mapped, flags) == 0 ? 0 : -1;
}

int16_t FileDelete(const char* path) {
    char mapped[MAPPED_PATH_SIZE];
    if (MapLogicalDrive(mapped, sizeof mapped, path) == nullptr) return -1;
    return DeleteNativeFile(mapped) == 0 ? 0 : -1;
}

int16_t FileDeleteNonPlain(const char* path) {
    char mapped[MAPPED_PATH_SIZE];
    if (MapLogicalDrive(mapped, sizeof mapped, path) == nullptr) return -1;
    return DeleteNativeNonPlainFile(mapped) == 0 ? 0 : -1;
}

int16_t FileSame(const char* first, const char* second) {
    char mappedFirst[MAPPED_PATH_SIZE];
    char mappedSecond[MAPPED_PATH_SIZE];
    // A path that cannot be mapped is reported as not the same file.
    if (MapLogicalDrive(mappedFirst, sizeof mappedFirst, first) == nullptr ||
        MapLogicalDrive(mappedSecond, sizeof mappedSecond, second) == nullptr)
        return 0;
    return SameNativeFile(mappedFirst, mappedSecond) != 0 ? 1 : 0;
}

int16_t FileIdOf(int32_t handle, NATIVE_FILE_ID* id) {
    return NativeFileIdOf(handle, id) == 0 ? 0 : -1;
}

int16_t FileLeadsTo(const char* path, const NATIVE_FILE_ID& id) {
    char mapped[MAPPED_PATH_SIZE];
    if (MapLogicalDrive(mapped, sizeof mapped, path) == nullptr) return 0;
    return NativePathLeadsTo(mapped, id) != 0 ? 1 : 0;
}

int16_t FileBeyondLimit(const char* path) {
    char mapped[MAPPED_PATH_SIZE];
    if (path == nullptr || MapLogicalDrive(mapped, sizeof mapped, path) == nullptr) return 0;
    return NativeFileBeyondLimit(mapped) != 0 ? 1 : 0;
}

void InitializeFileLayer() {
    // A second call keeps the existing table; each drive starts with an empty prefix.
    if (LogicalDriveTable != nullptr) return;
    logicalDrivePool = new POOL(LOGICAL_DRIVE_POOL_SIZE);
    LogicalDriveTable = static_cast<char**>(logicalDrivePool->Allocate(LOGICAL_DRIVE_COUNT * sizeof(char*)));
    for (int16_t drive = 0; drive < LOGICAL_DRIVE_COUNT; ++drive)
        LogicalDriveTable[drive] = logicalDrivePool->StrDup("");
}

void ShutdownFileLayer() {
    // Cleared before its pool is freed, so DrivePrefix then sees null rather than freed strings.
    LogicalDriveTable = nullptr;
    delete logicalDrivePool;
    logicalDrivePool = nullptr;
}

int16_t FullFilePath(char* out, const char* path, size_t size) {
    char mapped[MAPPED_PATH_SIZE];
    if (MapLogicalDrive(mapped, sizeof mapped, path) == nullptr) return -1;
    // An empty mapped path is resolved as the current directory.
    return FullPathBounded(out, mapped[0] != '\0' ? mapped : ".", size);
}
