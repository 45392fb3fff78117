// A result file written without a name, then given its name or copied to where its rows go.
#include "tools/validate_host/result_file.h"

#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <poll.h>
#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/validate_host/descriptors.h"
#include "tools/validate_host/result_rows.h"
#include "tools/validate_host/run_files.h"
#include "tools/validate_host/submission.h"

namespace {

constexpr off_t COPY_BLOCK = 1 << 16;
// The result's name, kept this long in its replacement's transient name, stays within an entry's 255 bytes.
constexpr size_t NAME_KEPT = 200;
constexpr int NAMES_TRIED = 100;
const char* const MOVED = "it changed while it was opened";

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
    std::string directory, leaf, otherDirectory, otherLeaf;
    SplitPath(one, &directory, &leaf);
    SplitPath(other, &otherDirectory, &otherLeaf);
    return leaf == otherLeaf && FileOf(directory, &first) && FileOf(otherDirectory, &second) && SameFile(first, second);
}

// Who may read the submission by its permissions, as the kernel asks them: the superuser; its owner by the
// owner's bits, the members of its group by the group's, everybody else by the others'.
bool UserMayRead(uid_t user, const struct stat& file) {
    if (user == 0 || user == file.st_uid) return user == 0 || (file.st_mode & S_IRUSR) != 0;
    const bool group = (file.st_mode & S_IRGRP) != 0, others = (file.st_mode & S_IROTH) != 0;
    struct passwd entry {}, *found = nullptr;
    char text[4096];
    gid_t groups[NGROUPS_MAX];
    int count = NGROUPS_MAX;
    if (group == others || getpwuid_r(user, &entry, text, sizeof text, &found) != 0 || found == nullptr ||
        getgrouplist(entry.pw_name, entry.pw_gid, groups, &count) < 0)
        return group == others && others;
    return std::find(groups, groups + count, file.st_gid) != groups + count ? group : others;
}

// Whether the members of a group may read it: by the group's bits where it is the file's own group.
bool GroupMayRead(gid_t group, const struct stat& file) {
    return (file.st_mode & (group == file.st_gid ? S_IRGRP : S_IROTH)) != 0;
}

// "the first 12 of 65 rows reached P whole, then part of the next": `written` bytes into the block from `from`.
std::string Reached(const std::vector<off_t>& ends, off_t from, size_t written, const std::string& where) {
    const off_t end = from + static_cast<off_t>(written);
    const auto whole = std::upper_bound(ends.begin(), ends.end(), end);
    const bool part = end > (whole == ends.begin() ? 0 : *std::prev(whole));
    return "the first " + std::to_string(whole - ends.begin()) + " of " + std::to_string(ends.size()) +
           " rows reached " + where + " whole" + (part ? ", then part of the next" : "");
}

}  // namespace

bool RowsOnStandardOutput(const std::string& csv) {
    const HELD* output = HeldAtStart(STDOUT_FILENO);
    return !csv.empty() && output != nullptr && output->access != O_RDONLY && DescriptorNamed(csv) == STDOUT_FILENO;
}

std::string ResultPath(const std::string& csv, const std::string& given) {
    if (!csv.empty()) return csv;
    std::string directory, leaf;
    SplitPath(given, &directory, &leaf);
    const int held = given == "-" ? -1 : open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int at = AT_FDCWD;
    const std::string result = DefaultResult(given, held, &at);
    if (held >= 0) close(held);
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

RUN_END RESULT_FILE::Open(const std::string& given, bool named, int at, const struct stat& validated) {
    path = given;
    submission = validated;
    const int number = named ? DescriptorNamed(path) : -1;
    if (number >= 0) return Descriptor(number);
    SplitPath(path, &directoryName, &leaf);
    directory = named ? open(directoryName.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)
                      : openat(at, ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return Failure(STAGE_RESULT_DIRECTORY, errno, directoryName);
    struct stat target {}, own {};
    const int error = fstatat(directory, leaf.c_str(), &target, 0) == 0 ? 0 : errno;
    const bool link = fstatat(directory, leaf.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
    if (error != 0 && error != ENOENT) return Failure(STAGE_RESULT, error);
    const bool exists = error == 0;
    if (const std::string why = exists ? Refusal(target) : ""; !why.empty()) return NoVerdict(EXIT_NOT_READ, why);
    if (!named && (link || (exists && !S_ISREG(target.st_mode))))
        return NoVerdict(EXIT_NOT_READ, std::string(link ? "a symbolic link stands at its name" : "it is not a regular "
                                            "file") + ", and a result named after its submission is a regular file "
                                            "only: give --csv to name a device, a FIFO or a descriptor");
    if (link && (!exists || S_ISREG(target.st_mode)))
        return NoVerdict(EXIT_NOT_READ, std::string("a symbolic link to ") + (exists ? "a file" : "nothing") +
                                            " stands at its name, and is never followed: name the file itself");
    if (!exists || S_ISREG(target.st_mode)) return Beside(exists);
    if (!S_ISFIFO(target.st_mode) && !S_ISCHR(target.st_mode))
        return NoVerdict(EXIT_NOT_READ, "it is neither a regular file nor a FIFO nor a character device (such as "
                                        "/dev/null)");
    // A FIFO without a reader is refused at once; ours is never waited on but with the signals let through.
    const int fd = openat(directory, leaf.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return Failure(STAGE_RESULT, errno);
    destination = fd;
    ownsDestination = true;
    return fstat(fd, &own) == 0 && SameFile(own, target) ? Through() : NoVerdict(EXIT_NOT_READ, MOVED);
}

// A descriptor's name: what the descriptor was when the program started decides, whatever it is now.
RUN_END RESULT_FILE::Descriptor(int number) {
    const HELD* held = HeldAtStart(number);
    const std::string descriptor = "descriptor " + std::to_string(number);
    struct stat now {};
    if (held == nullptr) return NoVerdict(EXIT_NOT_READ, descriptor + " is not open");
    if (held->access == O_RDONLY) return NoVerdict(EXIT_NOT_READ, descriptor + " is not open for writing");
    if (fstat(number, &now) != 0 || !SameFile(now, held->file)) return NoVerdict(EXIT_NOT_READ, MOVED);
    if (const std::string why = Refusal(now); !why.empty()) return NoVerdict(EXIT_NOT_READ, why);
    destination = number;
    return Through();
}

// Why the file a destination leads to may never take the rows, or "".
std::string RESULT_FILE::Refusal(const struct stat& file) const {
    if (SameFile(file, submission)) return "it is the submission itself";
    return S_ISFIFO(file.st_mode) && ReadByProgram(file) ? "it is a pipe that this program reads" : "";
}

RUN_END RESULT_FILE::Beside(bool exists) {
    if (InSystemDirectory(directory))
        return NoVerdict(EXIT_NOT_READ, "its directory " + directoryName + " is in /dev or /proc, where no file is "
                                        "made");
    if (exists) {
        earlier = openat(directory, leaf.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (earlier < 0) return Failure(STAGE_RESULT, errno);
        if (fstat(earlier, &earlierStatus) != 0 || !S_ISREG(earlierStatus.st_mode))
            return NoVerdict(EXIT_NOT_READ, MOVED);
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
    return MakeUnnamed(directory, STAGE_RESULT_DIRECTORY);
}

RUN_END RESULT_FILE::Through() {
    return MakeUnnamed(ScratchDirectory(), STAGE_TEMPORARY);
}

RUN_END RESULT_FILE::MakeUnnamed(int at, STAGE stage) {
    unnamed = UnnamedFile(at, &rowsPath);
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

// The rows' owner (-1: the program's) and permissions, less read for those the submission denies it.
void RESULT_FILE::Settle(mode_t mode, uid_t owner, gid_t group) {
    struct stat made {};
    if (fchown(unnamed, owner, group) != 0) static_cast<void>(fchown(unnamed, static_cast<uid_t>(-1), group) == 0);
    if (fstat(unnamed, &made) == 0 && !GroupMayRead(made.st_gid, submission)) mode &= ~S_IRGRP;
    if ((submission.st_mode & S_IROTH) == 0) mode &= ~S_IROTH;
    static_cast<void>(fchmod(unnamed, mode & 0777) == 0);
}

// The name is taken only while nothing has it: a result that appeared there during the run stays.
RUN_END RESULT_FILE::Link() {
    Settle(CreationMode(), static_cast<uid_t>(-1), static_cast<gid_t>(-1));
    if (linkat(AT_FDCWD, rowsPath.c_str(), directory, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) return {};
    return errno == EEXIST ? NoVerdict(EXIT_NOT_READ, "a file appeared at its name during the run, and is kept")
                           : Failure(STAGE_PLACING, errno);
}

RUN_END RESULT_FILE::Replace() {
    const std::string stem = leaf.substr(0, NAME_KEPT) + ".unfinished-";
    // The transient name lives only within this step, which no signal interrupts.
    RUN_SIGNALS_HELD signalsHeld;
    struct stat made {};
    std::string name;
    for (int tried = 0; fstat(unnamed, &made) == 0; ++tried) {
        if (tried == NAMES_TRIED) return NoVerdict(EXIT_NOT_READ, "no temporary name beside it is free");
        name = stem + RandomLetters();
        if (linkat(AT_FDCWD, rowsPath.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
        if (errno != EEXIST) return Failure(STAGE_PLACING, errno);
    }
    if (renameat2(directory, name.c_str(), directory, leaf.c_str(), RENAME_EXCHANGE) != 0) {
        // An earlier file that left the name during the run is as none: the rows take the free name.
        const RUN_END end = errno == ENOENT ? Link() : Failure(STAGE_EXCHANGE, errno);
        if (IsOwn(name, made)) unlinkat(directory, name.c_str(), 0);
        return end;
    }
    // Exchanged with whatever had the name: only the earlier file held is replaced, as a file rewritten in
    // place (its owner and group where they may read the submission, its permissions without the set-ID and
    // sticky bits); anything else gets the name back, and only the program's own file is removed.
    if (IsOwn(name, earlierStatus)) {
        Settle(earlierStatus.st_mode, UserMayRead(earlierStatus.st_uid, submission) ? earlierStatus.st_uid : -1,
               GroupMayRead(earlierStatus.st_gid, submission) ? earlierStatus.st_gid : -1);
        unlinkat(directory, name.c_str(), 0);
        return {};
    }
    if (renameat2(directory, name.c_str(), directory, leaf.c_str(), RENAME_EXCHANGE) != 0)
        return RUN_END{true, EXIT_NOT_READ, "its rows stand at " + directoryName + "/" + leaf + ", and the file that "
                       "took that name during the run, which could not be given it back, at " + directoryName + "/" +
                       name};
    if (IsOwn(name, made)) unlinkat(directory, name.c_str(), 0);
    return NoVerdict(EXIT_NOT_READ, "a file took its name during the run, and is kept");
}

// Whole rows only, in blocks that end where the CSV writer ends a row: a pipe takes a block of PIPE_BUF
// bytes whole. The run's signals are let through only between blocks and while a full destination is
// waited for, so that a signal ends the copy at a row's end, or says where it did not.
RUN_END RESULT_FILE::CopyRows() {
    std::vector<off_t> ends;  // of every row
    struct stat to {}, all {};
    if (!ReadResultRows(unnamed, [&](const RESULT_ROW& row) {
            ends.push_back(row.end);
            return true;
        }) || fstat(unnamed, &all) != 0)
        return Failure(STAGE_TEMPORARY, errno);
    if (ends.empty() || ends.back() < all.st_size) ends.push_back(all.st_size);
    const bool regular = fstat(destination, &to) == 0 && S_ISREG(to.st_mode);
    RUN_SIGNALS_HELD signals;
    RUN_END copied;
    struct pollfd ready {destination, POLLOUT, 0};
    for (size_t row = 0, next = 0; copied.verdict && row < ends.size(); row = next) {
        const off_t from = row == 0 ? 0 : ends[row - 1];
        for (next = row + 1; next < ends.size() && ends[next] - from <= (regular ? COPY_BLOCK : PIPE_BUF);) ++next;
        std::string bytes(static_cast<size_t>(ends[next - 1] - from), '\0');
        if (pread(unnamed, bytes.data(), bytes.size(), from) != static_cast<ssize_t>(bytes.size()))
            copied = Failure(STAGE_TEMPORARY, errno != 0 ? errno : EIO);
        for (size_t written = 0; copied.verdict && written < bytes.size();) {
            SetStopNote(": " + Reached(ends, from, written, path) + "; the rest were left out");
            signals.LetThrough();
            if (!regular) ppoll(&ready, 1, nullptr, signals.WaitMask());
            written += WriteAll(destination, bytes.data() + written, bytes.size() - written);
            if (written < bytes.size() && errno != EAGAIN) copied = CopyFailed(errno, ends, from, written, regular);
        }
    }
    SetStopNote("");
    // A write past the file-size limit raised SIGXFSZ, one to a pipe without a reader SIGPIPE, held meanwhile:
    // each is the copy's cause.
    RUN_SIGNALS_HELD::Discard(SIGXFSZ);
    RUN_SIGNALS_HELD::Discard(SIGPIPE);
    return copied;
}

// The cause of a copy that failed after `written` bytes of the block from `from`, with the rows that reached
// the destination. A part of a row is cut back only where the file ends where this write ended: what
// follows is another writer's.
RUN_END RESULT_FILE::CopyFailed(int error, const std::vector<off_t>& ends, off_t from, size_t written, bool regular) {
    RUN_END failed = Failure(STAGE_COPY, error);
    const off_t end = from + static_cast<off_t>(written);
    const auto whole = std::upper_bound(ends.begin(), ends.end(), end);
    const off_t part = end - (whole == ends.begin() ? 0 : *std::prev(whole));
    struct stat now {};
    const off_t at = regular && part > 0 ? lseek(destination, 0, SEEK_CUR) : -1;
    const bool endsHere = at >= part && fstat(destination, &now) == 0 && now.st_size == at;
    const bool cut = endsHere && ftruncate(destination, at - part) == 0;
    failed.cause += "; " + Reached(ends, from, cut ? written - static_cast<size_t>(part) : written, "it") +
                    (part == 0 || cut || !regular ? ""
                     : !endsHere ? ", which stays: the file goes on past it"
                                 : ", which could not be cut back (" + std::string(strerror(errno)) + ")") +
                    "; the rest were left out";
    return failed;
}
