// A submission as the example host validates it: opened once, and read by the library and by every check
// through that open file, never by its name again; and whether it is still the file that was opened. It
// never calls the library.
#pragma once

#include <sys/stat.h>

#include <string>

#include "tools/validate_host/run_end.h"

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

// Its size, its time of change, or the file its name leads to differ from what was opened: what the library
// read is not the file the name now holds.
bool Changed(const SUBMISSION& submission);
// A writer's lock, of another process, keeps the library's reader out.
bool Locked(const SUBMISSION& submission);
