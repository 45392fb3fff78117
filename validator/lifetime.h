// The library's outer shell: start-up and shut-down of the process-wide state, the two directories,
// and the paths of the data files. Nothing here validates; the run-driving exports live elsewhere.
#pragma once

#include <cstdint>

#include "editions/edition.h"

// Room for a directory of 260 characters, the separator that may be appended, and the NUL.
constexpr int32_t DIRECTORY_SIZE = 262;
// Size of the buffers that data-file paths are built in.
constexpr int32_t DATA_PATH_SIZE = 260;

extern char DataDirectory[DIRECTORY_SIZE];
extern int32_t AttachCount;

void OnProcessAttach();
void OnProcessDetach();

// Stores both directories (each with a separator appended); 0, or -2 when a required data file is
// missing from the data directory or a directory is too long for the library's path buffers (the
// directories in force are then left as they were).
int16_t SetDirectories(const char* dataDir, const char* tempDir);
int16_t RequiredFilesPresent();
// 1 when dir + every name of the null-terminated list exists, else 0.
int16_t AllFilesExist(const char* dir, const char* const* names);

// out (DATA_PATH_SIZE bytes or more) = the data directory followed by fileName.
char* MakeDataFilePath(const char* fileName, char* out);
