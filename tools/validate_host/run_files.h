// The files a run of the example host leaves behind unless it removes them: its scratch directory in the
// temporary directory (the library's scratch files, the copy of standard input and the rows of a result
// that is no regular file), the library's note of the file version in the current directory, and the
// temporary file and the lock file of the result the library is writing (result_file.h, result_lock.h),
// never the result file whose name it is to take. They are removed on every end: a normal
// one, the library ending the process, and a signal that ends the run (interrupt, terminate, hang-up,
// closed pipe, file-size limit). Everything here that a signal handler runs is async-signal-safe: the names
// are kept in fixed buffers and only system calls are made. It never calls the library.
#pragma once

#include <signal.h>

#include <string>

// The directory the run's scratch files go to; "" when none is made yet.
void SetScratchDirectory(const std::string& directory);
// Makes a directory of the run's own in the temporary directory and sets it as above, so that it is
// removed with everything in it when the run ends, also when the library ends the process or a signal the
// run in the middle of a file: its name, or "" (errno tells why) when none can be made.
std::string MakeScratchDirectory(const std::string& tempDir);
// The note file the library writes in the current directory.
void SetNoteFile(const char* name);
// The temporary file of a result being written, removed when the run ends before it is put in place, and
// the result file's name (earlier: whether an earlier result file stands there), which the run's end names.
// Cleared when the temporary file is put in place or removed. A name that does not fit a fixed buffer is
// not kept: false.
bool SetResultInProgress(const std::string& temporary, const std::string& final, bool earlier);
void ClearResultInProgress();
// The lock file of the result being written (result_lock.h), removed with the run's files; cleared when
// the lock is given up. A name that does not fit a fixed buffer is not kept: false.
bool SetResultLock(const std::string& lockFile);
void ClearResultLock();

// Removes the scratch directory with everything in it, the note file, the lock file of a result, and the
// temporary file of a result in progress; returns whether there was one. Safe in a signal handler and in an exit handler.
bool RemoveRunFiles();
// After RemoveRunFiles removed a result's temporary file: "; the earlier result file NAME is kept" or
// "; no result file NAME was written", straight to standard error (safe in a signal handler).
void WriteResultLeft();

// Ends the run on SIGINT, SIGTERM and SIGHUP (exit 128 + the signal's number, with a line saying so), on
// SIGPIPE (the same status, quietly: whoever read the report is gone) and on SIGXFSZ (the file-size
// limit, named with its size), each after RemoveRunFiles. A SIGINT, SIGTERM or SIGHUP that the parent
// set to be ignored stays ignored. errorIsTerminal: a progress line may stand on standard error and is
// cleared first.
void EndRunOnSignals(bool errorIsTerminal);
// Keeps those signals away from the calling thread (a helper thread), so that the handler always runs on
// the thread that calls the library, which then does nothing more.
void BlockRunSignalsInThisThread();

// Holds those signals back on the calling thread while it lives: a file made and noted for removal, or put
// in place and forgotten, in one step that no handler sees half done.
class RUN_SIGNALS_HELD {
public:
    RUN_SIGNALS_HELD();
    ~RUN_SIGNALS_HELD();
    RUN_SIGNALS_HELD(const RUN_SIGNALS_HELD&) = delete;
    RUN_SIGNALS_HELD& operator=(const RUN_SIGNALS_HELD&) = delete;

private:
    sigset_t previous;
};

// Ends the run with the given status, after RemoveRunFiles and a line saying why, when memory cannot be
// had (operator new fails, in the program or in the library) or the C++ run-time gives up (terminate).
void EndRunWhenMemoryRunsOut(int status);
