// Fatal errors: the live scratch files deleted, one report on standard error, then exit(1) with exit
// handlers run.
#include "foundation/memory/fatal_error.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/port/scratch_registry.h"
#include "foundation/port/system.h"

uint16_t FatalErrorArmed = 1;

void FatalError(const char* format, ...) {
    if (!FatalErrorArmed) {
        // Raised again while the process is already ending: stay silent and leave at once, taking any
        // scratch file made since the first report with it.
        DeleteRegisteredScratchFiles();
        ExitImmediately(1);
    }
    FatalErrorArmed = 0;
    // First, before anything that could fail: the run's scratch files are its own and die with it. The
    // registry needs no memory, which may be exactly what is missing now.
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
