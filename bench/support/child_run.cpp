/*
 * RunChild forks, points the child's standard output and error at files, execs the program, and
 * waits for it with wait4 to get its peak resident size, then reads back what it printed.
 * RunThisProgram reruns the current executable with --child and parses that output.
 */
#include "support/child_run.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

CHILD_RUN RunChild(const std::vector<std::string>& arguments, const std::string& outPath, const std::string& errPath) {
    // With no program to run, it fails at once without forking.
    if (arguments.empty()) return {-1, 0, 0.0, ""};
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            close(out);
        }
        const int err = errPath.empty() ? -1 : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err >= 0) {
            dup2(err, STDERR_FILENO);
            close(err);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // execv returns only on failure; _exit then leaves without flushing the stdio buffers
        // copied from the parent or running its exit handlers.
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    // A failed fork or wait gives exit code -1 and no output.
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return {-1, 0, 0.0, ""};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(outPath);
    std::ostringstream out;
    out << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, seconds, out.str()};
}

SELF_RUN RunThisProgram(const std::vector<std::string>& arguments, const std::string& outPath) {
    std::vector<std::string> command = {"/proc/self/exe", "--child"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CHILD_RUN run = RunChild(command, outPath);
    SELF_RUN figures = {false, 0.0, 0, 0, run.peakKb};
    // ok only when the exit code is 0 and all three figures parse.
    figures.ok = run.exitCode == 0 &&
                 sscanf(run.out.c_str(), "%lf %ld %d", &figures.seconds, &figures.result, &figures.flag) == 3;
    return figures;
}
