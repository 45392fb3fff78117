// Scratch files: a fresh, empty file created exclusively in the library's temporary directory and deleted
// again with its owner, or by the fatal-error routine when the process ends first (every live one is in
// the scratch-file registry). A name is never predicted and the current directory is never changed. Only
// the process that created the file deletes it: a child made by fork() that ends its copy of the object
// leaves the parent's file in place.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

// The temporary directory: up to 260 characters, a separator and the NUL.
constexpr int16_t TEMP_DIRECTORY_SIZE = 262;
// Generated names are at most this long.
constexpr int16_t TEMPORARY_NAME_LENGTH = 12;

// The process-wide temporary directory, ending in a separator; empty means the current directory.
extern char TempDirectory[TEMP_DIRECTORY_SIZE];

// Stores path (at most 260 characters kept) as the temporary directory, adding "/" to a non-empty path
// that does not end in a separator. Null clears it.
void SetTempDirectory(const char* path);

// 1 when directory (ending in a separator, or empty for the current directory) takes scratch files, else 0:
// one is created there and deleted again, so a call can refuse before it has touched any file of the
// host's; a device without room shows only when a file there is written.
int16_t TemporaryDirectoryTakesFiles(const char* directory);

class TEMPORARY_FILE : public NEW_VIA_POOL {
public:
    // Creates the file empty. The directory comes from the host: when no file can be created there the
    // name stays empty and IsCreated answers false, and the owner refuses what it was doing.
    TEMPORARY_FILE();
    // The same in another directory (ending in a separator, or empty for the current directory).
    explicit TEMPORARY_FILE(const char* directory);
    // Deletes the file, when this process created it.
    ~TEMPORARY_FILE();

    bool IsCreated() const { return name[0] != '\0'; }
    TEMPORARY_FILE(const TEMPORARY_FILE&) = delete;
    TEMPORARY_FILE& operator=(const TEMPORARY_FILE&) = delete;

    // The path of the file: the temporary directory followed by the generated name.
    char name[TEMP_DIRECTORY_SIZE + TEMPORARY_NAME_LENGTH];

private:
    int32_t owner;  // the process that created the file
    int32_t held;   // the file's descriptor from its creation, kept so that no other file takes its identity
};
