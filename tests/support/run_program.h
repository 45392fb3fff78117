// Runs a program of the build (a tool under test, a host of the library) and collects what it printed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

struct PROGRAM_RUN {
    int exitCode;  // -1 when the program did not end by itself (a signal)
    std::string out;
    std::string err;
};

// program is run through the shell with arguments appended as they are; its output goes through the files
// "program.out" and "program.err" in the current directory.
PROGRAM_RUN RunProgram(const std::string& program, const std::string& arguments);

// How a program run by RunChildProgram ended, with what it printed.
struct CHILD_RUN {
    int exitCode = -1;  // -1: ended by a signal
    int signal = 0;
    std::string out;
    std::string err;
};

// Runs argv (the program's path first) in a new process with this process's environment, its variables
// named in env replaced by env's, and its output going through the files outPath and errPath (an empty path
// leaves that descriptor as it is, or as prepare set it). prepare, when given, runs in the new process before
// the program starts; false there ends it with exit status unprepared.
CHILD_RUN RunChildProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          const std::string& outPath, const std::string& errPath,
                          const std::function<bool()>& prepare = nullptr, int unprepared = 126);
