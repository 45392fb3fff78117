// The port's locks: each belongs to its open, so that no close of another descriptor of the file in the
// process drops it (how opens of one process share a file: cache_test.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "foundation/port/native_file.h"
#include "support/temp_dir.h"

namespace {

class NativeFileLockTest : public TempDirTest {
protected:
    // In a child process, so that no lock of this one counts as the other's: true when a write lock of the
    // kind (F_SETLK or F_OFD_SETLK) on an open of its own is refused, as any lock held here must refuse it.
    static bool RefusedElsewhere(const std::string& path, int command) {
        fflush(nullptr);
        const pid_t child = fork();
        if (child == 0) {
            const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            _exit(fd >= 0 && fcntl(fd, command, &lock) != 0 && (errno == EAGAIN || errno == EACCES) ? 0 : 1);
        }
        int status = 0;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
};

// A reader's lock (the submission, a data file) and a writer's (a result file, a scratch file) stay held
// when the process closes another descriptor of the file, however that descriptor came.
TEST_F(NativeFileLockTest, ALockOutlivesTheCloseOfAnotherDescriptorOfTheFile) {
    const std::string path = File("held.dat");
    const struct {
        const char* what;
        uint16_t flags;
        uint16_t share;
    } holders[] = {
        {"a reader", FILE_READ, SHARE_READ},
        {"a writer", FILE_WRITE | FILE_CREATE, SHARE_NONE},
    };
    const struct {
        const char* what;
        std::function<int(int32_t held)> open;
    } others[] = {
        {"an open of the file's name", [&](int32_t) { return open(path.c_str(), O_RDONLY | O_CLOEXEC); }},
        {"a second handle", [](int32_t held) { return DuplicateNativeFile(held); }},
        {"another reader's open", [&](int32_t) { return OpenNativeFile(path.c_str(), FILE_READ, SHARE_READ); }},
    };
    for (const auto& holder : holders)
        for (const auto& other : others) {
            SCOPED_TRACE(testing::Message() << holder.what << ", " << other.what);
            WriteFileBytes(path, "abc");
            const int32_t held = OpenNativeFile(path.c_str(), holder.flags, holder.share);
            ASSERT_GE(held, 0);
            const int fd = other.open(held);
            if (fd >= 0) {
                EXPECT_EQ(close(fd), 0);
            }
            EXPECT_TRUE(RefusedElsewhere(path, F_SETLK)) << "a process's lock elsewhere";
            EXPECT_TRUE(RefusedElsewhere(path, F_OFD_SETLK)) << "an open's lock elsewhere";
            EXPECT_EQ(CloseNativeFile(held), 0);
            EXPECT_FALSE(RefusedElsewhere(path, F_SETLK)) << "the lock goes with its own close";
        }
}

}  // namespace
