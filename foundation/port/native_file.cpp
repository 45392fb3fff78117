// Native files over POSIX descriptors, with EINTR and short transfers handled here.
#include "foundation/port/native_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "foundation/port/scratch_registry.h"

namespace {

int OpenFlagsFor(uint16_t flags) {
    int result = O_CLOEXEC;
    const bool read = (flags & FILE_READ) != 0;
    const bool write = (flags & FILE_WRITE) != 0;
    if (read && write) result |= O_RDWR;
    else if (write) result |= O_WRONLY;
    else result |= O_RDONLY;
    // A pipe or device at a FILE_NO_WAIT path must not hold the open (a pipe without a reader would wait for
    // ever) nor become the process's terminal: it is opened without waiting and refused once open
    // (OpenNativeFile). FILE_PLAIN_ONLY opens no such thing (OpenPlain) but in the moment a name is swapped
    // where /proc is missing. On the regular file that is kept the flag changes nothing.
    if (flags & (FILE_PLAIN_ONLY | FILE_NO_WAIT)) result |= O_NONBLOCK | O_NOCTTY;
    if (flags & FILE_PLAIN_ONLY) result |= O_NOFOLLOW;
    // FILE_CREATE is applied by OpenOrCreate, FILE_TRUNCATE only once the share lock is held (see
    // OpenNativeFile).
    return result;
}

int OpenRetrying(const char* path, int openFlags) {
    int fd;
    do {
        fd = open(path, openFlags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// What FILE_PLAIN_ONLY accepts. A second link would make a write to the path a write to a file of another
// name, which may be anybody's.
bool IsPlainFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_nlink == 1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens path for FILE_PLAIN_ONLY: nothing but a plain file is ever opened, since the open of a pipe or a
// device may act. The name is looked at through a descriptor that opens nothing (O_PATH, not followed), and
// that very file is opened through /proc/self/fd. Without /proc the name is opened once more, not followed
// and without waiting, and kept only when it is the file looked at. Anything else fails with EINVAL.
int OpenPlain(const char* path, int openFlags) {
    const int look = OpenRetrying(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (look < 0) return -1;
    struct stat looked {};
    int fd = -1;
    int error = EINVAL;
    if (fstat(look, &looked) == 0 && IsPlainFile(looked)) {
        char self[40];
        snprintf(self, sizeof self, "/proc/self/fd/%d", look);
        fd = OpenRetrying(self, openFlags & ~O_NOFOLLOW);
        if (fd < 0 && errno == ENOENT) {
            fd = OpenRetrying(path, openFlags);
            struct stat opened {};
            if (fd >= 0 && (fstat(fd, &opened) != 0 || !SameFile(opened, looked))) {
                close(fd);
                fd = -1;
                errno = EINVAL;
            }
        }
        error = errno;
    }
    close(look);
    if (fd < 0) errno = error;
    return fd;
}

// Opens path; with FILE_CREATE a missing file is made by an exclusive creation, so that *created tells
// whether this open made it: a refused open takes back what it made, and only that.
int OpenOrCreate(const char* path, uint16_t flags, bool* created) {
    *created = false;
    const int openFlags = OpenFlagsFor(flags);
    const bool plain = (flags & FILE_PLAIN_ONLY) != 0;
    const auto openExisting = [&] { return plain ? OpenPlain(path, openFlags) : OpenRetrying(path, openFlags); };
    if ((flags & FILE_CREATE) == 0) return openExisting();
    // A file that another process makes or removes between the two opens is met in the next round. A
    // symbolic link to nothing, which an exclusive creation does not follow, gets its target created as an
    // open with O_CREAT alone creates it, not counted as made here; a plain file is never made through one.
    for (int round = 0; round < 2; ++round) {
        int fd = openExisting();
        if (fd >= 0 || errno != ENOENT) return fd;
        fd = OpenRetrying(path, openFlags | O_CREAT | O_EXCL);
        if (fd >= 0) {
            *created = true;
            return fd;
        }
        if (errno != EEXIST) return fd;
    }
    return plain ? openExisting() : OpenRetrying(path, openFlags | O_CREAT);
}

// True when path, not followed, names the file open at fd.
bool StillNamed(int fd, const char* path) {
    struct stat opened {};
    struct stat named {};
    return fstat(fd, &opened) == 0 && lstat(path, &named) == 0 && SameFile(opened, named);
}

// Removes the file this open created (open at fd) when the path still names it; whatever has taken the
// name since stays.
void TakeBackCreated(int fd, const char* path) {
    if (StillNamed(fd, path)) unlink(path);
}

enum LOCK_OUTCOME { LOCK_HELD, LOCK_CONFLICT, LOCK_UNAVAILABLE };

// Takes the advisory lock the share word asks for: a writer keeps everybody else out, a reader keeps
// writers out, other opens of this process included. *waited: the milliseconds this open has waited so far,
// over all its tries.
LOCK_OUTCOME LockForShare(int fd, const char* path, uint16_t flags, uint16_t share, int32_t* waited) {
    if ((share & SHARE_READ_WRITE) == SHARE_READ_WRITE) return LOCK_HELD;
    struct flock lock {};
    const bool writing = (flags & FILE_WRITE) != 0;
    lock.l_type = writing ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    int command = F_OFD_SETLK;
    // A waiting open polls rather than waits in F_SETLKW: a holder that never lets go must not hold the
    // call, and the whole wait stays within its bound.
    constexpr long POLL_NANOSECONDS = 10 * 1000 * 1000;
    while (fcntl(fd, command, &lock) < 0) {
        if (errno == EINTR) continue;
        // A kernel older than open file description locks (3.15) has the process's lock only.
        if (errno == EINVAL && command == F_OFD_SETLK) {
            command = F_SETLK;
            continue;
        }
        if (errno == EACCES || errno == EAGAIN) {
            if ((flags & FILE_LOCK_WAIT) == 0 || *waited >= LOCK_WAIT_MILLISECONDS) return LOCK_CONFLICT;
            const struct timespec pause {0, POLL_NANOSECONDS};
            nanosleep(&pause, nullptr);
            *waited += static_cast<int32_t>(POLL_NANOSECONDS / 1000000);
            continue;
        }
        // A file system that keeps no locks (ENOLCK). The lock cannot matter to a reader, which keeps only
        // writers out of files that nothing writes while a run reads them (the data set, the submission),
        // to a scratch file of this process, created exclusively under a fresh name that no other process
        // opens, nor to a file shared by design (FILE_LOCK_OPTIONAL): they go on without it. Any other file
        // written (the result file) may be another process's as well: without its lock it is refused, as
        // the environment refuses it.
        if (errno == ENOLCK && writing && (flags & FILE_LOCK_OPTIONAL) == 0 && !IsRegisteredScratchFile(path))
            return LOCK_UNAVAILABLE;
        return LOCK_HELD;
    }
    return LOCK_HELD;
}

// Moves n bytes by repeated steps (step(done) transfers the rest, done bytes in), retrying interrupted ones:
// the bytes moved, short only when a read meets the end of the file, or -1.
template <typename STEP>
int32_t MoveAll(int32_t n, bool reading, STEP step) {
    int32_t total = 0;
    while (total < n) {
        const ssize_t moved = step(total);
        if (moved < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (moved == 0) {
            if (reading) break;
            return -1;
        }
        total += static_cast<int32_t>(moved);
    }
    return total;
}

uint32_t openShortages = 0;
uint32_t lockConflicts = 0;

bool IsCharacterDevice(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode);
}

// What an open takes: never a directory; for FILE_PLAIN_ONLY a plain file; for FILE_NO_WAIT a regular file
// or a character device.
bool KindAccepted(const struct stat& info, uint16_t flags) {
    if (S_ISDIR(info.st_mode)) return false;
    if ((flags & FILE_PLAIN_ONLY) && !IsPlainFile(info)) return false;
    return (flags & FILE_NO_WAIT) == 0 || S_ISREG(info.st_mode) || S_ISCHR(info.st_mode);
}

// A FILE_NO_WAIT file, once taken, is written as any other: a character device such as a terminal waits
// for room again rather than failing a write.
bool WaitingAgain(int fd, uint16_t flags) {
    if ((flags & FILE_NO_WAIT) == 0) return true;
    const int status = fcntl(fd, F_GETFL);
    return status >= 0 && fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == 0;
}

}  // namespace

int32_t OpenNativeFile(const char* path, uint16_t flags, uint16_t share) {
    if (path == nullptr || *path == '\0') return -1;
    int32_t waited = 0;
    // A scratch file of this process lies in a directory that others may write too: it is opened as a plain
    // file, and only as the very file that its exclusive creation made, whatever has taken its name since.
    NATIVE_FILE_ID scratchId {};
    const bool scratchKnown = RegisteredScratchFileId(path, &scratchId);
    if (IsRegisteredScratchFile(path)) flags |= FILE_PLAIN_ONLY;
    // A plain file is one that processes share by its name (the version note), and one of them may remove
    // the name under the lock this open waits for: a file whose name has gone by the time the lock is held
    // is nobody's note, and the name is opened again. A name that keeps changing counts as held.
    constexpr int PLAIN_TRIES = 3;
    for (int tries = 1;; ++tries) {
        bool created = false;
        const int fd = OpenOrCreate(path, flags, &created);
        if (fd < 0) {
            NoteNativeOpenFailure();
            return -1;
        }
        struct stat info {};
        // Only regular files are locked: a device such as /dev/null is shared by everybody whatever we ask.
        // What is refused is refused here, on the descriptor itself, before the lock and before any
        // truncation.
        const bool described = fstat(fd, &info) == 0;
        const bool foreign = scratchKnown && (static_cast<uint64_t>(info.st_dev) != scratchId.device ||
                                              static_cast<uint64_t>(info.st_ino) != scratchId.inode);
        if (!described || !KindAccepted(info, flags) || foreign || !WaitingAgain(fd, flags)) {
            if (created) TakeBackCreated(fd, path);
            close(fd);
            return -1;
        }
        LOCK_OUTCOME lock = S_ISREG(info.st_mode) ? LockForShare(fd, path, flags, share, &waited) : LOCK_HELD;
        if (lock == LOCK_HELD && (flags & FILE_PLAIN_ONLY) && !StillNamed(fd, path)) {
            if (tries < PLAIN_TRIES) {
                close(fd);
                continue;
            }
            lock = LOCK_CONFLICT;
        }
        if (lock != LOCK_HELD) {
            // A file this open made and could not lock is taken back; one that another process holds is
            // that process's by now.
            if (created && lock == LOCK_UNAVAILABLE) TakeBackCreated(fd, path);
            close(fd);
            // A lock the file system cannot give is counted with the refusals of the environment: the open
            // fails as when no descriptor is left, never as a damaged file.
            if (lock == LOCK_UNAVAILABLE) ++openShortages;
            else ++lockConflicts;
            return -1;
        }
        // Truncating at open() would empty a file that another process holds and then refuse it; the
        // file is emptied only after the lock has been granted, and only when it holds anything.
        if ((flags & FILE_TRUNCATE) && S_ISREG(info.st_mode) && info.st_size != 0) {
            int result;
            do {
                result = ftruncate(fd, 0);
            } while (result < 0 && errno == EINTR);
            if (result < 0) {
                close(fd);
                return -1;
            }
        }
        return fd;
    }
}

uint32_t NativeOpenShortages() {
    return openShortages;
}

uint32_t NativeLockConflicts() {
    return lockConflicts;
}

void NoteNativeOpenFailure() {
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) ++openShortages;
}

int32_t CloseNativeFile(int32_t handle) {
    if (handle < 0) return -1;
    // A close interrupted by a signal has still released the descriptor on Linux: never retry it.
    return close(handle) == 0 || errno == EINTR ? 0 : -1;
}

int32_t DuplicateNativeFile(int32_t handle) {
    if (handle < 0) return -1;
    const int spare = fcntl(handle, F_DUPFD_CLOEXEC, 0);
    return spare < 0 ? -1 : spare;
}

int32_t AccessNativeFile(const char* path, uint16_t flags) {
    if (path == nullptr || *path == '\0') return -1;
    int mode = F_OK;
    if (flags & FILE_READ) mode |= R_OK;
    if (flags & FILE_WRITE) mode |= W_OK;
    return access(path, mode) == 0 ? 0 : -1;
}

int32_t RegularNativeFile(const char* path) {
    if (path == nullptr || *path == '\0') return -1;
    struct stat info {};
    return stat(path, &info) == 0 && S_ISREG(info.st_mode) ? 0 : -1;
}

int32_t SameNativeFile(const char* first, const char* second) {
    if (first == nullptr || *first == '\0' || second == nullptr || *second == '\0') return 0;
    struct stat a {};
    struct stat b {};
    if (stat(first, &a) != 0 || stat(second, &b) != 0) return 0;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? 1 : 0;
}

int32_t NativeFileIdOf(int32_t handle, NATIVE_FILE_ID* id) {
    struct stat info {};
    if (handle < 0 || id == nullptr || fstat(handle, &info) != 0) return -1;
    id->device = static_cast<uint64_t>(info.st_dev);
    id->inode = static_cast<uint64_t>(info.st_ino);
    return 0;
}

int32_t NativePathLeadsTo(const char* path, const NATIVE_FILE_ID& id) {
    if (path == nullptr || *path == '\0') return 0;
    struct stat info {};
    if (stat(path, &info) != 0) return 0;
    return static_cast<uint64_t>(info.st_dev) == id.device && static_cast<uint64_t>(info.st_ino) == id.inode ? 1 : 0;
}

int32_t DeleteNativeFile(const char* path) {
    if (path == nullptr || *path == '\0') return -1;
    return unlink(path) == 0 ? 0 : -1;
}

int32_t DeleteNativeNonPlainFile(const char* path) {
    if (path == nullptr || *path == '\0') return -1;
    struct stat info {};
    if (lstat(path, &info) != 0 || IsPlainFile(info)) return -1;
    return unlink(path) == 0 ? 0 : -1;
}

int32_t SeekNativeFile(int32_t handle, int32_t offset, int16_t origin) {
    if (handle < 0) return -1;
    const int whence = origin == 0 ? SEEK_SET : origin == 2 ? SEEK_END : SEEK_CUR;
    off_t position = lseek(handle, offset, whence);
    // A character device such as /dev/null keeps no position: it answers 0 (or refuses) whatever was asked,
    // and a write goes to it wherever it is placed. The position asked for is the one that holds there.
    if (whence == SEEK_SET && offset >= 0 && position != offset && IsCharacterDevice(handle)) return offset;
    if (position < 0 || position > INT32_MAX) return -1;
    return static_cast<int32_t>(position);
}

int32_t ReadNativeFile(int32_t handle, void* buffer, int32_t n) {
    if (handle < 0 || n < 0) return -1;
    char* out = static_cast<char*>(buffer);
    return MoveAll(n, true, [&](int32_t done) { return read(handle, out + done, static_cast<size_t>(n - done)); });
}

int32_t WriteNativeFile(int32_t handle, const void* buffer, int32_t n) {
    if (handle < 0 || n < 0) return -1;
    const char* in = static_cast<const char*>(buffer);
    return MoveAll(n, false, [&](int32_t done) { return write(handle, in + done, static_cast<size_t>(n - done)); });
}

int32_t ReadNativeFileAt(int32_t handle, void* buffer, int32_t n, int32_t offset) {
    if (handle < 0 || n < 0 || offset < 0) return -1;
    char* out = static_cast<char*>(buffer);
    return MoveAll(n, true, [&](int32_t done) {
        const ssize_t got = pread(handle, out + done, static_cast<size_t>(n - done), static_cast<off_t>(offset) + done);
        // A character device such as a terminal keeps no position: it is read as it comes.
        if (got < 0 && errno == ESPIPE && IsCharacterDevice(handle))
            return read(handle, out + done, static_cast<size_t>(n - done));
        return got;
    });
}

int32_t WriteNativeFileAt(int32_t handle, const void* buffer, int32_t n, int32_t offset) {
    if (handle < 0 || n < 0 || offset < 0) return -1;
    const char* in = static_cast<const char*>(buffer);
    return MoveAll(n, false, [&](int32_t done) {
        const ssize_t put = pwrite(handle, in + done, static_cast<size_t>(n - done), static_cast<off_t>(offset) + done);
        // A character device such as a terminal keeps no position: what is written goes to it as it comes.
        if (put < 0 && errno == ESPIPE && IsCharacterDevice(handle))
            return write(handle, in + done, static_cast<size_t>(n - done));
        return put;
    });
}

int32_t FileSize(int32_t handle) {
    struct stat info {};
    if (handle < 0 || fstat(handle, &info) != 0) return -1;
    if (info.st_size < 0 || info.st_size > INT32_MAX) return -1;
    return static_cast<int32_t>(info.st_size);
}

int32_t NativeFileBeyondLimit(const char* path) {
    if (path == nullptr || *path == '\0') return 0;
    struct stat info {};
    return stat(path, &info) == 0 && info.st_size > INT32_MAX ? 1 : 0;
}

int32_t SetNativeFileLength(int32_t handle, int32_t length) {
    if (handle < 0 || length < 0) return -1;
    int result;
    do {
        result = ftruncate(handle, length);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? -1 : 0;
}

int32_t FlushNativeFile(int32_t handle) {
    if (handle < 0) return -1;
    int result;
    do {
        result = fsync(handle);
    } while (result < 0 && errno == EINTR);
    // Devices and pipes cannot be synced; that is not a failure of the data written.
    if (result < 0 && (errno == EINVAL || errno == EROFS)) return 0;
    return result == 0 ? 0 : -1;
}
