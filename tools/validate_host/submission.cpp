// Opening a submission once, and telling whether it is still the file that was opened.
#include "tools/validate_host/submission.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tools/validate_host/descriptors.h"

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

bool Changed(const SUBMISSION& submission) {
    struct stat now {}, named {};
    if (fstat(submission.fd, &now) != 0 || now.st_size != submission.opened.st_size ||
        now.st_mtim.tv_sec != submission.opened.st_mtim.tv_sec ||
        now.st_mtim.tv_nsec != submission.opened.st_mtim.tv_nsec)
        return true;
    return submission.given != "-" && (stat(submission.given.c_str(), &named) != 0 || !SameFile(named, submission.opened));
}

bool Locked(const SUBMISSION& submission) {
    return Lock(submission.fd, F_RDLCK, true) == EAGAIN;
}
