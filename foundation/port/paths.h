// Path services of the platform: the current directory, full paths and the temporary directory.
// Every result is bounded by the caller's buffer; nothing here changes the current directory.
#pragma once

#include <cstddef>
#include <cstdint>

// The current directory into buf (NUL-terminated); 0, or -1 when it does not fit or cannot be read.
int16_t GetCurrentDirectoryBounded(char* buf, size_t size);

// The absolute form of path into out; 0, or -1 when it does not fit or cannot be formed.
int16_t FullPathBounded(char* out, const char* path, size_t size);

// Creates a new, empty file exclusively in dir (the current directory when dir is null or empty), under a
// fresh name of at most 12 characters; never reuses an existing name. The file is its owner's to read and
// write (0600) whatever the umask. The full path goes to out. With held, the new file's descriptor is kept
// open there, the caller's to close: while it is, no other file can take the new file's identity.
// 0, or -1 when no file could be created or the path does not fit.
int16_t CreateUniqueFile(const char* dir, char* out, size_t size, int32_t* held = nullptr);
