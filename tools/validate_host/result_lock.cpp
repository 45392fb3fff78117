// The lock on a result file's name: an open file description's lock on NAME.lock beside it.
#include "tools/validate_host/result_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/run_files.h"

namespace {

// The result file's name is kept in the lock file's up to this length, so that the name with the suffix
// stays within a directory entry's 255 bytes (two long names that share their start share a lock).
constexpr size_t NAME_KEPT = 200;
const char LOCK_SUFFIX[] = ".lock";
// A lock file removed by the run that held it between this run's open and its lock is opened anew; a name
// that changes this often under the run is given up.
constexpr int OPENS_TRIED = 20;

// Why an open or a lock failed, as a registrar can act on it.
std::string OpenFailure(int error) {
    if (error == EMFILE || error == ENFILE) {
        const std::string limit = OpenFileLimit();
        if (!limit.empty()) return limit;
    }
    if (error == ELOOP) return "a symbolic link stands at the name of its lock file";
    return std::string("its lock file cannot be made: ") + strerror(error);
}

}  // namespace

std::string RESULT_LOCK::LockFileOf(const std::string& target) {
    const size_t slash = target.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    return target.substr(0, start) + target.substr(start, NAME_KEPT) + LOCK_SUFFIX;
}

RESULT_LOCK::~RESULT_LOCK() {
    Release();
}

std::string RESULT_LOCK::Take(const std::string& target) {
    Release();
    const std::string lockFile = LockFileOf(target);
    for (int tried = 0; tried < OPENS_TRIED; ++tried) {
        // Made, locked and noted for removal in one step, before any signal can end the run.
        RUN_SIGNALS_HELD held;
        bool created = true;
        int opened = open(lockFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (opened < 0 && errno == EEXIST) {
            created = false;
            opened = open(lockFile.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            // Removed by the run that held it since: made anew.
            if (opened < 0 && errno == ENOENT) continue;
        }
        if (opened < 0) return OpenFailure(errno);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(opened, F_OFD_SETLK, &lock) != 0) {
            const int error = errno;
            if (created) unlink(lockFile.c_str());
            close(opened);
            if (error == EAGAIN || error == EACCES)
                return "another process is writing it (it holds " + lockFile + ")";
            if (error == ENOLCK || error == EINVAL || error == EOPNOTSUPP || error == ENOSYS)
                return "its file system keeps no locks (" + lockFile + " cannot be locked)";
            return OpenFailure(error);
        }
        // The lock counts only on the file that has the name now: the run that held it may have removed the
        // name between this open and this lock.
        struct stat locked, named;
        const bool current = fstat(opened, &locked) == 0 && lstat(lockFile.c_str(), &named) == 0 &&
                             locked.st_dev == named.st_dev && locked.st_ino == named.st_ino;
        if (!current) {
            close(opened);
            continue;
        }
        // Only a lock file this run made is removed, by the run or by a signal that ends it: a file that
        // stood at the name before (one that a killed run left, or anybody's) is locked as it is and kept.
        if (created && !SetResultLock(lockFile)) {
            unlink(lockFile.c_str());
            close(opened);
            return "its lock file's name is too long";
        }
        fd = opened;
        name = lockFile;
        made = created;
        return "";
    }
    return "its lock file " + lockFile + " was removed again each time it was opened";
}

void RESULT_LOCK::Release() {
    if (fd < 0) return;
    RUN_SIGNALS_HELD held;
    // The name goes first: a run that opened it before finds the lock held, or after it no longer current.
    if (made) unlink(name.c_str());
    ClearResultLock();
    close(fd);
    fd = -1;
}
