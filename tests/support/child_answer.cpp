// Questions to a child process.
#include "support/child_answer.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

CHILD_ANSWER AskChild(const std::function<int(std::string& said)>& body) {
    CHILD_ANSWER answer{-1, ""};
    int ends[2];
    if (pipe(ends) != 0) return answer;
    // Flushing every stdio stream before fork keeps text buffered in the parent from being written
    // a second time by the child.
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        std::string said;
        const int status = body(said);
        if (!said.empty() && write(ends[1], said.data(), said.size()) != static_cast<ssize_t>(said.size()))
            std::_Exit(3);
        // _Exit skips atexit handlers and stdio flushes, so the parent sees only body's status, or
        // 3 when the pipe took less than the whole text.
        std::_Exit(status);
    }
    // Without closing its own write end, the parent's read would never see end of file.
    close(ends[1]);
    char buffer[256];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) answer.said.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) answer.status = WEXITSTATUS(status);
    return answer;
}
