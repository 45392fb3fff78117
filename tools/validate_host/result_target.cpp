// The rows of a result copied through a descriptor, into a FIFO or onto a device.
#include "tools/validate_host/result_target.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/result_file.h"

namespace {

// Each read in CopyRows takes up to this many bytes (64 KiB); WriteAll then repeats the write
// until the whole block has gone.
constexpr size_t COPY_BLOCK = 1 << 16;

// N when name is prefix followed by a decimal descriptor number, else -1.
int NumberAfter(const std::string& name, const std::string& prefix) {
    // At least one digit and at most nine are accepted, so the number always fits in an int;
    // "/dev/fd/12" with prefix "/dev/fd/" gives 12, while "/dev/fd/" or "/dev/fd/3a" gives -1.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 9 || name.compare(0, prefix.size(), prefix) != 0)
        return -1;
    int number = 0;
    for (size_t at = prefix.size(); at < name.size(); ++at) {
        if (name[at] < '0' || name[at] > '9') return -1;
        number = number * 10 + (name[at] - '0');
    }
    return number;
}

// The descriptor that name itself stands for, or -1.
int DescriptorOf(const std::string& name) {
    if (name == "/dev/stdin") return STDIN_FILENO;
    if (name == "/dev/stdout") return STDOUT_FILENO;
    if (name == "/dev/stderr") return STDERR_FILENO;
    // The /proc form is matched only with this process's own id, so another process's descriptor
    // directory names no descriptor here.
    for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"),
                                      "/proc/" + std::to_string(getpid()) + "/fd/"}) {
        const int number = NumberAfter(name, prefix);
        if (number >= 0) return number;
    }
    return -1;
}

// Writes the bytes whole; waits while a pipe set not to block is full.
bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        // A descriptor set not to block answers EAGAIN when full; poll waits without a time limit
        // until it takes bytes again, and an interrupted poll just retries the write.
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd ready {fd, POLLOUT, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR) return false;
            continue;
        }
        // A write of zero bytes with bytes left counts as failed, so the loop cannot spin.
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// ENOSPC gets the same words that Failure gives a full device.
std::string WriteFailure(int error) {
    return error == ENOSPC ? "its device is full" : strerror(error);
}

}  // namespace

int DescriptorNamed(const std::string& path) {
    // LinkTarget is given a test that answers whether a name is one of the names DescriptorOf
    // knows.
    return DescriptorOf(LinkTarget(path, [](const std::string& name) { return DescriptorOf(name) >= 0; }));
}

ROWS_DESCRIPTOR TakeRowsDescriptor(const std::string& resultPath) {
    ROWS_DESCRIPTOR rows;
    const int named = DescriptorNamed(resultPath);
    if (named < 0) return rows;
    const std::string number = std::to_string(named);
    // F_GETFL fails when the number is not open in this process.
    const int flags = fcntl(named, F_GETFL);
    if (flags < 0) {
        rows.problem = "descriptor " + number + " is not open";
        return rows;
    }
    // O_WRONLY and O_RDWR both pass; only a read-only descriptor is refused.
    if ((flags & O_ACCMODE) == O_RDONLY) {
        rows.problem = "descriptor " + number + " is open for reading only";
        return rows;
    }
    // The copy is numbered 3 or above, so the dup2 below cannot replace it, and it is closed on
    // exec.
    rows.fd = fcntl(named, F_DUPFD_CLOEXEC, 3);
    if (rows.fd < 0) {
        const std::string limit = OpenFileLimit();
        rows.problem = limit.empty() ? std::string("it cannot be taken: ") + strerror(errno) : limit;
        return rows;
    }
    // Buffered lines are flushed to the old standard output first; after dup2, descriptor 1 is
    // standard error, while rows.fd still holds the original open file description.
    if (named == STDOUT_FILENO) {
        fflush(stdout);
        dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    return rows;
}

int OpenRowsDevice(const std::string& path, std::string* problem) {
    // O_NONBLOCK makes opening a FIFO with no reader fail at once with ENXIO instead of waiting;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        const std::string limit = error == EMFILE || error == ENFILE ? OpenFileLimit() : "";
        *problem = error == ENXIO ? "it is a FIFO that no process reads" : !limit.empty() ? limit : strerror(error);
        return -1;
    }
    // Opened without waiting; written as any pipe or device is, waiting while its reader reads.
    const int flags = fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor stays non-blocking, and WriteAll's poll still waits for it.
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string CopyRows(const std::string& from, int to) {
    // The file is read from its start, while `to` is written from its own offset on.
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return std::string("its rows cannot be read back: ") + strerror(errno);
    std::vector<char> block(COPY_BLOCK);
    std::string why;
    for (;;) {
        const ssize_t n = read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        // A read error sets why and ends the copy; end of file (n == 0) ends it with why still "".
        if (n < 0) why = std::string("its rows cannot be read back: ") + strerror(errno);
        if (n <= 0) break;
        if (!WriteAll(to, block.data(), static_cast<size_t>(n))) {
            // errno here is the one left by WriteAll's failed write or poll.
            why = WriteFailure(errno);
            break;
        }
    }
    close(in);
    return why;
}
