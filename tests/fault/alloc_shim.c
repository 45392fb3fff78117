/* Allocation-failure shim, preloaded into a fault subject with LD_PRELOAD: fails exactly one allocation.
 *
 * Every malloc, calloc, realloc and aligned allocation (posix_memalign, aligned_alloc, memalign, valloc,
 * pvalloc) made while the shim is armed is a candidate; operator new reaches it through malloc, and so do
 * expat and the regular-expression functions of the C library. RAVOK_FAULT_AT=N (from 1) makes the Nth
 * candidate fail as the allocator does when memory is exhausted (null, errno ENOMEM); 0 or unset fails
 * none. With RAVOK_FAULT_COUNT_FILE set, the number of candidates seen is written there when the process
 * ends, so a run with N=0 tells the driver how many points there are. With RAVOK_FAULT_TRACE set, the
 * call stack of the failed call is written to that file (for finding the code behind a point by hand).
 *
 * Nothing is counted until the subject arms the shim through ravok_fault_arm (found with dlsym), so the
 * subject's own start-up and bookkeeping never shift the points. Frees are never failed. The real
 * allocator is reached through glibc's __libc_* entry points, which need no dlsym at start-up.
 * Single-threaded, as the library is. Never build this with a sanitizer: ASan brings its own malloc. */
#define _GNU_SOURCE
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "fault_shim.h"

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* block, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

static FAULT_SHIM_STATE shim;

static const char* TracePath(void) {
    const char* trace = getenv("RAVOK_FAULT_TRACE");
    return trace != NULL && trace[0] != '\0' ? trace : NULL;
}

FAULT_SHIM_EXPORT void ravok_fault_arm(int on) {
    /* backtrace loads its unwinder with dlopen the first time: done here, unarmed, rather than inside a
     * failing malloc that the dynamic loader itself may have made. */
    static int unwinderLoaded = 0;
    if (on && !unwinderLoaded && TracePath() != NULL) {
        void* frame[1];
        backtrace(frame, 1);
        unwinderLoaded = 1;
    }
    FaultShimArm(&shim, on);
}

static int Fail(void) {
    if (!FaultShimCandidate(&shim)) return 0;
    const char* trace = TracePath();
    if (trace != NULL) {
        const int wasArmed = shim.armed;
        shim.armed = 0;
        void* frames[64];
        const int depth = backtrace(frames, 64);
        const int fd = open(trace, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd >= 0) {
            backtrace_symbols_fd(frames, depth, fd);
            close(fd);
        }
        shim.armed = wasArmed;
    }
    errno = ENOMEM;
    return 1;
}

FAULT_SHIM_EXPORT void* malloc(size_t size) {
    return Fail() ? NULL : __libc_malloc(size);
}

FAULT_SHIM_EXPORT void* calloc(size_t count, size_t size) {
    return Fail() ? NULL : __libc_calloc(count, size);
}

FAULT_SHIM_EXPORT void* realloc(void* block, size_t size) {
    /* A realloc that frees (size 0) cannot run out of memory. */
    if (block != NULL && size == 0) return __libc_realloc(block, size);
    return Fail() ? NULL : __libc_realloc(block, size);
}

FAULT_SHIM_EXPORT void* reallocarray(void* block, size_t count, size_t size) {
    size_t total;
    if (__builtin_mul_overflow(count, size, &total)) {
        errno = ENOMEM;
        return NULL;
    }
    return realloc(block, total);
}

FAULT_SHIM_EXPORT int posix_memalign(void** out, size_t alignment, size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    if (Fail()) return ENOMEM;
    void* block = __libc_memalign(alignment, size);
    if (block == NULL) return ENOMEM;
    *out = block;
    return 0;
}

FAULT_SHIM_EXPORT void* aligned_alloc(size_t alignment, size_t size) {
    return Fail() ? NULL : __libc_memalign(alignment, size);
}

FAULT_SHIM_EXPORT void* memalign(size_t alignment, size_t size) {
    return Fail() ? NULL : __libc_memalign(alignment, size);
}

FAULT_SHIM_EXPORT void* valloc(size_t size) {
    return Fail() ? NULL : __libc_memalign((size_t)sysconf(_SC_PAGESIZE), size);
}

FAULT_SHIM_EXPORT void* pvalloc(size_t size) {
    const size_t page = (size_t)sysconf(_SC_PAGESIZE);
    return Fail() ? NULL : __libc_memalign(page, (size + page - 1) / page * page);
}

__attribute__((destructor)) static void WriteCount(void) {
    FaultShimWriteCount(&shim);
}
