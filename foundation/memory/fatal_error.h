// The one fatal-error routine: for faults of configuration and data files only, never for bad input.
// It cuts the files being written in whole pieces back to their last whole piece, deletes the scratch files
// alive at that moment (of this process only), reports once and ends the process with exit code 1.
#pragma once

#include <cstdint>

extern uint16_t FatalErrorArmed;

[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// FatalError with a plain text; typed as returning a pointer so allocators can end with it.
void* FatalErrorNull(const char* text);

// The text of memory that the system cannot give: the heap, operator new, the containers, the regular
// expressions, the XML parser.
constexpr const char* OUT_OF_MEMORY_TEXT = "Out of main memory";
// FatalError with OUT_OF_MEMORY_TEXT, for every allocation that fails where the caller has no refusal of
// its own: a run that went on without the memory would give other findings than the submission has.
[[noreturn]] void OutOfMemory();
