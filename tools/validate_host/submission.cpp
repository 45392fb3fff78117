// Opening a submission once, and telling whether it is still the file that was opened.
#include "tools/validate_host/submission.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>

#include "tools/validate_host/descriptors.h"
#include "tools/validate_host/run_files.h"

namespace {

// What a change of the file changes: the time of change moves with every write, chmod and chown, never back.
auto Stamp(const struct stat& file) {
    // Changed compares the whole tuple, so a difference in any one of size, mode, owner, group,
    // modification time or change time counts as a change.
    return std::make_tuple(file.st_size, file.st_mode, file.st_uid, file.st_gid, file.st_mtim.tv_sec,
                           file.st_mtim.tv_nsec, file.st_ctim.tv_sec, file.st_ctim.tv_nsec);
}

// Standard input copied into the scratch directory, waited for where it is set not to block: 0, or the error.
int CopyStandardInput(SUBMISSION* submission) {
    submission->fd = UnnamedFile(ScratchDirectory(), &submission->path);
    char block[1 << 16];
    // n starts at 1 only to enter the loop; a read of 0 bytes, the end of input, ends it, while
    // EINTR leaves n at -1 and reads again.
    for (ssize_t n = 1; submission->fd >= 0 && n != 0;) {
        struct pollfd ready {STDIN_FILENO, POLLIN, 0};
        n = read(STDIN_FILENO, block, sizeof block);
        // Standard input set non-blocking answers EAGAIN when empty: poll sleeps until data or end
        // of input arrives, then the read is retried.
        if (n < 0 && errno == EAGAIN) poll(&ready, 1, -1);
        else if (n < 0 && errno != EINTR) return errno;
        else if (n > 0 && WriteAll(submission->fd, block, static_cast<size_t>(n)) < static_cast<size_t>(n))
            return errno;
    }
    return submission->fd < 0 ? errno : 0;
}

}  // namespace

SUBMISSION::~SUBMISSION() {
    // Either may be -1 (standard input has no directory, or opening stopped early) and is then
    // skipped.
    for (const int held : {fd, directory})
        if (held >= 0) close(held);
}

RUN_END OpenSubmission(const std::string& given, const std::string& temporary, SUBMISSION* submission) {
    submission->given = given;
    if (given == "-") {
        const int error = CopyStandardInput(submission);
        if (error != 0) return Failure(STAGE_STANDARD_INPUT, error, temporary);
    } else {
        std::string directory;
        SplitPath(given, &directory, &submission->leaf);
        // The directory is held so that Changed can later check that the leaf name there still
        // leads to the opened file.
        submission->directory = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (submission->directory < 0) return Failure(STAGE_SUBMISSION, errno);
        // O_NONBLOCK keeps opening a FIFO from waiting for a writer; O_NOCTTY keeps a terminal
        // from becoming the controlling one.
        submission->fd = openat(submission->directory, submission->leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY |
                                O_CLOEXEC);
        if (submission->fd < 0) return Failure(STAGE_SUBMISSION, errno);
        submission->path = HeldPath(submission->fd);
    }
    // For a named file origin is the same file as opened; for "-" it is standard input itself, not
    // the copy.
    if (fstat(submission->fd, &submission->opened) != 0 ||
        fstat(given == "-" ? STDIN_FILENO : submission->fd, &submission->origin) != 0)
        return Failure(STAGE_SUBMISSION, errno);
    // A directory is a failure to open, with EISDIR; any other non-regular file is a no-verdict
    // end.
    if (S_ISDIR(submission->opened.st_mode)) return Failure(STAGE_SUBMISSION, EISDIR);
    if (!S_ISREG(submission->opened.st_mode)) return NoVerdict(EXIT_NOT_READ, "it is not a regular file");
    return Locked(*submission) ? NoVerdict(EXIT_NOT_READ, LOCKED) : RUN_END{};
}

bool Changed(const SUBMISSION& submission) {
    struct stat now {}, named {};
    if (fstat(submission.fd, &now) != 0 || Stamp(now) != Stamp(submission.opened)) return true;
    // Only a named file is checked by name; the copy of standard input has directory -1, so its
    // stamp alone decides.
    return submission.directory >= 0 && (fstatat(submission.directory, submission.leaf.c_str(), &named, 0) != 0 ||
                                         !SameFile(named, submission.opened));
}

bool Locked(const SUBMISSION& submission) {
    return Lock(submission.fd, F_RDLCK, true) == EAGAIN;
}

int Reopened(const SUBMISSION& submission) {
    const int fd = open(submission.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

std::string DefaultResult(const std::string& given, int directory, int* at) {
    std::string place, leaf;
    SplitPath(given, &place, &leaf);
    *at = AT_FDCWD;
    if (given == "-" || (directory >= 0 && InSystemDirectory(directory))) return "stdin.csv";
    *at = directory;
    const size_t dot = leaf.rfind('.');
    std::string result = (dot != std::string::npos && dot > 0 ? leaf.substr(0, dot) : leaf) + ".csv";
    if (result == leaf) result = leaf + ".csv";
    return given.substr(0, given.size() - leaf.size()) + result;
}
