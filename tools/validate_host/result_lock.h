// The lock a run of the example host holds on a result file's name while it writes that result, so that a
// second run whose result has the same name is refused before it validates, instead of renaming its rows
// over the first run's while that one reports them. The lock is on a file of its own beside the result
// file (NAME.lock), which the library never opens: a lock on the result file or its temporary file would be
// one the library's own closing of that file could drop. It is an open file description's lock (not a
// process's record lock), held until the run is done with the result and then removed with its file when
// the run made it, also when a signal ends the run (run_files.h). It never calls the library.
#pragma once

#include <string>

class RESULT_LOCK {
public:
    RESULT_LOCK() = default;
    // Gives the lock up.
    ~RESULT_LOCK();
    RESULT_LOCK(const RESULT_LOCK&) = delete;
    RESULT_LOCK& operator=(const RESULT_LOCK&) = delete;

    // Takes the lock for the result file at target (where the links at its name lead): "" when it is held,
    // else why not (another process writes that result; its file system keeps no locks; the lock file
    // cannot be made). Never waits.
    std::string Take(const std::string& target);
    // Removes the lock file when this run made it, and gives the lock up.
    void Release();

    // The lock file of the result file at target.
    static std::string LockFileOf(const std::string& target);

private:
    int fd = -1;
    std::string name;
    bool made = false;  // the lock file was made by this run, which removes it
};
