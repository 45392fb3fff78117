// How a file's run ends for the example host, and each cause in the words of one place: the exit statuses,
// whether the run reached a verdict on the file (the only end after which a result is put in place), and
// the one map from a failed system call to a status and words. It never calls the library.
#pragma once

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
RUN_END NoVerdict(int status, const std::string& cause);

// Where a system call failed: with the error it decides the words and the status.
enum STAGE {
    STAGE_SUBMISSION,        // opening the submission
    STAGE_STANDARD_INPUT,    // copying standard input into the scratch directory (subject: the directory)
    STAGE_TEMPORARY,         // the scratch directory and the rows of a result that is copied there
    STAGE_RESULT,            // the result file, before the run
    STAGE_RESULT_DIRECTORY,  // the directory of the result file (subject: its name)
    STAGE_PLACING,           // giving the rows their name after the run
    STAGE_EXCHANGE,          // exchanging the rows for an earlier result
    STAGE_COPY,              // copying the rows to where a descriptor, a FIFO or a device takes them
};
// The environment's failures are EXIT_UNUSABLE, the rest EXIT_NOT_READ. EAGAIN: a lock another process holds.
RUN_END Failure(STAGE stage, int error, const std::string& subject = "");

// That the process may open too few files at once for the library (and how to mend it), or "".
std::string OpenFileLimit();

extern const char* const CHANGED;       // a submission that changed during the run
extern const char* const LOCKED;        // a submission that a writer locks
extern const char* const NOT_REOPENED;  // a submission the library could not open again through its descriptor
// "the file-size limit (ulimit -f: N bytes)": made at its first call, then safe in a signal handler.
const char* FileSizeLimit();
