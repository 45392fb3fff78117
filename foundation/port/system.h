// Process-level services of the platform: the fatal message, process exit, the process id, the system
// version test.
// Nothing above the port layer calls the operating system for these.
#pragma once

#include <cstdint>

// Writes "FATAL ERROR: <text>" and a line end to standard error.
void ShowFatalMessage(const char* text);

// Ends the process through exit(), so exit handlers run.
[[noreturn]] void ExitProcess(int32_t code);

// Ends the process at once, without exit handlers or output.
[[noreturn]] void ExitImmediately(int32_t code);

// The id of the calling process: a child made by fork() has another one than its parent, so what the library
// made in one process is told from what a child merely inherited.
int32_t CurrentProcessId();

// The old-Windows test of the entry point; no system we run on is old.
inline bool SystemIsOld() { return false; }
