// A test body in a child process under a file-size limit.
#include "support/full_device.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <cstdlib>

namespace {

[[noreturn]] void RunWithFileSizeLimit(int64_t limit, const std::function<bool()>& body) {
    signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of ending the process
    const rlimit size{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
    setrlimit(RLIMIT_FSIZE, &size);
    std::_Exit(body() ? 0 : 2);
}

}  // namespace

void ExpectOnFullDevice(int64_t limit, const std::function<bool()>& body) {
    EXPECT_EXIT(RunWithFileSizeLimit(limit, body), testing::ExitedWithCode(0), "");
}
