// The scratch files alive in this process, by path, so that the fatal-error routine can delete them before
// it ends the process: a run that dies for want of memory must not leave its scratch files behind.
// Never allocates (the fatal path runs when memory cannot be had): a fixed array of fixed-size paths. Never
// holds a data file or a host's file: only the scratch-file class registers, and only what it created.
// Single-threaded, as the library is.
#pragma once

#include <cstddef>

// Scratch files alive at once that the fatal path can delete; a run holds about a dozen at most. Past
// this, a file simply is not cleaned up by the fatal path (its owner still deletes it as always).
constexpr int SCRATCH_REGISTRY_CAPACITY = 32;
// A registered path with its NUL: longer paths are not registered.
constexpr size_t SCRATCH_REGISTRY_PATH_SIZE = 300;

// Remembers path; false (and nothing remembered) when path is null or empty, too long, or the registry is
// full.
bool RegisterScratchFile(const char* path);

// Forgets path (its first entry); nothing when it is not registered.
void UnregisterScratchFile(const char* path);

// The number of paths remembered.
int RegisteredScratchFileCount();

// Deletes every remembered file and forgets them all. For the fatal path: no allocation, system calls only.
void DeleteRegisteredScratchFiles();
