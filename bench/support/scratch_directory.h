// Scratch directories for the benchmarks: made exclusively under the temporary directory, removed with
// everything in them when the benchmark is done with them.
#pragma once

#include <string>

// The system's temporary directory: TMPDIR when set, else /tmp.
std::string TemporaryBase();

// A fresh directory "<temporary>/<stem>-XXXXXX", removed with what it holds at the end. Path() is empty
// when no directory could be made; nothing is removed then.
class BENCH_SCRATCH {
public:
    explicit BENCH_SCRATCH(const char* stem = "ravok-bench");
    ~BENCH_SCRATCH();
    BENCH_SCRATCH(const BENCH_SCRATCH&) = delete;
    BENCH_SCRATCH& operator=(const BENCH_SCRATCH&) = delete;

    const std::string& Path() const { return path; }

private:
    std::string path;
};
