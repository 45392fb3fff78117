/* Lock-fault shim, preloaded into a fault subject with LD_PRELOAD: makes the record locks of fcntl fail with
 * ENOLCK, as a file system that keeps no locks (an NFS mount without its lock service) makes them fail. It
 * must never change a call it does not fail: every other call goes straight to the C library.
 *
 * Candidate calls: fcntl's F_SETLK, F_SETLKW, F_OFD_SETLK and F_OFD_SETLKW on any descriptor, made while
 * the subject has armed the shim (ravok_fault_arm, as in fault_shim.h).
 *   RAVOK_FAULT_AT=N          fails the Nth candidate call (from 1) alone; 0 or unset: fails none.
 *   RAVOK_FAULT_COUNT_FILE=P  at exit, writes the number of candidate calls seen to the file P.
 *   RAVOK_FAULT_LOCK_DIR=D    every candidate on a file below the directory D fails, as on a file system
 *                             without locks there. Only while armed in a host that arms the shim; at every
 *                             call in one that never does.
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
#include <unistd.h>

#include "fault_shim.h"

static FAULT_SHIM_STATE shim;
static char locklessDir[PATH_MAX];
static size_t locklessDirLength;
static int (*realFcntl)(int, int, ...);
static int (*realFcntl64)(int, int, ...);
static int setUp;

/* At load, or at the first call when another library's start-up comes first. */
__attribute__((constructor)) static void SetUp(void) {
    if (setUp) return;
    setUp = 1;
    realFcntl = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl");
    realFcntl64 = (int (*)(int, int, ...))dlsym(RTLD_NEXT, "fcntl64");
    locklessDirLength = FaultShimDirectory(getenv("RAVOK_FAULT_LOCK_DIR"), locklessDir, sizeof locklessDir);
}

FAULT_SHIM_EXPORT void ravok_fault_arm(int on) {
    FaultShimArm(&shim, on);
}

__attribute__((destructor)) static void Report(void) {
    shim.armed = 0;
    FaultShimWriteCount(&shim);
}

static int SetsALock(int cmd) {
    return cmd == F_SETLK || cmd == F_SETLKW || cmd == F_OFD_SETLK || cmd == F_OFD_SETLKW;
}

/* In a host that arms the shim, only while it is armed; in one that never does, at every call. */
static int OnLocklessFileSystem(int fd) {
    return (shim.armed || !shim.configured) && FaultShimDescriptorBelow(fd, locklessDir, locklessDirLength);
}

/* fcntl's third argument is an int or a pointer by the command; passed on as the widest of them. */
static int Fcntl(int (*real)(int, int, ...), int fd, int cmd, void* argument) {
    if (SetsALock(cmd) && (FaultShimCandidate(&shim) || OnLocklessFileSystem(fd))) {
        errno = ENOLCK;
        return -1;
    }
    return real(fd, cmd, argument);
}

FAULT_SHIM_EXPORT int fcntl(int fd, int cmd, ...) {
    if (!setUp) SetUp();
    va_list args;
    va_start(args, cmd);
    void* argument = va_arg(args, void*);
    va_end(args);
    return Fcntl(realFcntl, fd, cmd, argument);
}

FAULT_SHIM_EXPORT int fcntl64(int fd, int cmd, ...) {
    if (!setUp) SetUp();
    va_list args;
    va_start(args, cmd);
    void* argument = va_arg(args, void*);
    va_end(args);
    return Fcntl(realFcntl64 != NULL ? realFcntl64 : realFcntl, fd, cmd, argument);
}
