// The words of every cause, and the status each one gives.
#include "tools/validate_host/run_end.h"

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

const char* const CHANGED = "the file changed during the run";
const char* const LOCKED = "it is locked by another program";
const char* const NOT_REOPENED = "the library could not open the file again";

const char* FileSizeLimit() {
    // The words are made once, at the first call, and kept for the program's life, so the pointer
    // returned stays valid; an RLIMIT_FSIZE of 1048576 gives "the file-size limit (ulimit -f:
    // 1048576 bytes)", and no limit or a failed getrlimit gives "the file-size limit (ulimit -f)".
    static const std::string words = [] {
        struct rlimit limit {};
        const bool set = getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
        return "the file-size limit (ulimit -f" + (set ? ": " + std::to_string(limit.rlim_cur) + " bytes" : "") + ")";
    }();
    return words.c_str();
}

// The library holds the submission, the result file, its scratch files and the data files open at once.
constexpr rlim_t FILES_A_RUN_OPENS = 64;

std::string OpenFileLimit() {
    struct rlimit limit;
    // "" when the limit is 64 or more, or cannot be read; a limit of 20 gives "the process may
    // have only 20 files open at once (ulimit -n 20), ...".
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
    // The status starts at EXIT_UNUSABLE. The listed environment errors keep it, and EIO keeps it
    // with the plain strerror words; every other error becomes EXIT_NOT_READ.
    RUN_END failed = NoVerdict(EXIT_UNUSABLE, text);
    switch (error) {
        case EMFILE:
        // With a limit of 64 or more, OpenFileLimit is "", so the plain strerror words stay.
        case ENFILE: failed.cause = OpenFileLimit().empty() ? text : OpenFileLimit(); break;
        case ENOSPC:
        case EDQUOT: failed.cause = "its device is full"; break;
        case EFBIG: failed.cause = std::string("it reached ") + FileSizeLimit(); break;
        case ENOLCK: failed.cause = "its file system keeps no locks"; break;
        case EOPNOTSUPP: failed.cause = "its file system makes no file without a name (O_TMPFILE)"; break;
        case EIO: break;
        default: failed.status = EXIT_NOT_READ;
    }
    // At most one branch applies, tried in order. EINVAL at an exchange is always EXIT_UNUSABLE.
    // The copy, submission and directory branches reword only EXIT_NOT_READ failures, so ENOSPC
    // during a copy keeps "its device is full".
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
        failed.cause = "its directory " + subject + (error == ENOENT ? " does not exist" : " cannot be written: ") +
                       (error == ENOENT ? "" : text);
    else if (stage == STAGE_RESULT && (error == EAGAIN || error == ENXIO))
        failed.cause = error == EAGAIN ? "another process holds it" : "it is a FIFO that no process reads";
    else if (stage == STAGE_STANDARD_INPUT)
        failed.cause = "it cannot be copied into the temporary directory " + subject + ": " + failed.cause;
    // STAGE_RESULT_DIRECTORY with ENOENT and subject "out" ends as status 2 with "its directory
    // out does not exist"; with EACCES the words are "its directory out cannot be written: "
    // followed by strerror's words.
    return failed;
}
