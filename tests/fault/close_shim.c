/* Close-fault shim, preloaded with LD_PRELOAD: every close of a descriptor of a file below the directory
 * RAVOK_FAULT_CLOSE_DIR closes it and then answers EIO, as a network file system reports there a write that
 * failed after it was taken (a deferred write error): the descriptor is gone all the same. It must never
 * change a call it does not fail: every other call goes straight to the C library.
 * Never build this with a sanitizer: it stands in for the C library.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "fault_shim.h"

static char failingDir[PATH_MAX];
static size_t failingDirLength;
static int (*realClose)(int);
static int setUp;

/* At load, or at the first call when another library's start-up comes first. */
__attribute__((constructor)) static void SetUp(void) {
    if (setUp) return;
    setUp = 1;
    realClose = (int (*)(int))dlsym(RTLD_NEXT, "close");
    failingDirLength = FaultShimDirectory(getenv("RAVOK_FAULT_CLOSE_DIR"), failingDir, sizeof failingDir);
}

FAULT_SHIM_EXPORT int close(int fd) {
    if (!setUp) SetUp();
    const int below = FaultShimDescriptorBelow(fd, failingDir, failingDirLength);
    const int result = realClose(fd);
    if (below && result == 0) {
        errno = EIO;
        return -1;
    }
    return result;
}
