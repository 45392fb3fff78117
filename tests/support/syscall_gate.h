// A program of the build, or the test's own process, run with some of its system calls stopped as they start
// and handed to the test (seccomp's user notification): the test may act on the files first (move a
// directory, take a lock, change a file) and then let the call go on, or make it fail. It puts a moment of
// a run, that the program's own timing would leave to chance, where the test wants it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One system call stopped as it starts.
struct GATED_CALL {
    pid_t pid;
    int number;  // __NR_openat, __NR_renameat2, __NR_linkat...
    uint64_t args[6];

    // The path of argument `path` (relative to the directory descriptor of argument `directory`), as a path
    // the test can use for the same file: /proc/self and relative names are taken as the program takes them.
    std::string Path(int path, int directory) const;
    // Holds this call until done() answers true, while every other call of the program is handed to decide as
    // ever (another thread of the program goes on): a moment the test waits for, such as a line drawn.
    std::function<void(const std::function<bool()>& done)> Hold;
};

// Runs argv with its output in the files outPath and errPath, handing each call of the given numbers to
// decide, which answers 0 to let it go on, or an errno to fail it with; prepare, when given, runs in the new
// process first (descriptors, limits). The program's exit status, -1 when a signal ended it, -2 when the
// gate could not be set up (no seccomp here).
int RunGated(const std::vector<std::string>& argv, const std::vector<int>& numbers,
             const std::function<int(const GATED_CALL&)>& decide, const std::string& outPath,
             const std::string& errPath, const std::function<void()>& prepare = nullptr);

// Stops the calls of the given numbers that the calling thread makes from now on (and the threads and
// processes it starts then) and hands each to decide, on a thread of the gate's own, which answers as
// RunGated's decide does. A filter is never taken off: only for a process that ends with the test's part,
// such as a child made by fork() (ExpectWithinSeconds). False when the gate could not be set up.
bool GateThisThread(const std::vector<int>& numbers, const std::function<int(const GATED_CALL&)>& decide);
// Whether GateThisThread can be set up here (seccomp's user notification), tried in a child process.
bool CanGateThisThread();
