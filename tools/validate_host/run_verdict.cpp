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

// The library could not open the file it holds again (a writer's lock keeps it out; its permissions, which
// the kernel checks anew, no longer let it; unopened: its syntax check says it could not): no verdict.
RUN_END Unopened(const SUBMISSION& submission, bool unopened) {
    if (Locked(submission)) return NoVerdict(EXIT_NOT_READ, LOCKED);
    const int error = Reopened(submission);
    if (error == 0 && !unopened) return {};
    return NoVerdict(EXIT_NOT_READ, NOT_REOPENED + (error != 0 ? std::string(": ") + strerror(error) : ""));
}

// Missing or not well formed (-2): a verdict, unless the library could not open the file again.
RUN_END SyntaxEnd(const SUBMISSION& submission, bool unopened) {
    const RUN_END end = Unopened(submission, unopened);
    return end.verdict ? Verdict("") : end;
}

// A scratch file, or the result file, that could not be written: the program cannot tell a full device
// from another failure once the library has deleted its scratch files. rowsIn: the result's directory,
// where the library writes its rows ("" for the scratch directory).
std::string FailedWrite(const std::string& tempDir, bool result, const std::string& rowsIn = "") {
    return std::string(!result ? "" : rowsIn.empty() ? "the result file or " : "the result file in the directory " + rowsIn + " or ") +
           "a scratch file in the temporary directory " + tempDir + " could not be written (a full device or an I/O "
           "error)";
}

// The program's descriptors are too few for the library, or a write failed: the environment's.
RUN_END EnvironmentEnded(const std::string& otherwise) {
    const std::string limit = OpenFileLimit();
    return NoVerdict(EXIT_UNUSABLE, limit.empty() ? otherwise : limit);
}

// Refused before any record (-1), for the reasons the library meets in this order.
RUN_END Refused(const SUBMISSION& submission, const std::string& tempDir, bool result, const std::string& rowsIn) {
    if (submission.opened.st_size >= SUBMISSION_SIZE_LIMIT)
        return NoVerdict(EXIT_NOT_READ, "the file is 2 GB or more (" + std::to_string(submission.opened.st_size) +
                                            " bytes): the library reads files below " +
                                            std::to_string(SUBMISSION_SIZE_LIMIT) + " bytes");
    const RUN_END unopened = Unopened(submission, false);
    if (!unopened.verdict) return unopened;
    const XML_SCAN scan = ScanSubmission(submission.path, SCAN_TOP);
    if (!scan.topElement.empty() && scan.topElement != SUBMISSION_ROOT_ELEMENT)
        return Verdict("its top element is \"" + scan.topElement + "\", not \"" + SUBMISSION_ROOT_ELEMENT + "\"", true);
    if (scan.failed && scan.topElement.empty()) return Verdict(scan.Reason(), true);
    return EnvironmentEnded(FailedWrite(tempDir, result, rowsIn));
}

// A reading that broke off: a verdict when the file itself is not well formed at a place. tempDir: "" for a
// whole-file call, whose scratch files that fail make it answer -1, not a count.
RUN_END BrokenOff(const SUBMISSION& submission, const std::string& tempDir) {
    const XML_SCAN scan = ScanSubmission(submission.path);
    if (scan.failed) return Verdict(scan.Place());
    const std::string readError =
        "a read error (the file was not well formed where the library read it, or it changed while it was read)";
    if (!OpenFileLimit().empty() || !tempDir.empty())
        return EnvironmentEnded(readError + ", or " + FailedWrite(tempDir, false));
    return NoVerdict(EXIT_NOT_READ, readError);
}

}  // namespace

RUN_END WholeFileEnd(int32_t records, bool completed, bool unopened, const SUBMISSION& submission,
                     const std::string& tempDir, const std::string& rowsIn) {
    if (Changed(submission)) return NoVerdict(EXIT_NOT_READ, CHANGED);
    if (records == -2) return SyntaxEnd(submission, unopened);
    if (records >= 0) return completed ? RUN_END{} : BrokenOff(submission, "");
    return Refused(submission, tempDir, true, rowsIn);
}

RUN_END StepwiseEnd(int16_t answer, bool started, const SUBMISSION& submission, const std::string& tempDir) {
    if (Changed(submission)) return NoVerdict(EXIT_NOT_READ, CHANGED);
    if (!started) return answer == -2 ? SyntaxEnd(submission, false) : Refused(submission, tempDir, false, "");
    return answer == -2 ? RUN_END{} : BrokenOff(submission, tempDir);
}
