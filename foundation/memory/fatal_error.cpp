// Fatal errors: the files being written in whole pieces cut back to their last whole piece, the live
// scratch files deleted, one report on standard error, then exit(1) with exit handlers run.
#include "foundation/memory/fatal_error.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/port/scratch_registry.h"
#include "foundation/port/system.h"

uint16_t FatalErrorArmed = 1;

void FatalError(const char* format, ...) {
    if (!FatalErrorArmed) {
        // Raised again while the process is already ending: stay silent and leave at once, putting in order
        // any file made since the first report.
        CutBackRegisteredFiles();
        DeleteRegisteredScratchFiles();
        ExitImmediately(1);
    }
    FatalErrorArmed = 0;
    // First, before anything that could fail: a result file keeps whole rows only, and the run's scratch
    // files are its own and die with it. Neither needs memory, which may be exactly what is missing now.
    // Only what this process made: a child made by fork() leaves its parent's files alone.
    CutBackRegisteredFiles();
    DeleteRegisteredScratchFiles();
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    ShowFatalMessage(text);
    ExitProcess(1);
}

void* FatalErrorNull(const char* text) {
    FatalError("%s", text);
}

void OutOfMemory() {
    FatalError("%s", OUT_OF_MEMORY_TEXT);
}
