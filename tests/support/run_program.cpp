// Runs a program of the build and collects its exit code and output.
#include "support/run_program.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/temp_dir.h"

PROGRAM_RUN RunProgram(const std::string& program, const std::string& arguments) {
    // The program path is single-quoted; the arguments reach the shell as they are, and both
    // outputs go to files in the current directory, where they are read back.
    const std::string command = "'" + program + "' " + arguments + " >program.out 2>program.err";
    const int status = std::system(command.c_str());
    // A run that did not end by exiting reports -1.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes("program.out"), ReadFileBytes("program.err")};
}

CHILD_RUN RunChildProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                          const std::string& outPath, const std::string& errPath,
                          const std::function<bool()>& prepare, int unprepared) {
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // Inherited variables whose names env also gives are dropped, so each such name appears
        // once, with env's value.
        if (env.count(entry.substr(0, entry.find('='))) == 0) environment.push_back(entry);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<std::string> arguments = argv;
    const pid_t pid = fork();
    if (pid == 0) {
        // prepare runs in the child before any redirection; when it answers false the child ends
        // with the code unprepared and the program never starts.
        if (prepare != nullptr && !prepare()) _exit(unprepared);
        const int out = outPath.empty() ? STDOUT_FILENO : open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = errPath.empty() ? STDERR_FILENO : open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // 126 marks output that could not be opened or redirected, and 127 an execve that
        // returned.
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
        std::vector<char*> args, envp;
        for (std::string& a : arguments) args.push_back(a.data());
        args.push_back(nullptr);
        for (std::string& e : environment) envp.push_back(e.data());
        envp.push_back(nullptr);
        // execve searches no PATH, so the first argument must name the program's file.
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    CHILD_RUN run;
    int status = 0;
    // When fork or the wait fails, the run is returned as constructed, with no output read.
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return run;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    // Output is read back only when it went to a file.
    run.out = outPath.empty() ? "" : ReadFileBytes(outPath);
    run.err = errPath.empty() ? "" : ReadFileBytes(errPath);
    return run;
}
