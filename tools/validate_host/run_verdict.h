// Whether a file's validation reached a verdict, the only end after which a result is put in place: read to
// its end, or stopped by the file itself. A file that is refused, changed during the run, or whose run its
// environment ended gets none: an earlier result stays, and the cause is named. It never calls the library.
#pragma once

#include <cstdint>
#include <string>

#include "tools/validate_host/run_end.h"
#include "tools/validate_host/submission.h"

// The end of a whole-file call that answered records (a count, -1 or -2) and completed; unopened: the texts
// of its syntax check say that the library could not open the file; tempDir: the temporary directory of the
// run's scratch files; rowsIn: the result's directory where the library writes the rows there ("" when they
// are in the scratch directory).
RUN_END WholeFileEnd(int32_t records, bool completed, bool unopened, const SUBMISSION& submission,
                     const std::string& tempDir, const std::string& rowsIn);

// The end of a stepwise run: answer is the start's when it was not 0, else the last step's (-2 the end of the
// records).
RUN_END StepwiseEnd(int16_t answer, bool started, const SUBMISSION& submission, const std::string& tempDir);
