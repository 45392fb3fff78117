/* What every fault shim of tests/fault shares: arming, counting candidate calls, failing the Nth, writing
 * the count at exit, and telling the files below a directory by their descriptors. A shim keeps one FAULT_SHIM_STATE, exports ravok_fault_arm (which calls
 * FaultShimArm), asks FaultShimCandidate once per candidate call and fails the call when it answers 1, and
 * calls FaultShimWriteCount from a destructor. Header only, so a shim stays one C file.
 *
 * Nothing here may allocate: it runs inside malloc and inside the system calls the shims replace. */
#ifndef RAVOK_FAULT_SHIM_H
#define RAVOK_FAULT_SHIM_H

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define FAULT_SHIM_EXPORT __attribute__((visibility("default")))

typedef struct {
    int armed;       /* candidates are counted only while the subject has armed the shim */
    int configured;  /* RAVOK_FAULT_AT has been read */
    long failAt;     /* the candidate to fail, from 1; 0 none */
    long seen;       /* candidates seen so far */
} FAULT_SHIM_STATE;

/* Read at the first arming, not at load: the environment is complete by then and reading it costs no
 * candidate. */
static inline void FaultShimArm(FAULT_SHIM_STATE* state, int on) {
    if (!state->configured) {
        const char* at = getenv("RAVOK_FAULT_AT");
        state->failAt = at != NULL ? strtol(at, NULL, 10) : 0;
        if (state->failAt < 0) state->failAt = 0;
        state->configured = 1;
    }
    state->armed = on != 0;
}

/* 1 when this candidate is the one to fail. */
static inline int FaultShimCandidate(FAULT_SHIM_STATE* state) {
    if (!state->armed) return 0;
    ++state->seen;
    return state->failAt != 0 && state->seen == state->failAt;
}

/* The directory dir as the kernel names it, with a "/" at its end, into out (size bytes), so that it compares
 * with the paths of open descriptors: its length, or 0 (no directory) when dir is unset or cannot be found. */
static inline size_t FaultShimDirectory(const char* dir, char* out, size_t size) {
    char resolved[PATH_MAX];
    if (dir == NULL || *dir == '\0' || realpath(dir, resolved) == NULL) return 0;
    size_t length = strlen(resolved);
    if (length + 2 > size) return 0;
    memcpy(out, resolved, length + 1);
    if (out[length - 1] != '/') {
        out[length++] = '/';
        out[length] = '\0';
    }
    return length;
}

/* 1 when the file open at fd lies below the directory that FaultShimDirectory made (of that length). */
static inline int FaultShimDescriptorBelow(int fd, const char* dir, size_t length) {
    if (length == 0 || fd < 0) return 0;
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    return strncmp(target, dir, length) == 0;
}

static inline void FaultShimWriteCount(const FAULT_SHIM_STATE* state) {
    const char* path = getenv("RAVOK_FAULT_COUNT_FILE");
    if (path == NULL || path[0] == '\0') return;
    char text[32];
    const int length = snprintf(text, sizeof text, "%ld\n", state->seen);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    if (length > 0 && write(fd, text, (size_t)length) != length) {
        /* The driver treats a missing or short count as a failed counting run. */
    }
    close(fd);
}

#endif
