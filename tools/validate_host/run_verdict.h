// Whether a file's validation reached a verdict, the only end after which a result is put in place: read to
// its end, or stopped by the file itself. A file that cannot be opened, is refused, changed during the run,
// or whose run its environment ended gets none: an earlier result stays, and the cause is named. The
// submission is opened once, and the library and every check read that open file. It never calls the library.
#pragma once

#include <sys/stat.h>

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

// Where a system call failed: with the error it decides the words and the status.
enum STAGE {
    STAGE_SUBMISSION,        // opening the submission
    STAGE_STANDARD_INPUT,    // copying standard input into the scratch directory (subject: the directory)
    STAGE_TEMPORARY,         // the rows of a result that is copied, in the scratch directory
    STAGE_RESULT,            // the result file, before the run
    STAGE_RESULT_DIRECTORY,  // the directory of the result file (subject: its name)
    STAGE_PLACING,           // putting the rows in place after the run
};
// The one map from a failed call to a status and words: the environment's failures are EXIT_UNUSABLE, the
// rest EXIT_NOT_READ. EAGAIN stands for a lock that another process holds.
RUN_END Failure(STAGE stage, int error, const std::string& subject = "");

// A submission as the program validates it: opened once, and read by the library and by every check
// through that open file (path), never by its name again.
struct SUBMISSION {
    std::string given;    // as given on the command line ("-": standard input)
    std::string name;     // as the report, and the texts of the result file, name it
    int fd = -1;          // the open file: the submission's, or the copy of standard input
    std::string path;     // /proc/self/fd/N: the open file, as the library and the checks open it
    struct stat opened{};  // what it was when opened
    struct stat origin{};  // the file it comes from, never a destination of rows: for "-" standard input's

    SUBMISSION() = default;
    ~SUBMISSION();
    SUBMISSION(const SUBMISSION&) = delete;
    SUBMISSION& operator=(const SUBMISSION&) = delete;
};

// Opens the submission given, or for "-" copies standard input into the scratch directory: RUN_END{} when
// the library can read it, else why not.
RUN_END OpenSubmission(const std::string& given, const std::string& scratchDirectory, SUBMISSION* submission);

// The end of a whole-file call that answered records (a count, -1 or -2) and completed; tempDir: the
// temporary directory of the run's scratch files.
RUN_END WholeFileEnd(int32_t records, bool completed, const SUBMISSION& submission, const std::string& tempDir);

// The end of a stepwise run: answer is the start's when it was not 0, else the last step's (-2 the end of the
// records).
RUN_END StepwiseEnd(int16_t answer, bool started, const SUBMISSION& submission, const std::string& tempDir);
