// The words of every cause, and the status each one gives.
#include "tools/validate_host/run_end.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const CHANGED = "the file changed during the run";
const char* const LOCKED = "it is locked by another program";
const char* const NOT_REOPENED = "the library could not open the file again";

const char* FileSizeLimit() {
    static char words[64];
    struct rlimit limit;
    if (words[0] != '\0') return words;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        snprintf(words, sizeof words, "the file-size limit (ulimit -f: %llu bytes)",
                 static_cast<unsigned long long>(limit.rlim_cur));
    else
        snprintf(words, sizeof words, "the file-size limit (ulimit -f)");
    return words;
}

// The library opens the submission, the result file, its scratch files and the data files at once; a
// process that may open fewer files than this may fail in any of them.
constexpr rlim_t FILES_A_RUN_OPENS = 64;

std::string OpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= FILES_A_RUN_OPENS) return "";
    const std::string count = std::to_string(static_cast<unsigned long long>(limit.rlim_cur));
    return "the process may have only " + count + " files open at once (ulimit -n " + count +
           "), too few for the library: raise the limit";
}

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
        case EFBIG: failed.cause = std::string("it reached ") + FileSizeLimit(); break;
        case ENOLCK: failed.cause = "its file system keeps no locks"; break;
        case EOPNOTSUPP: failed.cause = "its file system makes no file without a name (O_TMPFILE)"; break;
        case EIO: break;
        default: failed.status = EXIT_NOT_READ;
    }
    if (stage == STAGE_EXCHANGE && error == EINVAL)
        failed = NoVerdict(EXIT_UNUSABLE, "its file system cannot exchange two files (RENAME_EXCHANGE)");
    else if (stage == STAGE_COPY && failed.status == EXIT_NOT_READ)
        failed.cause = error == EPIPE ? "its reader closed it" : "it cannot be written: " + text;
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
