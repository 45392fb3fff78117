// A question put to a child process made by fork(): what it answers comes back through a pipe, so that a
// test can check in the parent what only a process of another kind (another user, another mount table) can do.
#pragma once

#include <functional>
#include <string>

struct CHILD_ANSWER {
    int status;  // the child's exit status; -1 when it did not end by itself
    std::string said;
};

// Runs body in a child, which then ends with the status body returns; what body puts in its text is said.
CHILD_ANSWER AskChild(const std::function<int(std::string& said)>& body);
