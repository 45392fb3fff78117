// Telling a verdict on the file from a run that its environment, or a change of the file, ended.
#include "tools/validate_host/run_verdict.h"


#include <cerrno>
#include <cstring>

#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/submission.h"

namespace {

RUN_END Verdict(const std::string& cause, bool emptyAtTop = false) {
    return RUN_END{true, EXIT_NOT_READ, cause, emptyAtTop};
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
