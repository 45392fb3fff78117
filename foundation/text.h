// Text helpers: trimming, bounded copies, splitting, word lists, in-place replacement, character classes,
// booleans and path separators. Stateless; every function works on the caller's buffers.
#pragma once

#include <cstdint>

// What TrimLine removes.
enum TRIM_MODE : int16_t {
    TRIM_NONE = 0,
    TRIM_LF = 1,                 // one trailing LF
    TRIM_LF_TRAILING = 2,        // one trailing LF, then trailing blanks
    TRIM_LF_BOTH = 3,            // leading blanks, one trailing LF, then trailing blanks
};

char* TrimLine(char* buffer, int16_t mode);

// dest holds at most n characters and always a NUL at dest[n]; dest must have n + 1 bytes.
void CopyBounded(char* dest, const char* src, uint16_t n);

// "\" and "/" always separate; ":" only when colonCounts is set.
int16_t IsPathSeparator(char ch, int16_t colonCounts);
int16_t EndsWithPathSeparator(const char* path, int16_t colonCounts);
// Appends the separator "/" to a non-empty path that lacks one; path needs one byte of room beyond its text.
char* AppendPathSeparator(char* path, int16_t colonCounts);
