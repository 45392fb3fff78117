// Path services over POSIX.
#include "foundation/port/paths.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/port/native_file.h"

namespace {

// A backslash counts as a separator as well as a slash.
bool EndsWithSeparator(const char* text) {
    size_t length = strlen(text);
    return length > 0 && (text[length - 1] == '/' || text[length - 1] == '\\');
}

// Without enough bytes from getrandom at once, the process id, the counter's address and the
// incremented counter are mixed and multiplied by a fixed constant, so names still differ from
// call to call.
uint64_t RandomBits() {
    uint64_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof bits)) return bits;
    static uint64_t counter = 0;
    bits = (static_cast<uint64_t>(getpid()) << 32) ^ reinterpret_cast<uintptr_t>(&counter) ^ ++counter;
    return bits * 0x9E3779B97F4A7C15ull;
}

}  // namespace

int16_t GetCurrentDirectoryBounded(char* buf, size_t size) {
    if (buf == nullptr || size == 0) return -1;
    if (getcwd(buf, size) == nullptr) {
        buf[0] = '\0';
        return -1;
    }
    return 0;
}

// An absolute path is copied unchanged; a relative one is joined to the current directory, with
// nothing such as "." or ".." resolved.
int16_t FullPathBounded(char* out, const char* path, size_t size) {
    if (out == nullptr || size == 0 || path == nullptr) return -1;
    out[0] = '\0';
    if (path[0] == '/' || path[0] == '\\') {
        if (strlen(path) >= size) return -1;
        strcpy(out, path);
        return 0;
    }
    char cwd[PATH_MAX];
    if (GetCurrentDirectoryBounded(cwd, sizeof cwd) != 0) return -1;
    // A separator is added only when the directory lacks one: "/home" and "a.txt" give
    // "/home/a.txt", and "/" gives "/a.txt".
    int needed = snprintf(out, size, "%s%s%s", cwd, EndsWithSeparator(cwd) ? "" : "/", path);
    if (needed < 0 || static_cast<size_t>(needed) >= size) {
        out[0] = '\0';
        return -1;
    }
    return 0;
}

// Up to 100 random names are tried; on success out holds the path and held, when given, the open
// descriptor, which the caller then owns.
int16_t CreateUniqueFile(const char* dir, char* out, size_t size, int32_t* held) {
    if (out == nullptr || size == 0) return -1;
    out[0] = '\0';
    if (dir == nullptr) dir = "";
    const char* separator = (*dir == '\0' || EndsWithSeparator(dir)) ? "" : "/";
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // "rv" + six random characters + ".tmp": twelve characters.
        char name[13] = "rv";
        uint64_t bits = RandomBits();
        // Each step takes the remainder mod 36 and divides, giving six base-36 digits from the low
        // bits.
        for (int i = 0; i < 6; ++i, bits /= 36) name[2 + i] = alphabet[bits % 36];
        memcpy(name + 8, ".tmp", 5);
        int needed = snprintf(out, size, "%s%s%s", dir, separator, name);
        // Every name has the same length, so an out too short for one is too short for all: it
        // fails at once.
        if (needed < 0 || static_cast<size_t>(needed) >= size) {
            out[0] = '\0';
            return -1;
        }
        int fd;
        do {
            fd = open(out, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        } while (fd < 0 && errno == EINTR);
        if (fd >= 0) {
            // Read and written by its owner whatever the umask, since it is opened again by name to be written.
            // A file system that keeps no modes may refuse this: the open that follows tells.
            int changed;
            do {
                changed = fchmod(fd, 0600);
            } while (changed < 0 && errno == EINTR);
            if (held != nullptr) *held = fd;
            else close(fd);
            return 0;
        }
        // Only a name already taken leads to another try; any other error ends the search and is
        // noted with the open shortages.
        if (errno != EEXIST) {
            NoteNativeOpenFailure();
            break;
        }
    }
    out[0] = '\0';
    return -1;
}
