// The file layer: logical-drive mapping and the handful of file calls that every cache and file user goes
// through. Paths are mapped here before they reach the port layer; nothing above calls the platform itself.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/port/native_file.h"

// Logical drives "0:" to "9:" at the start of a path.
constexpr int16_t LOGICAL_DRIVE_COUNT = 10;

// Longest mapped path, NUL included; a longer path is refused rather than cut to another file's name.
constexpr size_t MAPPED_PATH_SIZE = 1024;
// Room for any path of the host's that maps into MAPPED_PATH_SIZE: mapping drops at most a drive's "N:".
constexpr size_t HOST_PATH_SIZE = MAPPED_PATH_SIZE + 2;

// The prefixes of the logical drives, made at attach; all are empty, so a drive prefix is simply dropped.
// Null before InitializeFileLayer and after ShutdownFileLayer (then every prefix counts as empty).
extern char** LogicalDriveTable;

// Writes the platform form of path into out (size bytes): a leading "N:" becomes drive N's prefix, and
// "\" becomes "/", as both separate in the library's paths. Returns out, or null (out empty) when the
// path is null or the result does not fit.
char* MapLogicalDrive(char* out, size_t size, const char* path);

// Handle, negative on failure; others may read unless write access is asked.
int32_t FileOpen(const char* path, uint16_t flags);
// Handle, negative on failure; share is SHARE_NONE, SHARE_READ or SHARE_READ_WRITE.
int32_t FileOpenShared(const char* path, uint16_t flags, uint16_t share);
// The opens refused so far for want of descriptors or memory (NativeOpenShortages): a run compares the
// reading at its start with a later one to learn that a file of it could not be had for that reason.
uint32_t FileOpenShortages();
// The opens refused so far because another open held the file's lock (NativeLockConflicts).
uint32_t FileLockConflicts();
// 0, or -1 for a negative handle or a failed close.
int16_t FileClose(int32_t handle);
// 0 when the file exists with the asked access (flags 0: exists at all), else -1; null or "" gives -1.
int16_t FileAccess(const char* path, uint16_t flags);
// 0, or -1 when the file cannot be deleted.
int16_t FileDelete(const char* path);
// Deletes what stands at path only when it is no plain file (DeleteNativeNonPlainFile): 0, or -1.
int16_t FileDeleteNonPlain(const char* path);
// 1 when both paths name one existing file, whatever their spelling or the links on the way; else 0.
int16_t FileSame(const char* first, const char* second);
// 0 with what the file open at handle is (NATIVE_FILE_ID), whatever it is named later; or -1.
int16_t FileIdOf(int32_t handle, NATIVE_FILE_ID* id);
// 1 when path leads to the file of id, whatever its spelling or the links on the way; else 0.
int16_t FileLeadsTo(const char* path, const NATIVE_FILE_ID& id);
// 1 when the file is 2 GB or more long, beyond every position the library keeps; else 0 (also for none).
int16_t FileBeyondLimit(const char* path);
// The absolute form of path ("" the current directory) into out, mapped first: made absolute as given, a
// logical drive "N:" would become a directory's name. 0, or -1 when it does not fit or cannot be formed.
int16_t FullFilePath(char* out, const char* path, size_t size);

// At attach, before any file is opened: builds LogicalDriveTable in a pool of its own.
void InitializeFileLayer();
// At detach: frees LogicalDriveTable and its pool.
void ShutdownFileLayer();
