// A submission as the example host validates it: opened once, from a directory opened once, and read by the
// library and by every check through that open file, never by its name again; whether it is still the file
// that was opened; and where its default result goes. It never calls the library.
#pragma once

#include <sys/stat.h>

#include <string>

#include "tools/validate_host/run_end.h"

struct SUBMISSION {
    std::string given;     // as given on the command line ("-": standard input)
    std::string name;      // as the report, and the texts of the result file, name it
    int directory = -1;    // the directory it was opened from, held; -1 for standard input
    std::string leaf;      // its name there
    int fd = -1;           // the open file: the submission's, or the copy of standard input
    std::string path;      // /proc/self/fd/N: the open file, as the library and the checks open it
    struct stat opened{};  // what it was when opened
    struct stat origin{};  // the file it comes from, never a destination of rows: for "-" standard input's

    SUBMISSION() = default;
    ~SUBMISSION();
    SUBMISSION(const SUBMISSION&) = delete;
    SUBMISSION& operator=(const SUBMISSION&) = delete;
};

// Opens the submission, or for "-" copies standard input into the scratch directory (in `temporary`, as the
// report names it): RUN_END{} when the library can read it, else why not.
RUN_END OpenSubmission(const std::string& given, const std::string& temporary, SUBMISSION* submission);

// Whether what the library read may differ from what was opened: its contents, size, permissions or owner
// changed (its time of change, which nobody can set back, tells), or its name leads elsewhere now.
bool Changed(const SUBMISSION& submission);
// A writer's lock, of another process, keeps the library's reader out.
bool Locked(const SUBMISSION& submission);
// Whether the open file can be opened again through its path, as the library opens it: 0, or the error.
int Reopened(const SUBMISSION& submission);

// The default result of a submission as the report names it: the name with the extension .csv, beside it;
// stdin.csv in the current directory for standard input and a name in /dev or /proc, where no file of a run
// is made. *at: the directory to make it in, held (AT_FDCWD: the current one).
std::string DefaultResult(const std::string& given, int directory, int* at);
