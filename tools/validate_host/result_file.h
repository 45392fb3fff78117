// A result file of the example host: the library writes it under a temporary name beside its final name,
// and it is renamed into place when the file's validation has ended, so that a run that ends before (a
// signal, the library ending the process) or a file that the library refuses before it writes anything
// leaves the earlier result file at that name as it was. The temporary file is created exclusively, under a
// name nobody can predict, with the mode a new file gets there (an earlier result file's mode when one
// stands at the name); the run's end removes it, never the result file (run_files.h). A symbolic link at
// the name leads to the result file, as it did when the library wrote through it; a name that is no regular
// file (a device such as /dev/null) is written as it is. It never calls the library.
#pragma once

#include <string>

// The name that path leads to through the symbolic links at its last component, also when the file there
// does not exist yet; path itself when no link stands there (or the links go round in a loop).
std::string LinkTarget(const std::string& path);

class RESULT_FILE {
public:
    // path: the result file as given.
    explicit RESULT_FILE(const std::string& path);
    // A temporary file that was not put in place is removed.
    ~RESULT_FILE();
    RESULT_FILE(const RESULT_FILE&) = delete;
    RESULT_FILE& operator=(const RESULT_FILE&) = delete;

    // Makes the temporary file: "" when done, else why the result file cannot be written (nothing is made).
    // submission: the file the result is of, which it never replaces, by any path or link (the library
    // refused such a result file itself while it was given the name; it is given the temporary file now).
    std::string Prepare(const std::string& submission);
    // The file the library is to write: the temporary file, or the name as given for a device.
    const std::string& LibraryPath() const { return written; }
    // Whether the library wrote anything into it.
    bool HoldsAnything() const;
    // Renames the temporary file into place: "" when done, else why not (the temporary file is then
    // removed, and the result file stays as it was).
    std::string Commit();
    // Removes the temporary file: the result file stays as it was.
    void Discard();

private:
    std::string path;
    std::string target;   // where the result goes: path through its links
    std::string written;  // what the library writes
    bool temporary;       // written is a temporary file not yet put in place
};
