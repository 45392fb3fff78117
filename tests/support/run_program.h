// Runs a program of the build (a tool under test) in the current directory and collects what it printed.
#pragma once

#include <string>

struct PROGRAM_RUN {
    int exitCode;  // -1 when the program did not end by itself (a signal)
    std::string out;
    std::string err;
};

// program is run through the shell with arguments appended as they are; its output goes through the files
// "program.out" and "program.err" in the current directory.
PROGRAM_RUN RunProgram(const std::string& program, const std::string& arguments);
