// Telling a verdict on the file from a run that its environment ended.
#include "tools/validate_host/run_verdict.h"

#include <sys/stat.h>

#include "tools/validate_host/file_diagnosis.h"

namespace {

RUN_END Verdict(const std::string& cause, bool emptyAtTop = false) {
    return RUN_END{true, EXIT_NOT_READ, cause, emptyAtTop};
}

// Missing or not well formed (-2): a file that cannot be opened is no verdict.
RUN_END NotWellFormed(const std::string& submission) {
    const RUN_END unopened = Unopened(submission);
    return unopened.verdict ? Verdict("") : unopened;
}

// A scratch file, or the result file, that could not be written: the program cannot tell a full device
// from another failure once the library has deleted its scratch files.
std::string FailedWrite(const std::string& tempDir, bool result) {
    return std::string(result ? "the result file or " : "") + "a scratch file in the temporary directory " +
           tempDir + " could not be written (a full device or an I/O error)";
}

// Refused before any record (-1), for the reasons the library meets in this order.
RUN_END Refused(const std::string& submission, const std::string& tempDir, bool result) {
    struct stat file {};
    if (stat(submission.c_str(), &file) == 0 && file.st_size >= SUBMISSION_SIZE_LIMIT)
        return NoVerdict(EXIT_NOT_READ, "the file is 2 GB or more (" + std::to_string(file.st_size) +
                                            " bytes): the library reads files below " +
                                            std::to_string(SUBMISSION_SIZE_LIMIT) + " bytes");
    const XML_SCAN scan = ScanSubmission(submission, SCAN_TOP);
    if (!scan.topElement.empty() && scan.topElement != SUBMISSION_ROOT_ELEMENT)
        return Verdict("its top element is \"" + scan.topElement + "\", not \"" + SUBMISSION_ROOT_ELEMENT + "\"", true);
    if (scan.failed && scan.topElement.empty()) return Verdict(scan.Reason(), true);
    const std::string limit = OpenFileLimit();
    return NoVerdict(EXIT_UNUSABLE, !limit.empty() ? limit : FailedWrite(tempDir, result));
}

// A reading that broke off: a verdict when the file itself is not well formed at a place. tempDir: "" for a
// whole-file call, whose scratch files that fail make it answer -1, not a count.
RUN_END BrokenOff(const std::string& submission, const std::string& tempDir) {
    const XML_SCAN scan = ScanSubmission(submission);
    if (scan.failed) return Verdict(scan.Place());
    const std::string limit = OpenFileLimit();
    if (!limit.empty()) return NoVerdict(EXIT_UNUSABLE, limit);
    const std::string readError =
        "a read error (the file was not well formed where the library read it, or it changed while it was read)";
    if (tempDir.empty()) return NoVerdict(EXIT_NOT_READ, readError);
    return NoVerdict(EXIT_UNUSABLE, readError + ", or " + FailedWrite(tempDir, false));
}

}  // namespace

RUN_END NoVerdict(int status, const std::string& cause) {
    return RUN_END{false, status, cause, false};
}

RUN_END Unopened(const std::string& submission) {
    const std::string problem = SubmissionProblem(submission);
    if (problem.empty()) return RUN_END{};
    return NoVerdict(problem == OpenFileLimit() ? EXIT_UNUSABLE : EXIT_NOT_READ, problem);
}

RUN_END WholeFileEnd(int32_t records, bool completed, const std::string& submission, const std::string& tempDir) {
    if (records == -2) return NotWellFormed(submission);
    if (records >= 0) return completed ? RUN_END{} : BrokenOff(submission, "");
    return Refused(submission, tempDir, true);
}

RUN_END StepwiseEnd(int16_t answer, bool started, const std::string& submission, const std::string& tempDir) {
    if (!started) return answer == -2 ? NotWellFormed(submission) : Refused(submission, tempDir, false);
    return answer == -2 ? RUN_END{} : BrokenOff(submission, tempDir);
}
