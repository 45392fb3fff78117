// The files a run of the example host leaves behind unless it removes them: its scratch directory in the
// temporary directory, which holds the library's scratch files, and the library's note of the file version
// in the current directory (which ShutdownRavok removes at a normal end). They are removed on every other
// end: the library ending the process, memory that runs out, and a signal that ends the run (interrupt,
// terminate, hang-up, closed pipe, file-size limit). The rows of a result have no name until they are put
// in place (result_file.h), so nothing else is left. Everything a signal handler runs here is
// async-signal-safe: names in fixed buffers, system calls only. It never calls the library.
#pragma once

#include <signal.h>

#include <string>

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, as the standard tools do, so that no
// file the program opens takes their numbers (exits with failedStatus where it cannot): whether standard
// output was closed. Call it first in main.
bool OpenStandardDescriptors(int failedStatus);

// Makes a directory of the run's own in the temporary directory, which is removed with everything in it
// when the run ends early: its name, or "" (errno tells why) when none can be made.
std::string MakeScratchDirectory(const std::string& tempDir);
// The note file the library writes in the current directory.
void SetNoteFile(const char* name);

// Removes the scratch directory with everything in it, and the note file unless another process holds it.
// Safe in a signal handler and in an exit handler.
void RemoveRunFiles();

// Ends the run on SIGINT, SIGTERM and SIGHUP (exit 128 + the signal's number, with a line saying so), on
// SIGPIPE (the same status, quietly: whoever read the report is gone) and on SIGXFSZ (the file-size
// limit, named with its size), each after RemoveRunFiles. A SIGINT, SIGTERM or SIGHUP that the parent
// set to be ignored stays ignored. errorIsTerminal: a progress line may stand on standard error and is
// cleared first.
void EndRunOnSignals(bool errorIsTerminal);

// Holds those signals back on the calling thread while it lives: a step that no handler may see half done,
// and a thread started within it, which keeps them blocked, so that the handler always runs on the thread
// that calls the library.
class RUN_SIGNALS_HELD {
public:
    RUN_SIGNALS_HELD();
    ~RUN_SIGNALS_HELD();
    RUN_SIGNALS_HELD(const RUN_SIGNALS_HELD&) = delete;
    RUN_SIGNALS_HELD& operator=(const RUN_SIGNALS_HELD&) = delete;
    // Waits until fd takes a write, with the signals let through meanwhile: where the step may be ended.
    void WaitWritable(int fd) const;

private:
    sigset_t previous;
};

// Ends the run with the given status, after RemoveRunFiles and a line saying why, when memory cannot be
// had (operator new fails, in the program or in the library) or the C++ run-time gives up (terminate).
void EndRunWhenMemoryRunsOut(int status);
