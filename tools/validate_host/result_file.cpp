// A result file written without a name, then given its name or copied to where its rows go.
#include "tools/validate_host/result_file.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/validate_host/descriptors.h"
#include "tools/validate_host/result_rows.h"
#include "tools/validate_host/run_files.h"

namespace {

constexpr off_t COPY_BLOCK = 1 << 16;
// The result's name, kept this long in its replacement's transient name, stays within an entry's 255 bytes.
constexpr size_t NAME_KEPT = 200;
constexpr int NAMES_TRIED = 100;

std::string RandomLetters() {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
    std::string letters;
    for (const unsigned char byte : bytes) letters += LETTERS[byte % (sizeof LETTERS - 1)];
    return letters;
}

// The file a name leads to, as the kernel follows it (standard input's for -): false when there is none.
bool FileOf(const std::string& given, struct stat* file) {
    return given == "-" ? fstat(STDIN_FILENO, file) == 0 : stat(given.c_str(), file) == 0;
}

// Whether two names lead to one file, also to one not made yet: the same name in one directory.
bool SameDestination(const std::string& one, const std::string& other) {
    struct stat first {}, second {};
    if (FileOf(one, &first) && FileOf(other, &second)) return SameFile(first, second);
    const size_t slash = one.rfind('/'), otherSlash = other.rfind('/');
    const auto directory = [](const std::string& path, size_t at) {
        return at == std::string::npos ? "." : path.substr(0, at + 1);
    };
    return one.substr(slash + 1) == other.substr(otherSlash + 1) && FileOf(directory(one, slash), &first) &&
           FileOf(directory(other, otherSlash), &second) && SameFile(first, second);
}

}  // namespace

bool RowsOnStandardOutput(const std::string& csv) {
    struct stat file {};
    bool link = false;
    int error = 0;
    const HELD* descriptor = LeadsTo(AT_FDCWD, csv, &file, &link, &error);
    return descriptor != nullptr && descriptor->fd == STDOUT_FILENO;
}

std::string ResultPath(const std::string& csv, const std::string& given) {
    if (!csv.empty()) return csv;
    if (given == "-") return "stdin.csv";
    const size_t slash = given.rfind('/');
    const size_t dot = given.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    std::string result = (hasExtension ? given.substr(0, dot) : given) + ".csv";
    if (result == given) result = given + ".csv";
    return result;
}

std::string ResultFilesApart(const std::string& csv, const std::vector<std::string>& given) {
    for (size_t i = 0; i < given.size(); ++i) {
        const std::string result = ResultPath(csv, given[i]);
        struct stat file {}, submission {};
        for (size_t j = 0; j < given.size(); ++j) {
            if (j > i && SameDestination(result, ResultPath(csv, given[j])))
                return given[i] + " and " + given[j] + " would both write the result file " + result +
                       ": give each file once, or validate them in runs of their own";
            if (j != i && FileOf(result, &file) && FileOf(given[j], &submission) && SameFile(file, submission))
                return "the result file " + result + " of " + given[i] + " is the submission " + given[j] +
                       ": validate them in runs of their own";
        }
    }
    return "";
}

RESULT_FILE::~RESULT_FILE() {
    for (const int fd : {directory, unnamed, earlier, ownsDestination ? destination : -1})
        if (fd >= 0) close(fd);
}

RUN_END RESULT_FILE::Open(const std::string& path, bool named, const struct stat& submission,
                          const std::string& scratchDirectory) {
    const size_t slash = path.rfind('/');
    directoryName = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    leaf = slash == std::string::npos ? path : slash + 1 == path.size() ? "." : path.substr(slash + 1);
    directory = open(directoryName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return Failure(STAGE_RESULT_DIRECTORY, errno, directoryName);
    struct stat target {};
    bool link = false;
    int error = 0;
    const HELD* descriptor = LeadsTo(directory, leaf, &target, &link, &error);
    struct statfs system {};
    // A name in a directory of descriptors (/dev/fd, /proc/self/fd) that leads nowhere is a closed one.
    if (named && error == ENOENT && !link && fstatfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC)
        return NoVerdict(EXIT_NOT_READ, "descriptor " + leaf + " is not open");
    if (error != 0 && error != ENOENT) return Failure(STAGE_RESULT, error);
    const bool exists = error == 0;
    if (exists && SameFile(target, submission)) return NoVerdict(EXIT_NOT_READ, "it is the submission itself");
    if (!named && (link || (exists && !S_ISREG(target.st_mode))))
        return NoVerdict(EXIT_NOT_READ, std::string(link ? "a symbolic link stands at its name" : "it is not a regular file") +
                                            ", and a result named after its submission is a regular file only: give "
                                            "--csv to name a device, a FIFO or a descriptor");
    if (descriptor != nullptr && descriptor->access == O_RDONLY)
        return NoVerdict(EXIT_NOT_READ, "descriptor " + std::to_string(descriptor->fd) + " is not open for writing");
    if (exists && S_ISFIFO(target.st_mode) && ReadByProgram(target))
        return NoVerdict(EXIT_NOT_READ, "it is a pipe that this program reads");
    if (descriptor != nullptr) return Through(descriptor->fd, false, scratchDirectory);
    if (link && (!exists || S_ISREG(target.st_mode)))
        return NoVerdict(EXIT_NOT_READ, std::string("a symbolic link to ") + (exists ? "a file" : "nothing") +
                                            " stands at its name, and is never followed: name the file itself");
    if (!exists || S_ISREG(target.st_mode)) return Beside(exists);
    if (!S_ISFIFO(target.st_mode) && !S_ISCHR(target.st_mode))
        return NoVerdict(EXIT_NOT_READ, "it is neither a regular file nor a FIFO nor a character device (such as "
                                        "/dev/null)");
    // A FIFO without a reader is refused at once.
    const int fd = openat(directory, leaf.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failure(STAGE_RESULT, errno);
    struct stat opened {};
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &opened) != 0 || !SameFile(opened, target) || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return NoVerdict(EXIT_NOT_READ, "it changed while it was opened");
    }
    return Through(fd, true, scratchDirectory);
}

RUN_END RESULT_FILE::Beside(bool exists) {
    if (exists) {
        earlier = openat(directory, leaf.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (earlier < 0) return Failure(STAGE_RESULT, errno);
        if (fstat(earlier, &earlierStatus) != 0 || !S_ISREG(earlierStatus.st_mode))
            return NoVerdict(EXIT_NOT_READ, "it changed while it was opened");
        const int error = Lock(earlier, F_WRLCK);
        if (error != 0) return Failure(STAGE_RESULT, error);
        // In a sticky directory only the file's owner, the directory's and the superuser replace it.
        struct stat place {};
        const uid_t user = geteuid();
        if (fstat(directory, &place) == 0 && (place.st_mode & S_ISVTX) != 0 && user != 0 &&
            earlierStatus.st_uid != user && place.st_uid != user)
            return NoVerdict(EXIT_NOT_READ, "its directory " + directoryName + " is sticky, and only the file's owner "
                                            "may replace it there");
    }
    return MakeUnnamed(directory, ".", STAGE_RESULT_DIRECTORY);
}

RUN_END RESULT_FILE::Through(int fd, bool owned, const std::string& scratchDirectory) {
    destination = fd;
    ownsDestination = owned;
    return MakeUnnamed(AT_FDCWD, scratchDirectory, STAGE_TEMPORARY);
}

RUN_END RESULT_FILE::MakeUnnamed(int at, const std::string& name, STAGE stage) {
    unnamed = UnnamedFile(at, name, &rowsPath);
    if (unnamed < 0) return Failure(stage, errno == EISDIR ? EOPNOTSUPP : errno, directoryName);
    // The library would refuse a result file that it cannot lock: asked here, before the run.
    const int error = Lock(unnamed, F_WRLCK);
    if (error != 0) return Failure(STAGE_RESULT, error);
    Lock(unnamed, F_UNLCK);
    return {};
}

RUN_END RESULT_FILE::Commit() {
    if (destination >= 0) return CopyRows();
    return earlier >= 0 ? Replace() : Link();
}

bool RESULT_FILE::IsOwn(const std::string& name, const struct stat& file) const {
    struct stat named {};
    return fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, file);
}

// The name is taken only while nothing has it: a result that appeared there during the run stays.
RUN_END RESULT_FILE::Link() {
    if (linkat(AT_FDCWD, rowsPath.c_str(), directory, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    return errno == EEXIST ? NoVerdict(EXIT_NOT_READ, "a file appeared at its name during the run, and is kept")
                           : Failure(STAGE_PLACING, errno);
}

RUN_END RESULT_FILE::Replace() {
    // As a file rewritten in place: the earlier file's owner and group where the program may give them, its
    // permissions without the set-ID and sticky bits.
    if (fchown(unnamed, earlierStatus.st_uid, earlierStatus.st_gid) != 0)
        static_cast<void>(fchown(unnamed, static_cast<uid_t>(-1), earlierStatus.st_gid) == 0);
    struct stat made {};
    if (fchmod(unnamed, earlierStatus.st_mode & 0777) != 0 || fstat(unnamed, &made) != 0)
        return Failure(STAGE_PLACING, errno);
    const std::string stem = leaf.substr(0, NAME_KEPT) + ".unfinished-";
    // The transient name lives only within this step, which no signal interrupts.
    RUN_SIGNALS_HELD signalsHeld;
    std::string name;
    for (int tried = 0;; ++tried) {
        if (tried == NAMES_TRIED) return NoVerdict(EXIT_NOT_READ, "no temporary name beside it is free");
        name = stem + RandomLetters();
        if (linkat(AT_FDCWD, rowsPath.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST) return Failure(STAGE_PLACING, errno);
    }
    if (renameat2(directory, name.c_str(), directory, leaf.c_str(), RENAME_EXCHANGE) != 0) {
        // An earlier file that left the name during the run is as none: the rows take the free name.
        const RUN_END end = errno == ENOENT ? Link() : Failure(STAGE_PLACING, errno);
        if (IsOwn(name, made)) unlinkat(directory, name.c_str(), 0);
        return end;
    }
    // Exchanged with whatever had the name: anything but the earlier file held gets the name back, and only
    // the program's own file is removed.
    if (IsOwn(name, earlierStatus)) {
        unlinkat(directory, name.c_str(), 0);
        return {};
    }
    if (renameat2(directory, name.c_str(), directory, leaf.c_str(), RENAME_EXCHANGE) != 0)
        return NoVerdict(EXIT_NOT_READ, "a file took its name during the run and could not be given it back: it "
                                        "stands at " + directoryName + "/" + name);
    if (IsOwn(name, made)) unlinkat(directory, name.c_str(), 0);
    return NoVerdict(EXIT_NOT_READ, "a file took its name during the run, and is kept");
}

// Whole rows only, in blocks that end where the CSV writer ends a row, with the run's signals let through
// only between blocks: a pipe takes a block of PIPE_BUF bytes whole, and a regular file that fails within a
// block (a full device, the file-size limit) is cut back to the end of its last whole row.
RUN_END RESULT_FILE::CopyRows() {
    struct stat to {};
    const bool regular = fstat(destination, &to) == 0 && S_ISREG(to.st_mode);
    const off_t most = regular ? COPY_BLOCK : PIPE_BUF;
    RUN_SIGNALS_HELD signals;
    off_t start = 0;
    std::vector<off_t> ends;  // of the rows of the block from start
    RUN_END copied;
    const bool read = ReadResultRows(unnamed, [&](const RESULT_ROW& row) {
        if (row.end - start > most && !ends.empty()) {
            copied = CopyBlock(start, ends, regular, signals);
            start = ends.back();
            ends.clear();
        }
        ends.push_back(row.end);
        return copied.verdict;
    });
    struct stat all {};
    if (!read || fstat(unnamed, &all) != 0) return Failure(STAGE_TEMPORARY, errno);
    if (ends.empty() || ends.back() < all.st_size) ends.push_back(all.st_size);
    if (copied.verdict) copied = CopyBlock(start, ends, regular, signals);
    // A write past the file-size limit raised SIGXFSZ, held meanwhile: the limit is told as a full device is.
    signals.Discard(SIGXFSZ);
    return copied;
}

RUN_END RESULT_FILE::CopyBlock(off_t from, const std::vector<off_t>& ends, bool regular, const RUN_SIGNALS_HELD& signals) {
    std::string bytes(static_cast<size_t>(ends.back() - from), '\0');
    if (bytes.empty()) return {};
    if (pread(unnamed, bytes.data(), bytes.size(), from) != static_cast<ssize_t>(bytes.size()))
        return Failure(STAGE_TEMPORARY, errno != 0 ? errno : EIO);
    signals.WaitWritable(destination);
    const off_t written = static_cast<off_t>(WriteAll(destination, bytes.data(), bytes.size()));
    if (written == static_cast<off_t>(bytes.size())) return {};
    RUN_END failed = Failure(STAGE_PLACING, errno);
    off_t whole = 0;
    for (const off_t end : ends)
        if (end - from <= written) whole = end - from;
    const off_t at = regular && written > whole ? lseek(destination, 0, SEEK_CUR) : 0;
    if (regular && written > whole && (at < written - whole || ftruncate(destination, at - (written - whole)) != 0))
        failed.cause += ", and the part of a row written could not be cut back (" + std::string(strerror(errno)) + ")";
    return failed;
}
