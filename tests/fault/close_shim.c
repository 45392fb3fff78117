/* Close-fault shim, preloaded with LD_PRELOAD: every close of a descriptor of a file below the directory
 * RAVOK_FAULT_CLOSE_DIR (not of one that only names it, O_PATH) closes it and then answers EIO, as a network
 * file system reports there a write that failed after it was taken (a deferred write error): the descriptor
 * is gone all the same. It must never change a call it does not fail: every other call goes straight to the
 * C library.
 *   RAVOK_FAULT_CLOSE_PROBE=FILE  at every ftruncate of a file below the directory after such a close (the
 *                                 cut of a file back to its last whole piece), a child process tries to
 *                                 lock the file for writing, by an open's lock and by a process's lock, each
 *                                 on an open of its own, and a line "open's lock W, process's lock W" is
 *                                 appended to FILE, W being "refused" or "taken".
 * Never build this with a sanitizer: it stands in for the C library.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fault_shim.h"

static char failingDir[PATH_MAX];
static size_t failingDirLength;
static int (*realClose)(int);
static int (*realFtruncate)(int, off_t);
static int (*realFtruncate64)(int, off_t);
static int closeFailed;
static int setUp;

/* At load, or at the first call when another library's start-up comes first. */
__attribute__((constructor)) static void SetUp(void) {
    if (setUp) return;
    setUp = 1;
    realClose = (int (*)(int))dlsym(RTLD_NEXT, "close");
    realFtruncate = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate");
    realFtruncate64 = (int (*)(int, off_t))dlsym(RTLD_NEXT, "ftruncate64");
    failingDirLength = FaultShimDirectory(getenv("RAVOK_FAULT_CLOSE_DIR"), failingDir, sizeof failingDir);
}

/* A descriptor that only names its file (O_PATH) holds no write whose failure its close could report. */
static int OnlyNames(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_PATH) != 0;
}

FAULT_SHIM_EXPORT int close(int fd) {
    if (!setUp) SetUp();
    const int below = FaultShimDescriptorBelow(fd, failingDir, failingDirLength) && !OnlyNames(fd);
    const int result = realClose(fd);
    if (below && result == 0) {
        closeFailed = 1;
        errno = EIO;
        return -1;
    }
    return result;
}

/* In a child, so that no lock of this process counts as the other's: 1 when a write lock of that kind on a
 * new open of path is granted. */
static int WriteLockTaken(const char* path, int command) {
    const int fd = open(path, O_RDWR | O_CLOEXEC);
    struct flock lock = {0};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const int taken = fd >= 0 && fcntl(fd, command, &lock) == 0;
    if (fd >= 0) realClose(fd);
    return taken;
}

static void ProbeLock(int fd) {
    const char* probe = getenv("RAVOK_FAULT_CLOSE_PROBE");
    char link[64];
    char path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (probe == NULL || *probe == '\0' || n <= 0) return;
    path[n] = '\0';
    const pid_t child = fork();
    if (child == 0) _exit(WriteLockTaken(path, F_OFD_SETLK) + 2 * WriteLockTaken(path, F_SETLK));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return;
    char line[80];
    const int length = snprintf(line, sizeof line, "open's lock %s, process's lock %s\n",
                                (WEXITSTATUS(status) & 1) ? "taken" : "refused",
                                (WEXITSTATUS(status) & 2) ? "taken" : "refused");
    const int out = open(probe, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (out < 0) return;
    if (write(out, line, (size_t)length) != length) {
        /* The test reads a short line as no answer. */
    }
    realClose(out);
}

static int Ftruncate(int (*real)(int, off_t), int fd, off_t length) {
    if (closeFailed && FaultShimDescriptorBelow(fd, failingDir, failingDirLength)) ProbeLock(fd);
    return real(fd, length);
}

FAULT_SHIM_EXPORT int ftruncate(int fd, off_t length) {
    if (!setUp) SetUp();
    return Ftruncate(realFtruncate, fd, length);
}

FAULT_SHIM_EXPORT int ftruncate64(int fd, off_t length) {
    if (!setUp) SetUp();
    return Ftruncate(realFtruncate64 != NULL ? realFtruncate64 : realFtruncate, fd, length);
}
