// The files a run of the example host leaves behind unless it removes them: its scratch directory in the
// temporary directory (the library's scratch files and the copy of standard input), the library's note of
// the file version in the current directory, and the result file the library is writing. They are removed
// on every end: a normal one, the library ending the process, and a signal that ends the run (interrupt,
// terminate, hang-up, closed pipe, file-size limit). Everything here that a signal handler runs is
// async-signal-safe: the names are kept in fixed buffers and only system calls are made. It never calls
// the library.
#pragma once

#include <string>

// The directory the run's scratch files go to; "" when none is made yet.
void SetScratchDirectory(const std::string& directory);
// The note file the library writes in the current directory.
void SetNoteFile(const char* name);
// The result file the library is writing now: removed when the run ends before the library's call returns.
// Cleared when the call returned, since the file is then whole.
void SetUnfinishedResult(const std::string& path);
void ClearUnfinishedResult();
// The unfinished result file, or "" when the library is writing none.
std::string UnfinishedResult();

// Removes the scratch directory with everything in it, the note file, and an unfinished result file;
// returns whether an unfinished result file was removed. Safe in a signal handler and in an exit handler.
bool RemoveRunFiles();

// Ends the run on SIGINT, SIGTERM and SIGHUP (exit 128 + the signal's number, with a line saying so), on
// SIGPIPE (the same status, quietly: whoever read the report is gone) and on SIGXFSZ (the file-size
// limit, named with its size), each after RemoveRunFiles. errorIsTerminal: a progress line may stand on
// standard error and is cleared first.
void EndRunOnSignals(bool errorIsTerminal);
// Keeps those signals away from the calling thread (a helper thread), so that the handler always runs on
// the thread that calls the library, which then does nothing more.
void BlockRunSignalsInThisThread();

// Ends the run with the given status, after RemoveRunFiles and a line saying why, when memory cannot be
// had (operator new fails, in the program or in the library) or the C++ run-time gives up (terminate).
void EndRunWhenMemoryRunsOut(int status);
