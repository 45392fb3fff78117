// The run's files that the fatal path must put in order before the process ends: the live scratch files,
// by path, which it deletes (a run that dies for want of memory must not leave them behind), and the files
// written in whole pieces, such as a result file of whole rows, which it cuts back to their last whole
// piece through their owner's routine. The opens of a scratch file ask it which file its creation made.
// Never allocates (the fatal path runs when memory cannot be had): fixed arrays of fixed-size entries.
// Never holds a data file or a host's file to delete: only the scratch-file class registers paths, and only
// what it created. Every entry remembers the process that made it: a child made by fork() inherits the
// entries with the memory, but never deletes or cuts back what its parent made.
// Single-threaded, as the library is.
#pragma once

#include <cstddef>

#include "foundation/port/native_file.h"

// Scratch files alive at once that the fatal path can delete; a run holds about a dozen at most. Past
// this, a file simply is not cleaned up by the fatal path (its owner still deletes it as always).
constexpr int SCRATCH_REGISTRY_CAPACITY = 32;
// A registered path with its NUL: longer paths are not registered.
constexpr size_t SCRATCH_REGISTRY_PATH_SIZE = 300;

// Remembers path as a scratch file of this process, and id as the file its creation made (null: not known);
// false (and nothing remembered) when path is null or empty, too long, or the registry is full.
bool RegisterScratchFile(const char* path, const NATIVE_FILE_ID* id = nullptr);

// Forgets path (its first entry); nothing when it is not registered.
void UnregisterScratchFile(const char* path);

// The number of paths remembered.
int RegisteredScratchFileCount();

// True when path is remembered as a scratch file that this process registered.
bool IsRegisteredScratchFile(const char* path);
// True, with the file it was registered with in id, when path is a scratch file that this process registered
// with the identity of its file.
bool RegisteredScratchFileId(const char* path, NATIVE_FILE_ID* id);

// Deletes every remembered file that this process registered and forgets them all. For the fatal path: no
// allocation, system calls only.
void DeleteRegisteredScratchFiles();

// Files being written in whole pieces at once; one per run is usual (its result file).
constexpr int CUT_BACK_CAPACITY = 8;
// Cuts file back to its last whole piece; must neither allocate nor end the process.
using CUT_BACK_ROUTINE = void (*)(void* file);

// Remembers file, with the routine that cuts it back, for this process; false when file or routine is null
// or the registry is full (the file then only misses the fatal path's cut).
bool RegisterCutBack(CUT_BACK_ROUTINE routine, void* file);
// Forgets file; nothing when it is not registered.
void UnregisterCutBack(void* file);
// Runs the routine of every file this process registered, each at most once, and forgets them all. For
// the fatal path.
void CutBackRegisteredFiles();
