// A result file of the example host. The library always writes a regular temporary file, which the host
// counts before anything is put in place; the result reaches its name only when the file's validation
// reached a verdict (the run's verdict, run_verdict.h), so that a run that ends before (a signal, the
// library ending the process), a file that the library refuses, and a run that its environment ends leave
// the earlier result file at that name as it was.
// - A regular file at the name (or none yet): the temporary file is made beside it, created exclusively
//   under a name nobody can predict, with the mode a new file gets there (an earlier result file's mode when
//   one stands at the name), and renamed into place. While it is written the run holds the lock on the
//   result's name (result_lock.h): a second run with the same result name is refused. A symbolic link at
//   the name leads to the result file, as it did when the library wrote through it.
// - A descriptor, a FIFO or a character device at the name (result_target.h): the temporary file is made in
//   the run's scratch directory and its rows are copied there; a FIFO that no process reads is refused at
//   once, before the file is validated.
// The run's end removes the temporary file, never the result file (run_files.h). It never calls the library.
#pragma once

#include <functional>
#include <string>

#include "tools/validate_host/result_lock.h"
#include "tools/validate_host/result_target.h"

// The name that path leads to through the symbolic links at its last component, also when the file there
// does not exist yet; path itself when no link stands there (or the links go round in a loop). With stopAt,
// the first name on the way for which it holds.
std::string LinkTarget(const std::string& path, const std::function<bool(const std::string&)>& stopAt = nullptr);

class RESULT_FILE {
public:
    // path: the result file as given; rows: the descriptor it names (TakeRowsDescriptor).
    RESULT_FILE(const std::string& path, const ROWS_DESCRIPTOR& rows);
    // A temporary file that was not put in place is removed.
    ~RESULT_FILE();
    RESULT_FILE(const RESULT_FILE&) = delete;
    RESULT_FILE& operator=(const RESULT_FILE&) = delete;

    // Makes the temporary file: "" when done, else why the result file cannot be written (nothing is made).
    // submission: the file the result is of, which it never replaces, by any path or link (the library
    // refused such a result file itself while it was given the name; it is given the temporary file now).
    // scratchDirectory: where the temporary file of rows that are copied goes.
    std::string Prepare(const std::string& submission, const std::string& scratchDirectory);
    // The file the library is to write, always a regular temporary file.
    const std::string& LibraryPath() const { return written; }
    // Whether the result is renamed into place (a regular file at its name), rather than copied.
    bool Renamed() const { return !copied; }
    // Puts the rows in place: renames the temporary file into place, or copies its rows to where they go.
    // "" when done, else why not (a renamed result file then stays as it was).
    std::string Commit();
    // Removes the temporary file: the result file stays as it was.
    void Discard();
    // Where the rows can be read after Commit: the result file, or the temporary file they were copied from.
    const std::string& RowsPath() const { return Renamed() ? target : written; }

private:
    std::string path;
    std::string target;   // where the result goes: path through its links
    std::string written;  // what the library writes
    bool temporary;       // written is a temporary file not yet put in place or removed
    bool copied;          // the rows are copied to rowsFd rather than renamed into place
    int rowsFd;           // the descriptor the program took for them, or the FIFO or device opened here
    bool ownsRowsFd;      // rowsFd was opened here, not taken from the program
    std::string rowsProblem;
    RESULT_LOCK lock;

    std::string PrepareBeside();
    std::string PrepareInScratch(const std::string& scratchDirectory);
};
