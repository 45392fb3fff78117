// A test body in a child process that an alarm ends.
#include "support/time_limit.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace {

[[noreturn]] void RunUntilAlarm(unsigned seconds, const std::function<bool()>& body) {
    alarm(seconds);
    std::_Exit(body() ? 0 : 2);
}

}  // namespace

void ExpectWithinSeconds(unsigned seconds, const std::function<bool()>& body) {
    EXPECT_EXIT(RunUntilAlarm(seconds, body), testing::ExitedWithCode(0), "")
        << "terminated by signal " << SIGALRM << ": still waiting after " << seconds << " seconds";
}
