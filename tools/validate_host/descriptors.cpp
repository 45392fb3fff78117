// The descriptor primitives, in system calls alone where a signal handler uses them.
#include "tools/validate_host/descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

std::vector<HELD> held;

}  // namespace

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

int Lock(int fd, short type, bool test) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, test ? F_OFD_GETLK : F_OFD_SETLK, &lock) == 0) return test && lock.l_type != F_UNLCK ? EAGAIN : 0;
    return errno == EACCES ? EAGAIN : errno;
}

size_t WriteAll(int fd, const char* bytes, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t written = write(fd, bytes + done, size - done);
        if (written > 0) {
            done += static_cast<size_t>(written);
        } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A pipe set not to block is waited for while it is full.
            struct pollfd ready {fd, POLLOUT, 0};
            poll(&ready, 1, -1);
        } else if (written == 0 || errno != EINTR) {
            if (written == 0) errno = ENOSPC;
            break;
        }
    }
    return done;
}

int UnnamedFile(int at, const std::string& directory, std::string* name) {
    const int fd = openat(at, directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) *name = "/proc/self/fd/" + std::to_string(fd);
    return fd;
}

void NoteHeldDescriptors() {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return;
    for (const dirent* entry = readdir(directory); entry != nullptr; entry = readdir(directory)) {
        char* end = nullptr;
        const long fd = strtol(entry->d_name, &end, 10);
        HELD descriptor{static_cast<int>(fd), 0, {}};
        const bool number = end != entry->d_name && *end == '\0' && fd != dirfd(directory);
        const int flags = number ? fcntl(descriptor.fd, F_GETFL) : -1;
        descriptor.access = flags & O_ACCMODE;
        // Standard output first: rows for a file it holds go there, and the program's lines elsewhere.
        if (flags >= 0 && fstat(descriptor.fd, &descriptor.file) == 0)
            held.insert(descriptor.fd == STDOUT_FILENO ? held.begin() : held.end(), descriptor);
    }
    closedir(directory);
}

const HELD* HeldFor(const struct stat& file) {
    const HELD* found = nullptr;
    for (const HELD& descriptor : held)
        if (SameFile(descriptor.file, file) && (found == nullptr || found->access == O_RDONLY) &&
            !(descriptor.access == O_RDONLY && S_ISCHR(file.st_mode)))
            found = &descriptor;
    return found;
}

bool ReadByProgram(const struct stat& file) {
    for (const HELD& descriptor : held)
        if (descriptor.access != O_WRONLY && SameFile(descriptor.file, file)) return true;
    return false;
}

const HELD* LeadsTo(int at, const std::string& name, struct stat* target, bool* link, int* error) {
    struct stat own {};
    *error = fstatat(at, name.c_str(), target, 0) == 0 ? 0 : errno;
    *link = fstatat(at, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    return *error == 0 && *link ? HeldFor(*target) : nullptr;
}
