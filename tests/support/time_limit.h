// A test body that could wait for ever (an open that a pipe holds) run where a hang fails the test instead
// of holding the whole suite.
#pragma once

#include <functional>

// Runs body in a child process made by fork() that an alarm ends after seconds, and expects it to answer
// true in time. What body writes to standard error is shown when it does not.
void ExpectWithinSeconds(unsigned seconds, const std::function<bool()>& body);
