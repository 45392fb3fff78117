// Process-level services over POSIX.
#include "foundation/port/system.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Writes until all length bytes are out, moving past each partial write. A write broken by a
// signal (EINTR) is retried; any other error ends the attempt and leaves the rest unwritten.
void WriteAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        ssize_t written = write(fd, text, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

}  // namespace

// Three plain writes with no formatting step; sizeof prefix - 1 leaves out the array's NUL.
void ShowFatalMessage(const char* text) {
    static const char prefix[] = "FATAL ERROR: ";
    WriteAll(STDERR_FILENO, prefix, sizeof prefix - 1);
    WriteAll(STDERR_FILENO, text, strlen(text));
    WriteAll(STDERR_FILENO, "\n", 1);
}

void ExitProcess(int32_t code) {
    exit(code);
}

void ExitImmediately(int32_t code) {
    _exit(code);
}

int32_t CurrentProcessId() {
    return static_cast<int32_t>(getpid());
}
