/* I/O-fault shim, preloaded into a fault subject with LD_PRELOAD: makes the file calls of one directory (the
 * run's temporary directory) fail, as a failing or full device makes them fail. It must never change a
 * call it does not fail: every other call goes straight to the C library.
 *
 * Candidate calls: read, pread, write, pwrite, fsync, fdatasync, ftruncate and lseek on a descriptor of a file below the
 * directory RAVOK_FAULT_IO_DIR, and open or openat of a path below it (unset: no call is a candidate),
 * made while the subject has armed the shim (ravok_fault_arm, as in fault_shim.h).
 *   RAVOK_FAULT_AT=N          fails the Nth candidate call (from 1) alone, with ENOSPC for writes, creating
 *                             opens and growing truncations, EIO for reads and the rest; 0 or unset:
 *                             fails none.
 *   RAVOK_FAULT_COUNT_FILE=P  at exit, writes the number of candidate calls seen to the file P.
 *   RAVOK_FAULT_FULL=P        while a file P exists, every write or truncation that would grow a file below
 *                             the directory fails with ENOSPC, as on a device without room; what fits in a
 *                             file's present length still succeeds. Only while armed in a host that arms
 *                             the shim; at every call in one that never does.
 * Single-threaded, as the library is. Never build this with a sanitizer: it stands in for the C library.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "fault_shim.h"

static char faultDir[PATH_MAX];
static size_t faultDirLength;
static FAULT_SHIM_STATE shim;
static const char* fullFlag;

static ssize_t (*realWrite)(int, const void*, size_t);
static ssize_t (*realPwrite)(int, const void*, size_t, off_t);
static ssize_t (*realRead)(int, void*, size_t);
static ssize_t (*realPread)(int, void*, size_t, off_t);
static int (*realFsync)(int);
static int (*realFdatasync)(int);
static int (*realFtruncate)(int, off_t);
static off_t (*realLseek)(int, off_t, int);
static int (*realOpen)(const char*, int, ...);
static int (*realOpenat)(int, const char*, int, ...);

static void* Next(const char* name) {
    return dlsym(RTLD_NEXT, name);
}

static int setUp;

/* At load, or at the first call when another library's start-up comes first. */
__attribute__((constructor)) static void SetUp(void) {
    if (setUp) return;
    setUp = 1;
    realWrite = (ssize_t(*)(int, const void*, size_t))Next("write");
    realPwrite = (ssize_t(*)(int, const void*, size_t, off_t))Next("pwrite");
    realRead = (ssize_t(*)(int, void*, size_t))Next("read");
    realPread = (ssize_t(*)(int, void*, size_t, off_t))Next("pread");
    realFsync = (int (*)(int))Next("fsync");
    realFdatasync = (int (*)(int))Next("fdatasync");
    realFtruncate = (int (*)(int, off_t))Next("ftruncate");
    realLseek = (off_t(*)(int, off_t, int))Next("lseek");
    realOpen = (int (*)(const char*, int, ...))Next("open");
    realOpenat = (int (*)(int, const char*, int, ...))Next("openat");
    faultDirLength = FaultShimDirectory(getenv("RAVOK_FAULT_IO_DIR"), faultDir, sizeof faultDir);
    fullFlag = getenv("RAVOK_FAULT_FULL");
}

FAULT_SHIM_EXPORT void ravok_fault_arm(int on) {
    FaultShimArm(&shim, on);
}

__attribute__((destructor)) static void Report(void) {
    /* Never counted or failed: the count file lies outside the directory, and nothing is armed at exit. */
    shim.armed = 0;
    FaultShimWriteCount(&shim);
}

#define READY() \
    do {            \
        if (!setUp) SetUp(); \
    } while (0)

static int BelowDir(const char* path) {
    return faultDirLength > 0 && strncmp(path, faultDir, faultDirLength) == 0;
}

static int DescriptorBelowDir(int fd) {
    return FaultShimDescriptorBelow(fd, faultDir, faultDirLength);
}

/* A path as absolute as the library gave it: a relative one is taken from the current directory. */
static int PathBelowDir(int dirFd, const char* path) {
    if (faultDirLength == 0 || path == NULL) return 0;
    if (path[0] == '/') return BelowDir(path);
    char base[PATH_MAX];
    if (dirFd == AT_FDCWD) {
        if (getcwd(base, sizeof base) == NULL) return 0;
    } else {
        char link[64];
        snprintf(link, sizeof link, "/proc/self/fd/%d", dirFd);
        const ssize_t n = readlink(link, base, sizeof base - 1);
        if (n <= 0) return 0;
        base[n] = '\0';
    }
    char full[PATH_MAX];
    if ((size_t)snprintf(full, sizeof full, "%s/%s", base, path) >= sizeof full) return 0;
    return BelowDir(full);
}

/* Counts a candidate call (while armed); non-zero when it is the one to fail. */
static int FailThisOne(void) {
    return FaultShimCandidate(&shim);
}

/* In a host that arms the shim, only while it is armed; in one that never does, at every call. */
static int DeviceFull(void) {
    struct stat info;
    return fullFlag != NULL && *fullFlag != '\0' && (shim.armed || !shim.configured) && stat(fullFlag, &info) == 0;
}

/* On a full device a file cannot grow past its present length. */
static int Grows(int fd, off_t end) {
    struct stat info;
    return fstat(fd, &info) != 0 || end > info.st_size;
}

static int Refuse(int error) {
    errno = error;
    return -1;
}

FAULT_SHIM_EXPORT ssize_t write(int fd, const void* buffer, size_t n) {
    READY();
    if (DescriptorBelowDir(fd)) {
        if (FailThisOne()) return Refuse(ENOSPC);
        if (DeviceFull()) {
            const off_t at = realLseek(fd, 0, SEEK_CUR);
            if (at < 0 || Grows(fd, at + (off_t)n)) return Refuse(ENOSPC);
        }
    }
    return realWrite(fd, buffer, n);
}

FAULT_SHIM_EXPORT ssize_t pwrite(int fd, const void* buffer, size_t n, off_t offset) {
    READY();
    if (DescriptorBelowDir(fd)) {
        if (FailThisOne()) return Refuse(ENOSPC);
        if (DeviceFull() && Grows(fd, offset + (off_t)n)) return Refuse(ENOSPC);
    }
    return realPwrite(fd, buffer, n, offset);
}

FAULT_SHIM_EXPORT ssize_t pwrite64(int fd, const void* buffer, size_t n, off_t offset) {
    return pwrite(fd, buffer, n, offset);
}

FAULT_SHIM_EXPORT ssize_t read(int fd, void* buffer, size_t n) {
    READY();
    if (DescriptorBelowDir(fd) && FailThisOne()) return Refuse(EIO);
    return realRead(fd, buffer, n);
}

FAULT_SHIM_EXPORT ssize_t pread(int fd, void* buffer, size_t n, off_t offset) {
    READY();
    if (DescriptorBelowDir(fd) && FailThisOne()) return Refuse(EIO);
    return realPread(fd, buffer, n, offset);
}

FAULT_SHIM_EXPORT ssize_t pread64(int fd, void* buffer, size_t n, off_t offset) {
    return pread(fd, buffer, n, offset);
}

FAULT_SHIM_EXPORT int fsync(int fd) {
    READY();
    if (DescriptorBelowDir(fd) && FailThisOne()) return Refuse(EIO);
    return realFsync(fd);
}

FAULT_SHIM_EXPORT int fdatasync(int fd) {
    READY();
    if (DescriptorBelowDir(fd) && FailThisOne()) return Refuse(EIO);
    return realFdatasync(fd);
}

FAULT_SHIM_EXPORT int ftruncate(int fd, off_t length) {
    READY();
    if (DescriptorBelowDir(fd)) {
        if (FailThisOne()) return Refuse(Grows(fd, length) ? ENOSPC : EIO);
        if (DeviceFull() && Grows(fd, length)) return Refuse(ENOSPC);
    }
    return realFtruncate(fd, length);
}

FAULT_SHIM_EXPORT int ftruncate64(int fd, off_t length) {
    return ftruncate(fd, length);
}

FAULT_SHIM_EXPORT off_t lseek(int fd, off_t offset, int whence) {
    READY();
    if (DescriptorBelowDir(fd) && FailThisOne()) return Refuse(EIO);
    return realLseek(fd, offset, whence);
}

FAULT_SHIM_EXPORT off_t lseek64(int fd, off_t offset, int whence) {
    return lseek(fd, offset, whence);
}

static mode_t ModeOf(int flags, va_list args) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? (mode_t)va_arg(args, int) : 0;
}

FAULT_SHIM_EXPORT int open(const char* path, int flags, ...) {
    READY();
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (PathBelowDir(AT_FDCWD, path) && FailThisOne()) return Refuse((flags & O_CREAT) != 0 ? ENOSPC : EMFILE);
    return realOpen(path, flags, mode);
}

FAULT_SHIM_EXPORT int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return open(path, flags, mode);
}

FAULT_SHIM_EXPORT int openat(int dirFd, const char* path, int flags, ...) {
    READY();
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    if (PathBelowDir(dirFd, path) && FailThisOne()) return Refuse((flags & O_CREAT) != 0 ? ENOSPC : EMFILE);
    return realOpenat(dirFd, path, flags, mode);
}

FAULT_SHIM_EXPORT int openat64(int dirFd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = ModeOf(flags, args);
    va_end(args);
    return openat(dirFd, path, flags, mode);
}
