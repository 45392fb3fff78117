// Where the data files are: the data directory that the host gives at initialisation, and the paths of
// the data files in it. Nothing here opens a file; the data files are only read, by their users.
#pragma once

#include <cstdint>

#include "editions/edition.h"

// Room for a directory of 260 characters, the separator that may be appended, and the NUL.
constexpr int32_t DIRECTORY_SIZE = 262;
// Size of the buffers that data-file paths are built in.
constexpr int32_t DATA_PATH_SIZE = 260;

// The data directory in force, with its separator appended (empty: the current directory).
extern char DataDirectory[DIRECTORY_SIZE];

// 1 when dir + every name of the null-terminated list exists, else 0.
int16_t AllFilesExist(const char* dir, const char* const* names);

// out (DATA_PATH_SIZE bytes or more) = the data directory followed by fileName.
char* MakeDataFilePath(const char* fileName, char* out);
