// The descriptor primitives, in system calls alone where a signal handler uses them.
#include "tools/validate_host/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Filled once by NoteHeldDescriptors and only read afterwards, so each entry describes a
// descriptor as it stood at start, even if its number has since been closed or reused.
std::vector<HELD> held;

// The path the kernel gives the file held at fd, wherever the names that led to it lead now.
std::string KernelPath(int fd) {
    char path[PATH_MAX];
    // readlink does not end the text with a NUL, and a length that fills the whole buffer may be
    // cut short, so both a failure and a full buffer give "".
    const ssize_t length = readlink(HeldPath(fd).c_str(), path, sizeof path);
    return length > 0 && length < static_cast<ssize_t>(sizeof path) ? std::string(path, static_cast<size_t>(length))
                                                                     : "";
}

}  // namespace

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// The zeroed l_start and l_len cover the whole file. F_OFD_GETLK leaves l_type as F_UNLCK when
// nothing would block the lock, so any other type means a conflicting holder. A conflict reported
// as EACCES is folded into EAGAIN.
int Lock(int fd, short type, bool test) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, test ? F_OFD_GETLK : F_OFD_SETLK, &lock) == 0) return test && lock.l_type != F_UNLCK ? EAGAIN : 0;
    return errno == EACCES ? EAGAIN : errno;
}

void HeldPath(int fd, char (&path)[32]) {
    // The digits are written backwards from the buffer's final NUL, and that NUL is copied too.
    // The first loop turn always runs, so fd 0 gives "0". For fd 37 the copy is "37" plus the NUL,
    // making "/proc/self/fd/37".
    char digits[12] = "", *first = digits + sizeof digits - 1;
    for (unsigned number = static_cast<unsigned>(fd); first == digits + sizeof digits - 1 || number > 0; number /= 10)
        *--first = static_cast<char>('0' + number % 10);
    memcpy(path, "/proc/self/fd/", 14);
    memcpy(path + 14, first, static_cast<size_t>(digits + sizeof digits - first));
}

std::string HeldPath(int fd) {
    char path[32];
    HeldPath(fd, path);
    return path;
}

int UnnamedFile(int at, std::string* heldPath) {
    // O_TMPFILE with "." makes the file in the directory held at `at` itself.
    const int fd = openat(at, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // The library opens it again by its name in /proc, which the kernel checks against its permissions.
    if (fd >= 0 && fchmod(fd, 0600) != 0) {
        close(fd);
        return -1;
    }
    if (fd >= 0) *heldPath = HeldPath(fd);
    return fd;
}

mode_t CreationMode() {
    // The umask can only be read by setting it, so it is set back at once. The value is read only
    // on the first call; with umask 022 the result is 0644.
    static const mode_t mask = [] {
        const mode_t own = umask(0);
        umask(own);
        return own;
    }();
    return 0666 & ~mask;
}

size_t WriteAll(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
        } else if (written == 0 || errno != EINTR) {
            if (written == 0) errno = ENOSPC;
            break;
        }
    }
    return done;
}

void SplitPath(const std::string& path, std::string* directory, std::string* leaf) {
    const size_t slash = path.rfind('/');
    *directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    *leaf = slash == std::string::npos ? path : slash + 1 == path.size() ? "." : path.substr(slash + 1);
}

bool InSystemDirectory(int fd) {
    // With the added "/", "/dev" itself matches while "/devices" does not. An unreadable path
    // becomes "/" and matches neither.
    const std::string path = KernelPath(fd) + "/";
    return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0;
}

void NoteHeldDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return;
    for (const dirent* entry = readdir(directory); entry != nullptr; entry = readdir(directory)) {
        char* end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        HELD descriptor{static_cast<int>(fd), 0, {}};
        // The "." and ".." entries fail the number check, and the directory's own descriptor is
        // left out.
        const bool number = end != entry->d_name && *end == '\0' && fd != dirfd(directory);
        const int flags = number ? fcntl(descriptor.fd, F_GETFL) : -1;
        descriptor.access = flags & O_ACCMODE;
        if (flags >= 0 && fstat(descriptor.fd, &descriptor.file) == 0) held.push_back(descriptor);
    }
    closedir(directory);
}

const HELD* HeldAtStart(int fd) {
    for (const HELD& descriptor : held)
        if (descriptor.fd == fd) return &descriptor;
    return nullptr;
}

int DescriptorNamed(const std::string& name) {
    std::string path = name, directory, leaf;
    int at = AT_FDCWD, number = -1;
    // Each link followed by hand, as the kernel would, to the directory that holds the last name.
    for (int links = 0; number < 0 && links < 40; ++links) {
        // Each directory is opened relative to the previous one, so a relative link target
        // resolves from the link's own directory. For example, /dev/stdout leads to
        // "/proc/self/fd/1", whose directory the kernel names /proc/<pid>/fd, giving 1.
        SplitPath(path, &directory, &leaf);
        const int next = openat(at, directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (at >= 0) close(at);
        if ((at = next) < 0) return -1;
        char target[PATH_MAX];
        const std::string own = "/proc/" + std::to_string(getpid()), table = KernelPath(at);
        const bool digits = !leaf.empty() && leaf.size() < 10 && leaf.find_first_not_of("0123456789") == leaf.npos;
        // A number in the process's own fd table is taken as is, because reading that link would
        // give the file it holds instead.
        const bool descriptor = digits && (table == own + "/fd" || table == own + "/task/" + own.substr(6) + "/fd");
        const ssize_t length = descriptor ? 0 : readlinkat(at, leaf.c_str(), target, sizeof target);
        if (length == 0) number = atoi(leaf.c_str());
        else if (length < 0 || length == static_cast<ssize_t>(sizeof target)) break;
        else path.assign(target, static_cast<size_t>(length));
    }
    if (at >= 0) close(at);
    return number;
}

bool ReadByProgram(const struct stat& file) {
    for (const HELD& descriptor : held)
        if (descriptor.access != O_WRONLY && SameFile(descriptor.file, file)) return true;
    return false;
}
