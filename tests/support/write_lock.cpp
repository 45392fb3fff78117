// Taking a file's write lock for a test.
#include "support/write_lock.h"

#include <fcntl.h>
#include <unistd.h>

int HoldWriteLock(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fd >= 0 && fcntl(fd, F_OFD_SETLK, &lock) == 0) return fd;
    if (fd >= 0) close(fd);
    return -1;
}
