// The library's outer shell: start-up and shut-down of the process-wide state and the two directories.
// Nothing here validates; the run-driving exports live elsewhere.
#pragma once

#include <cstdint>

#include "editions/edition.h"
#include "stores/data_files.h"

extern int32_t AttachCount;
// 1 once InitializeRavok has stored the directories (whatever it answered), until the library is detached.
// Before that no data file can be found, so no run may start: a start answers -1 and creates nothing.
extern uint16_t DirectoriesStored;

void OnProcessAttach();
void OnProcessDetach();

// The work of the exported entry point, for the library's own load and unload hooks: they must reach this
// library's state even when another edition's library, loaded first, exports the same entry point.
int32_t RunEntryPoint(uint32_t reason);

// Stores both directories (each with a separator appended); 0, or -2 when a required data file is
// missing from the data directory or a directory is too long for the library's path buffers (the
// directories in force are then left as they were).
int16_t SetDirectories(const char* dataDir, const char* tempDir);
int16_t RequiredFilesPresent();
