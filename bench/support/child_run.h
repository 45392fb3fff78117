// Child processes for the benchmarks that measure a whole run: each run in a process of its own, so that
// its peak resident size is its own and neither the parent nor another run counts.
#pragma once

#include <string>
#include <vector>

struct CHILD_RUN {
    int exitCode;     // -1 when the child could not be run or did not end by itself
    long peakKb;      // the child's peak resident size
    double seconds;   // wall time from start to end
    std::string out;  // what it printed on standard output
};

// Runs the program arguments[0] with the given arguments, its standard output going to outPath (and its
// standard error to errPath when one is given); the peak resident size comes from the child's own resource
// usage (wait4).
CHILD_RUN RunChild(const std::vector<std::string>& arguments, const std::string& outPath,
                   const std::string& errPath = "");

// A run of the benchmark's own program as a child, "/proc/self/exe --child ARGUMENTS...", which prints its
// figures as one line "SECONDS RESULT FLAG"; ok when it ended with 0 and printed them.
struct SELF_RUN {
    bool ok;
    double seconds;
    long result;
    int flag;
    long peakKb;
};
SELF_RUN RunThisProgram(const std::vector<std::string>& arguments, const std::string& outPath);
