// A result file written without a name, then linked into place or copied to where its rows go.
#include "tools/validate_host/result_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <stdio.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/run_files.h"

namespace {

// The descriptors the program was started with that are open for writing, and the files they hold.
struct HELD {
    int fd;
    struct stat file;
};
std::vector<HELD> held;

constexpr size_t COPY_BLOCK = 1 << 16;
// The result's name is kept in the transient name of its replacement up to this length, so that the
// name with its suffix stays within a directory entry's 255 bytes.
constexpr size_t NAME_KEPT = 200;
constexpr int NAMES_TRIED = 100;

// The descriptor a result's name leads to, through a link (/dev/stdout, /dev/fd/3, /proc/self/fd/3 are the
// kernel's), when the program holds it for writing: the rows go through it. Else -1; *file: what the name
// leads to, *error: 0 when it leads to something.
int HeldDescriptor(const std::string& path, struct stat* file, int* error) {
    struct stat name {};
    // What the name leads to, as the kernel follows it.
    *error = stat(path.c_str(), file) == 0 ? 0 : errno;
    if (*error != 0 || lstat(path.c_str(), &name) != 0 || !S_ISLNK(name.st_mode)) return -1;
    for (const HELD& descriptor : held)
        if (SameFile(descriptor.file, *file)) return descriptor.fd;
    return -1;
}

// An open file description's write lock (0, or the error): it conflicts with the library's locks of any
// other opener, and it stays with the description, whatever else the process closes.
int Lock(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 0 : errno;
}

std::string RandomLetters() {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
    std::string letters;
    for (const unsigned char byte : bytes) letters += LETTERS[byte % (sizeof LETTERS - 1)];
    return letters;
}

// Writes one block to fd, waiting while a pipe set not to block is full: the bytes written before a failure.
size_t WriteBlock(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd ready {fd, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else if (written == 0 || errno != EINTR) {
            if (written == 0) errno = ENOSPC;
            break;
        }
    }
    return done;
}

}  // namespace

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

int UnnamedFile(const std::string& directory, std::string* name) {
    const int fd = open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) *name = "/proc/self/fd/" + std::to_string(fd);
    return fd;
}

void NoteHeldDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return;
    for (const dirent* entry = readdir(directory); entry != nullptr; entry = readdir(directory)) {
        char* end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        HELD descriptor{static_cast<int>(fd), {}};
        const int flags = end != entry->d_name && *end == '\0' && fd != dirfd(directory) ? fcntl(descriptor.fd, F_GETFL)
                                                                                         : -1;
        // Standard output first: the rows for a file it holds go there, and the program's lines elsewhere.
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(descriptor.fd, &descriptor.file) == 0)
            held.insert(descriptor.fd == STDOUT_FILENO ? held.begin() : held.end(), descriptor);
    }
    closedir(directory);
}

bool RowsOnStandardOutput(const std::vector<std::string>& resultPaths) {
    for (const std::string& path : resultPaths) {
        struct stat file {};
        int error = 0;
        if (HeldDescriptor(path, &file, &error) == STDOUT_FILENO) return true;
    }
    return false;
}

RESULT_FILE::~RESULT_FILE() {
    for (const int fd : {temporary, earlier, ownsRows ? rows : -1})
        if (fd >= 0) close(fd);
}

std::string RESULT_FILE::Fail(const std::string& why, int error) {
    environment = error == ENOSPC || error == EDQUOT || error == EMFILE || error == ENFILE || error == ENOLCK ||
                  error == EIO || error == EOPNOTSUPP;
    if (error == 0) return why;
    const std::string limit = error == EMFILE || error == ENFILE ? OpenFileLimit() : "";
    if (!limit.empty()) return limit;
    if (error == ENOSPC) return why + "its device is full";
    if (error == ENOLCK) return why + "its file system keeps no locks";
    if (error == EOPNOTSUPP) return why + "its file system makes no file without a name (O_TMPFILE)";
    return why + strerror(error);
}

std::string RESULT_FILE::Open(const std::string& path_, const struct stat& submission,
                              const std::string& scratchDirectory) {
    path = path_;
    struct stat target {};
    int error = 0;
    const int descriptor = HeldDescriptor(path, &target, &error);
    if (error != 0 && error != ENOENT) return Fail("", error);
    const bool exists = error == 0;
    if (exists && SameFile(target, submission)) return Fail("it is the submission itself");
    if (descriptor >= 0) return Through(descriptor, false, scratchDirectory);
    struct stat name {};
    if (lstat(path.c_str(), &name) == 0 && S_ISLNK(name.st_mode) && (!exists || S_ISREG(target.st_mode)))
        return Fail(std::string("a symbolic link to ") + (exists ? "a file" : "nothing") +
                    " stands at its name, and is never followed: name the file itself");
    if (!exists || S_ISREG(target.st_mode)) return Beside(exists);
    return ThroughDevice(target, scratchDirectory);
}

std::string RESULT_FILE::ThroughDevice(const struct stat& target, const std::string& scratchDirectory) {
    if (!S_ISFIFO(target.st_mode) && !S_ISCHR(target.st_mode))
        return Fail("it is neither a regular file nor a FIFO nor a character device (such as /dev/null)");
    // Opened by the kernel, through a link with the kernel's own protections; a FIFO without a reader at once.
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENXIO ? Fail("it is a FIFO that no process reads") : Fail("", errno);
    struct stat opened {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &opened) != 0 || !SameFile(opened, target) || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return Fail("it changed while it was opened");
    }
    return Through(fd, true, scratchDirectory);
}

std::string RESULT_FILE::Beside(bool exists) {
    if (exists) {
        // Held until the run is over: no other writer takes the file while this run means to replace it.
        earlier = open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (earlier < 0) return Fail("", errno);
        if (fstat(earlier, &earlierStatus) != 0 || !S_ISREG(earlierStatus.st_mode))
            return Fail("it changed while it was opened");
        const int error = Lock(earlier, F_WRLCK);
        if (error == EAGAIN || error == EACCES) return Fail("another process holds it");
        if (error != 0) return Fail("", error);
    }
    const size_t slash = path.rfind('/');
    return MakeTemporary(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
}

std::string RESULT_FILE::Through(int fd, bool owned, const std::string& scratchDirectory) {
    rows = fd;
    ownsRows = owned;
    return MakeTemporary(scratchDirectory);
}

std::string RESULT_FILE::MakeTemporary(const std::string& directory) {
    temporary = UnnamedFile(directory, &rowsPath);
    if (temporary < 0 && errno == ENOENT) return Fail("its directory " + directory + " does not exist");
    if (temporary < 0) return Fail("", errno == EISDIR ? EOPNOTSUPP : errno);
    // The library would refuse a result file that it cannot lock: asked here, before the run.
    const int error = Lock(temporary, F_WRLCK);
    if (error != 0) return Fail("", error);
    Lock(temporary, F_UNLCK);
    return "";
}

std::string RESULT_FILE::Commit() {
    environment = false;
    if (rows >= 0) return CopyRows();
    if (earlier >= 0) return Replace();
    // Linked in only while nothing has the name: a result that appeared there during the run stays.
    if (linkat(AT_FDCWD, rowsPath.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return "";
    return errno == EEXIST ? Fail("a file appeared at its name during the run, and is kept") : Fail("", errno);
}

std::string RESULT_FILE::CopyRows() {
    // Whole rows only, read in blocks that end at a row's end: a destination that fails in a row is cut back
    // to the row's start where it can be (a regular file); elsewhere the copy stops there.
    char block[COPY_BLOCK];
    for (off_t at = 0;;) {
        const ssize_t n = pread(temporary, block, sizeof block, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n == 0 ? "" : Fail("its rows cannot be read back: ", errno);
        const char* last = static_cast<const char*>(memrchr(block, '\n', static_cast<size_t>(n)));
        const size_t whole = static_cast<size_t>(n) < sizeof block || last == nullptr
                                 ? static_cast<size_t>(n)
                                 : static_cast<size_t>(last - block + 1);
        const size_t written = WriteBlock(rows, block, whole);
        if (written == whole) {
            at += static_cast<off_t>(whole);
            continue;
        }
        const int error = errno;
        const char* rowEnd = static_cast<const char*>(memrchr(block, '\n', written));
        const off_t part = static_cast<off_t>(written - (rowEnd == nullptr ? 0 : rowEnd - block + 1));
        struct stat destination {};
        const off_t end = lseek(rows, 0, SEEK_CUR);
        if (part > 0 && fstat(rows, &destination) == 0 && S_ISREG(destination.st_mode) && end >= part)
            static_cast<void>(ftruncate(rows, end - part) == 0);
        return Fail("", error);
    }
}

std::string RESULT_FILE::Replace() {
    // The result keeps the earlier file's permissions, as a file written in place would.
    if (fchmod(temporary, earlierStatus.st_mode & 07777) != 0) return Fail("", errno);
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const std::string stem = path.substr(0, start) + path.substr(start, NAME_KEPT) + ".unfinished-";
    // The transient name lives only within this step, which no signal interrupts.
    RUN_SIGNALS_HELD signalsHeld;
    std::string name;
    for (int tried = 0;; ++tried) {
        if (tried == NAMES_TRIED) return Fail("no temporary name beside it is free");
        name = stem + RandomLetters();
        if (linkat(AT_FDCWD, rowsPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST) return Fail("", errno);
    }
    // Exchanged with whatever has the name, so that what is replaced is known for certain: only the earlier
    // file, which no other writer could take meanwhile.
    std::string why;
    struct stat replaced {};
    if (renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) != 0) {
        why = Fail("", errno);
    } else if (lstat(name.c_str(), &replaced) != 0 || !SameFile(replaced, earlierStatus)) {
        renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
        why = Fail("a file took its name during the run, and is kept");
    }
    unlink(name.c_str());
    return why;
}
