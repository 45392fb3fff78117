// Text helpers.
#include "foundation/text.h"

#include <cstring>

// Only spaces count as blanks, and only a last LF is removed (a CR before it stays). With
// TRIM_LF_BOTH, "  ab \n" loses its leading blanks by a move that carries the NUL, then the LF,
// then the trailing blank, giving "ab" in place.
char* TrimLine(char* buffer, int16_t mode) {
    if (mode == TRIM_NONE) return buffer;
    if (mode < TRIM_NONE || mode > TRIM_LF_BOTH) mode = TRIM_LF;
    if (mode == TRIM_LF_BOTH) {
        size_t skip = 0;
        while (buffer[skip] == ' ') ++skip;
        if (skip > 0) memmove(buffer, buffer + skip, strlen(buffer + skip) + 1);
    }
    size_t n = strlen(buffer);
    if (n > 0 && buffer[n - 1] == '\n') --n;
    if (mode == TRIM_LF_TRAILING || mode == TRIM_LF_BOTH)
        while (n > 0 && buffer[n - 1] == ' ') --n;
    buffer[n] = '\0';
    return buffer;
}

void CopyBounded(char* dest, const char* src, uint16_t n) {
    // strncpy pads a short source with NULs up to n but leaves a long one unterminated, so dest[n]
    // is set in either case.
    if (n != 0) strncpy(dest, src, n);
    dest[n] = '\0';
}

int16_t IsPathSeparator(char ch, int16_t colonCounts) {
    return ch == '\\' || ch == '/' || (colonCounts && ch == ':');
}

int16_t EndsWithPathSeparator(const char* path, int16_t colonCounts) {
    size_t length = strlen(path);
    return length > 0 && IsPathSeparator(path[length - 1], colonCounts);
}

char* AppendPathSeparator(char* path, int16_t colonCounts) {
    if (path[0] != '\0' && !EndsWithPathSeparator(path, colonCounts)) strcat(path, "/");
    return path;
}
