// Telling a verdict on the file from a run that its environment ended.
#include "tools/validate_host/run_verdict.h"

#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/temporary_device.h"

namespace {

RUN_END EndedByTemporaryDevice(const std::string& tempDir) {
    RUN_END end;
    end.verdict = false;
    end.temporaryDevice = true;
    end.cause = FullTemporaryDevice(tempDir);
    return end;
}

RUN_END EndedBy(const std::string& cause) {
    RUN_END end;
    end.verdict = false;
    end.cause = cause;
    return end;
}

// A reading that broke off: a verdict when the file itself is not well formed at a place.
RUN_END BrokenOff(const std::string& submission, const std::string& tempDir, bool fullScratchDevice) {
    const XML_SCAN scan = ScanSubmission(submission);
    RUN_END end;
    if (scan.opened && scan.failed) {
        end.cause = scan.Place();
        return end;
    }
    if (fullScratchDevice) return EndedByTemporaryDevice(tempDir);
    return EndedBy(BreakOffReason(submission, tempDir));
}

}  // namespace

RUN_END WholeFileEnd(int32_t records, bool completed, const std::string& submission, const std::string& resultPath,
                     const std::string& rows, const std::string& tempDir, bool fullScratchDevice) {
    if (records == -2 || (records >= 0 && completed)) return RUN_END{};
    if (records >= 0) return BrokenOff(submission, "", fullScratchDevice);
    if (fullScratchDevice) return EndedByTemporaryDevice(tempDir);
    // The rows written before the result's device ran full are still there: the device is as full as it was.
    if (!resultPath.empty() && DeviceFull(rows.c_str()))
        return EndedBy("the result file " + resultPath + " could not be written: its device is full");
    const REFUSAL refusal = RefusalReason(submission, resultPath, tempDir);
    RUN_END end = EndedBy(refusal.reason);
    end.verdict = end.emptyAtTop = refusal.stoppedAtTop;
    return end;
}

RUN_END StepwiseRefused(const std::string& submission, const std::string& tempDir, bool fullScratchDevice) {
    if (fullScratchDevice) return EndedByTemporaryDevice(tempDir);
    return EndedBy(RefusalReason(submission, "", tempDir).reason);
}

RUN_END StepwiseEnd(bool completed, const std::string& submission, const std::string& tempDir, bool fullScratchDevice) {
    if (completed) return RUN_END{};
    return BrokenOff(submission, tempDir, fullScratchDevice);
}
