// Telling a verdict on the file from a run that its environment, or a change of the file, ended.
#include "tools/validate_host/run_verdict.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/result_file.h"

namespace {

const char CHANGED[] = "the file changed during the run";
const char LOCKED[] = "it is locked by another program";

RUN_END Verdict(const std::string& cause, bool emptyAtTop = false) {
    return RUN_END{true, EXIT_NOT_READ, cause, emptyAtTop};
}

// Its size, its time of change, or the file its name leads to differ from what was opened: what the library
// read is not the file the name now holds.
bool Changed(const SUBMISSION& submission) {
    struct stat now {}, named {};
    if (fstat(submission.fd, &now) != 0 || now.st_size != submission.opened.st_size ||
        now.st_mtim.tv_sec != submission.opened.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != submission.opened.st_mtim.tv_nsec)
        return true;
    return submission.given != "-" && (stat(submission.given.c_str(), &named) != 0 || !SameFile(named, submission.opened));
}

// A writer's lock, of another process, keeps the library's reader out.
bool Locked(const SUBMISSION& submission) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return fcntl(submission.fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Missing or not well formed (-2): the library could not open what the program holds only when a writer locked it.
RUN_END SyntaxEnd(const SUBMISSION& submission) {
    return Locked(submission) ? NoVerdict(EXIT_NOT_READ, LOCKED) : Verdict("");
}

// A scratch file, or the result file, that could not be written: the program cannot tell a full device
// from another failure once the library has deleted its scratch files.
std::string FailedWrite(const std::string& tempDir, bool result) {
    return std::string(result ? "the result file or " : "") + "a scratch file in the temporary directory " +
           tempDir + " could not be written (a full device or an I/O error)";
}

// The program's descriptors are too few for the library, or a write failed: the environment's.
RUN_END EnvironmentEnded(const std::string& otherwise) {
    const std::string limit = OpenFileLimit();
    return NoVerdict(EXIT_UNUSABLE, limit.empty() ? otherwise : limit);
}

// Refused before any record (-1), for the reasons the library meets in this order.
RUN_END Refused(const SUBMISSION& submission, const std::string& tempDir, bool result) {
    if (submission.opened.st_size >= SUBMISSION_SIZE_LIMIT)
        return NoVerdict(EXIT_NOT_READ, "the file is 2 GB or more (" + std::to_string(submission.opened.st_size) +
                                            " bytes): the library reads files below " +
                                            std::to_string(SUBMISSION_SIZE_LIMIT) + " bytes");
    if (Locked(submission)) return NoVerdict(EXIT_NOT_READ, LOCKED);
    const XML_SCAN scan = ScanSubmission(submission.path, SCAN_TOP);
    if (!scan.topElement.empty() && scan.topElement != SUBMISSION_ROOT_ELEMENT)
        return Verdict("its top element is \"" + scan.topElement + "\", not \"" + SUBMISSION_ROOT_ELEMENT + "\"", true);
    if (scan.failed && scan.topElement.empty()) return Verdict(scan.Reason(), true);
    return EnvironmentEnded(FailedWrite(tempDir, result));
}

// A reading that broke off: a verdict when the file itself is not well formed at a place. tempDir: "" for a
// whole-file call, whose scratch files that fail make it answer -1, not a count.
RUN_END BrokenOff(const SUBMISSION& submission, const std::string& tempDir) {
    const XML_SCAN scan = ScanSubmission(submission.path);
    if (scan.failed) return Verdict(scan.Place());
    const std::string readError =
        "a read error (the file was not well formed where the library read it, or it changed while it was read)";
    if (!OpenFileLimit().empty() || !tempDir.empty()) return EnvironmentEnded(readError + ", or " + FailedWrite(tempDir, false));
    return NoVerdict(EXIT_NOT_READ, readError);
}

}  // namespace

RUN_END NoVerdict(int status, const std::string& cause) {
    return RUN_END{false, status, cause, false};
}

RUN_END Failure(STAGE stage, int error, const std::string& subject) {
    const std::string text = strerror(error);
    RUN_END failed = NoVerdict(EXIT_UNUSABLE, text);
    switch (error) {
        case EMFILE:
        case ENFILE: failed.cause = OpenFileLimit().empty() ? text : OpenFileLimit(); break;
        case ENOSPC:
        case EDQUOT: failed.cause = "its device is full"; break;
        case EFBIG: failed.cause = "it reached the file-size limit (ulimit -f)"; break;
        case ENOLCK: failed.cause = "its file system keeps no locks"; break;
        case EOPNOTSUPP: failed.cause = "its file system makes no file without a name (O_TMPFILE)"; break;
        case EIO: break;
        default: failed.status = EXIT_NOT_READ;
    }
    if (stage == STAGE_PLACING && error == EINVAL)
        failed = NoVerdict(EXIT_UNUSABLE, "its file system cannot exchange two files (RENAME_EXCHANGE)");
    else if (stage == STAGE_SUBMISSION && failed.status == EXIT_NOT_READ)
        failed.cause = error == ENOENT   ? "it does not exist"
                       : error == EISDIR ? "it is a directory"
                       : error == EAGAIN ? LOCKED
                                         : "it cannot be opened: " + text;
    else if (stage == STAGE_RESULT_DIRECTORY && failed.status == EXIT_NOT_READ)
        failed.cause = "its directory " + subject + (error == ENOENT ? " does not exist" : " cannot be written: " + text);
    else if (stage == STAGE_RESULT && (error == EAGAIN || error == ENXIO))
        failed.cause = error == EAGAIN ? "another process holds it" : "it is a FIFO that no process reads";
    else if (stage == STAGE_STANDARD_INPUT)
        failed.cause = "it cannot be copied into the temporary directory " + subject + ": " + failed.cause;
    return failed;
}

SUBMISSION::~SUBMISSION() {
    if (fd >= 0) close(fd);
}

RUN_END OpenSubmission(const std::string& given, const std::string& scratchDirectory, SUBMISSION* submission) {
    submission->given = given;
    if (given == "-") {
        // Named as the temporary directory the scratch directory is made in.
        const std::string temporary = scratchDirectory.substr(0, scratchDirectory.rfind('/'));
        submission->fd = UnnamedFile(AT_FDCWD, scratchDirectory, &submission->path);
        char block[1 << 16];
        for (ssize_t n = 1; submission->fd >= 0 && n != 0;) {
            n = read(STDIN_FILENO, block, sizeof block);
            if ((n < 0 && errno != EINTR) || (n > 0 && WriteAll(submission->fd, block, static_cast<size_t>(n)) != static_cast<size_t>(n)))
                return Failure(STAGE_STANDARD_INPUT, errno, temporary);
        }
        if (submission->fd < 0) return Failure(STAGE_STANDARD_INPUT, errno, temporary);
    } else {
        submission->fd = open(given.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (submission->fd < 0) return Failure(STAGE_SUBMISSION, errno);
        submission->path = "/proc/self/fd/" + std::to_string(submission->fd);
    }
    if (fstat(submission->fd, &submission->opened) != 0 ||
        fstat(given == "-" ? STDIN_FILENO : submission->fd, &submission->origin) != 0)
        return Failure(STAGE_SUBMISSION, errno);
    if (S_ISDIR(submission->opened.st_mode)) return Failure(STAGE_SUBMISSION, EISDIR);
    if (!S_ISREG(submission->opened.st_mode)) return NoVerdict(EXIT_NOT_READ, "it is not a regular file");
    return Locked(*submission) ? NoVerdict(EXIT_NOT_READ, LOCKED) : RUN_END{};
}

RUN_END WholeFileEnd(int32_t records, bool completed, const SUBMISSION& submission, const std::string& tempDir) {
    if (Changed(submission)) return NoVerdict(EXIT_NOT_READ, CHANGED);
    if (records == -2) return SyntaxEnd(submission);
    if (records >= 0) return completed ? RUN_END{} : BrokenOff(submission, "");
    return Refused(submission, tempDir, true);
}

RUN_END StepwiseEnd(int16_t answer, bool started, const SUBMISSION& submission, const std::string& tempDir) {
    if (Changed(submission)) return NoVerdict(EXIT_NOT_READ, CHANGED);
    if (!started) return answer == -2 ? SyntaxEnd(submission) : Refused(submission, tempDir, false);
    return answer == -2 ? RUN_END{} : BrokenOff(submission, tempDir);
}
