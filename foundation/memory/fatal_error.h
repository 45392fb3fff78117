// The one fatal-error routine: for faults of configuration and data files only, never for bad input.
// It reports once and ends the process with exit code 1.
#pragma once

#include <cstdint>

extern uint16_t FatalErrorArmed;

[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// FatalError with a plain text; typed as returning a pointer so allocators can end with it.
void* FatalErrorNull(const char* text);
