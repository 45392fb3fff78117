// Whether the library's validation of a file reached a verdict on the file, and if not, what ended it. A
// result is put in place only after a verdict: the file was read to its end, or the file itself stopped the
// reading (not well formed at a place, or a top element that is not the submission's). A run that its
// environment ended (a full temporary device, a full device of the result file, too few open files, a lock
// that cannot be had, a scratch file that failed) is no verdict: its rows are the first rows of a result
// that was never made, an earlier result file stays as it was, and the cause is named. It never calls the
// library.
#pragma once

#include <cstdint>
#include <string>

struct RUN_END {
    bool verdict = true;           // the file's result stands: it is put in place
    bool temporaryDevice = false;  // ended by the device of the temporary directory running full
    std::string cause;             // why the file was not read to its end, or not validated; "" when read
    bool emptyAtTop = false;       // refused at its top element: the result is empty
};

// The end of a whole-file call that answered records (a count, -1 or -2) and completed. rows: the temporary
// file the library wrote; resultPath: the result file it is renamed to, "" when its rows are copied
// (result_file.h); tempDir: the temporary directory; fullScratchDevice: whether the library deleted a
// scratch file while their device was full (temporary_device.h).
RUN_END WholeFileEnd(int32_t records, bool completed, const std::string& submission, const std::string& resultPath,
                     const std::string& rows, const std::string& tempDir, bool fullScratchDevice);

// The end of a stepwise run refused at its start (-1), or read up to completed.
RUN_END StepwiseRefused(const std::string& submission, const std::string& tempDir, bool fullScratchDevice);
RUN_END StepwiseEnd(bool completed, const std::string& submission, const std::string& tempDir, bool fullScratchDevice);
