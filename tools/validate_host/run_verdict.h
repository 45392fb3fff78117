// Whether the library's validation of a file reached a verdict on the file, and if not, what ended it. A
// result is put in place only after a verdict: the file was read to its end, or the file itself stopped the
// reading (not well formed at a place, or a top element that is not the submission's). A file that cannot
// be opened, is refused, or whose run its environment ended (a full device, too few open files, a scratch
// file that failed) gets no verdict: an earlier result file stays as it was, and the cause is named. It
// never calls the library.
#pragma once

#include <cstdint>
#include <string>

// Exit statuses of the example host, one meaning each; with several files the most serious one counts.
enum EXIT_STATUS : int {
    EXIT_CLEAN = 0,      // every file read to its end, no message at level 1
    EXIT_LEVEL_ONE = 1,  // some message at level 1
    EXIT_NOT_READ = 2,   // a file missing, not well formed, refused or not read to its end, or its result not
                         // put in place
    EXIT_UNUSABLE = 3,   // the environment could not be used: the command line, the library, the data set,
                         // a directory, a device, descriptors, locks, the report
};

struct RUN_END {
    bool verdict = true;      // the file's result stands: it is put in place
    int status = EXIT_CLEAN;  // of a file not read to its end; EXIT_CLEAN when it was
    std::string cause;        // why it was not read to its end, or not validated; "" when read
    bool emptyAtTop = false;  // refused at its top element: the result is empty
};

// A run without a verdict, for the cause; status: EXIT_NOT_READ or EXIT_UNUSABLE.
RUN_END NoVerdict(int status, const std::string& cause);

// Before a run: a submission that the library could not open is no verdict (RUN_END{} when it can be).
RUN_END Unopened(const std::string& submission);

// The end of a whole-file call that answered records (a count, -1 or -2) and completed; tempDir: the
// temporary directory of the run's scratch files.
RUN_END WholeFileEnd(int32_t records, bool completed, const std::string& submission, const std::string& tempDir);

// The end of a stepwise run: answer is the start's when it was not 0, else the last step's (-2 the end of the
// records).
RUN_END StepwiseEnd(int16_t answer, bool started, const std::string& submission, const std::string& tempDir);
