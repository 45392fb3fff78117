// What a run leaves unless it removes it, removed on every end (a normal one, the library ending the process,
// memory that runs out, a signal): the scratch directory, held from its making and emptied through that
// hold, and the library's note of the file version (ShutdownRavok's at a normal end); the process's signals
// and standard descriptors. A signal handler runs only async-signal-safe code here. It never calls the
// library.
#pragma once

#include <signal.h>

#include <string>

// Opens /dev/null for reading on each of descriptors 0, 1 and 2 that is closed, so that no file takes their
// numbers (exits with failedStatus where it cannot). Call it first in main, after NoteHeldDescriptors.
void OpenStandardDescriptors(int failedStatus);

// Makes the run's own directory in the temporary directory, owner-only whatever the umask: the descriptor
// that holds it, or -1 (errno tells why). Its own name is removed only while it still leads to it.
int MakeScratchDirectory(const std::string& tempDir);
int ScratchDirectory();  // -1 before it is made
// The note file the library writes in the current directory.
void SetNoteFile(const char* name);
// What the line of a signal that ends the run adds: how far a copy of rows came. Set with the signals held.
void SetStopNote(const std::string& note);
// Removes the scratch directory, and the note unless another process holds it; safe in any handler.
void RemoveRunFiles();

// Ends the run after RemoveRunFiles, with 128 + the signal's number and a line saying why (none for
// SIGPIPE: the report's reader is gone) on SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGXFSZ. errorIsTerminal: a
// progress line on standard error is cleared first.
void EndRunOnSignals(bool errorIsTerminal);

// Holds those signals back on the calling thread while it lives: for a step no handler may see half done,
// and for a thread started within it, so that the handler runs on the thread that calls the library.
class RUN_SIGNALS_HELD {
public:
    RUN_SIGNALS_HELD();
    ~RUN_SIGNALS_HELD();
    RUN_SIGNALS_HELD(const RUN_SIGNALS_HELD&) = delete;
    RUN_SIGNALS_HELD& operator=(const RUN_SIGNALS_HELD&) = delete;
    // Lets a waiting signal through to its handler, which ends the run: where the step may be ended.
    void LetThrough() const;
    // The mask to wait under: the signals let through meanwhile.
    const sigset_t* WaitMask() const { return &previous; }
    // Takes the signal if it waits, so that it never reaches its handler.
    static void Discard(int number);

private:
    sigset_t previous;
};

// Ends the run with the given status, after RemoveRunFiles and a line saying why, when memory cannot be
// had (operator new fails, in the program or in the library) or the C++ run-time gives up (terminate).
void EndRunWhenMemoryRunsOut(int status);
