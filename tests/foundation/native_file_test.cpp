// The port's locks: each belongs to its open, so that no close of another descriptor of the file in the
// process drops it (how opens of one process share a file: cache_test.cpp). And the plain-only open, which
// opens nothing but a plain file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/port/native_file.h"
#include "support/child_answer.h"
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

// 1 when the file at path was opened while body ran, 0 when not, -1 when that cannot be told here: the kernel
// reports every open of it to a watch (a look through O_PATH is no open) as it happens, so nothing is waited
// for.
int OpenedDuring(const std::string& path, const std::function<void()>& body) {
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watcher < 0 || inotify_add_watch(watcher, path.c_str(), IN_OPEN) < 0) {
        body();
        if (watcher >= 0) close(watcher);
        return -1;
    }
    body();
    char events[4096];
    const bool opened = read(watcher, events, sizeof events) > 0;
    close(watcher);
    return opened ? 1 : 0;
}

// What plain-only opens, a reader's and a writer's, do with each kind of thing at a name: "" when only a plain
// file was opened, and nothing else, not even for a moment; else a line for each open that did otherwise. A
// device is left out where none can be made.
std::string PlainOnlyFindings(const std::string& path, const std::string& other) {
    const auto pipe = [&] { return mkfifo(path.c_str(), 0600) == 0; };
    const struct {
        const char* what;
        std::function<bool()> plant;  // false: this kind cannot be made here
        bool reader;                  // a reader holds the pipe open
        const std::string& watched;
        bool opens;
    } cases[] = {
        {"a plain file", [&] { return std::filesystem::copy_file(other, path); }, false, path, true},
        {"a second link to another file", [&] { return link(other.c_str(), path.c_str()) == 0; }, false, other,
         false},
        {"a symbolic link", [&] { return symlink(other.c_str(), path.c_str()) == 0; }, false, other, false},
        {"a pipe", pipe, false, path, false},
        {"a pipe with a reader", pipe, true, path, false},
        {"a device", [&] { return mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; }, false, path, false},
        {"a directory", [&] { return mkdir(path.c_str(), 0700) == 0; }, false, path, false},
    };
    const struct {
        const char* what;
        uint16_t flags;
        uint16_t share;
    } opens[] = {
        {"a reader", FILE_READ | FILE_PLAIN_ONLY, SHARE_READ},
        {"a writer", FILE_WRITE | FILE_CREATE | FILE_TRUNCATE | FILE_PLAIN_ONLY, SHARE_NONE},
    };
    std::string findings;
    for (const auto& o : opens)
        for (const auto& c : cases) {
            const std::string which = std::string(o.what) + ", " + c.what + ": ";
            WriteFileBytes(other, "abc");
            if (!c.plant()) {
                if (std::string(c.what) != "a device") findings += which + "cannot be made\n";
                std::filesystem::remove_all(path);
                continue;
            }
            const int reader = c.reader ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
            int32_t handle = -1;
            const int opened =
                OpenedDuring(c.watched, [&] { handle = OpenNativeFile(path.c_str(), o.flags, o.share); });
            if (opened < 0) findings += which + "no watch\n";
            else if ((opened == 1) != c.opens) findings += which + (opened ? "opened\n" : "not opened\n");
            if ((handle >= 0) != c.opens) findings += which + (handle >= 0 ? "kept\n" : "refused\n");
            if (handle >= 0 && CloseNativeFile(handle) != 0) findings += which + "close failed\n";
            if (reader >= 0) close(reader);
            if (ReadFileBytes(other) != "abc") findings += which + "the other file changed\n";
            std::filesystem::remove_all(path);
        }
    return findings;
}

class NativeFilePlainTest : public TempDirTest {};

// A plain-only open opens a plain file and nothing else: whatever else stands at the name is looked at and
// refused, never opened, since the open of a pipe (with a reader or without) or of a device may act, and a
// second link or a symbolic link would lead to another file.
TEST_F(NativeFilePlainTest, APlainOnlyOpenOpensNothingButAPlainFile) {
    EXPECT_EQ(PlainOnlyFindings(File("note"), File("other")), "");
}

// Where /proc is missing the name is opened again once it has been looked at, and the rule holds as before
// (only a name swapped in that very moment could be opened, and would not be kept). In a child whose /proc
// is an empty file system of its own.
TEST_F(NativeFilePlainTest, WithoutProcThePlainOnlyOpenStillOpensNothingButAPlainFile) {
    const CHILD_ANSWER answer = AskChild([&](std::string& findings) {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0 || access("/proc/self/fd", F_OK) == 0)
            return 77;
        findings = PlainOnlyFindings(File("note"), File("other"));
        return 0;
    });
    if (answer.status == 77) GTEST_SKIP() << "no mount namespace of our own here";
    EXPECT_EQ(answer.status, 0);
    EXPECT_EQ(answer.said, "");
}

}  // namespace
