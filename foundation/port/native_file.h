// Native file operations over POSIX: the only file calls of the library.
// Handles are 32-bit, negative on failure; sizes and offsets of 2 GB or more are refused, never wrapped.
#pragma once

#include <cstdint>

// FILE_OPEN_FLAGS bits.
constexpr uint16_t FILE_READ = 2;
constexpr uint16_t FILE_WRITE = 4;
constexpr uint16_t FILE_CREATE = 8;
constexpr uint16_t FILE_TRUNCATE = 16;
// Only a plain file is opened: a regular file with a single link, named by the path itself. Whatever else
// stands at the path (a symbolic link, a second name of another file, a pipe, a device, a directory) is
// refused without being opened, followed, waited on, locked or emptied: the name is looked at first, and
// the file looked at is the one opened (through /proc/self/fd; where /proc is missing, the name again,
// kept only when it is still that file). Such a file is shared by its name, which its users may remove
// under its lock: the open answers with the file the name leads to once the lock is held.
constexpr uint16_t FILE_PLAIN_ONLY = 32;
// A file every writer rewrites whole and that processes share by design (the file-version note): where the
// file system keeps no locks it is written without its lock rather than refused.
constexpr uint16_t FILE_LOCK_OPTIONAL = 64;
// A file that other processes hold only for a moment (the file-version note): a lock that another process
// holds is waited for, by polling and never by a blocking wait, for at most LOCK_WAIT_MILLISECONDS.
constexpr uint16_t FILE_LOCK_WAIT = 128;
constexpr int32_t LOCK_WAIT_MILLISECONDS = 300;
// A file at a path the host names for output (a result file, a document): the open never waits, and only
// a regular file or a character device (/dev/null) is kept. A pipe, a socket or anything else at the path
// is refused at once, nothing written to it (a pipe without a reader would hold the open for ever, one with
// a reader would take rows that no file keeps).
constexpr uint16_t FILE_NO_WAIT = 256;

// Share words: what other openers may do while the file is open.
constexpr uint16_t SHARE_NONE = 0;
constexpr uint16_t SHARE_READ = 2;
constexpr uint16_t SHARE_READ_WRITE = 6;

// Creation rule: CREATE|TRUNCATE always makes a new empty file; TRUNCATE alone empties an existing file;
// CREATE alone opens or creates; neither opens an existing file. Directories are never opened.
// The share word is honoured with an advisory lock on the whole file, and every lock is the open's (an open
// file description's lock, F_OFD_SETLK; a process's lock only on a kernel without them): no close of
// another descriptor of the file in the process drops it, and a second handle (DuplicateNativeFile) keeps
// it across the close of the first. Within the process as between processes, readers share a file while an
// open that writes keeps out every other open of it: the library never opens a file that it writes twice at
// once, and a second open of such a file (the submission named as a result file) is refused, never emptied.
// Where the file system keeps no locks, a reader, a scratch file of this process and a FILE_LOCK_OPTIONAL
// file go on without, and any other writer is refused (counted with NativeOpenShortages). A file that a
// refused open created is removed again: a refusal leaves nothing where nothing was. A scratch file that
// this process registered (RegisterScratchFile) is opened as FILE_PLAIN_ONLY, and only when it is the file
// its creation made.
int32_t OpenNativeFile(const char* path, uint16_t flags, uint16_t share);
// The opens and exclusive creations refused so far for want of descriptors (EMFILE, ENFILE), of kernel
// memory (ENOMEM) or of a lock where the lock matters (ENOLCK: a file system that keeps none, for a file
// written that is neither a scratch file of this process nor FILE_LOCK_OPTIONAL): failures of the
// environment, never of the file. A caller compares two readings to learn whether a failed open was one of
// them.
uint32_t NativeOpenShortages();
// The opens refused so far because another open held the file's lock, another process's or this one's
// (after the wait of FILE_LOCK_WAIT): a file that is there and is another's for now, unlike one that is not
// what was asked for. A caller compares two readings as for NativeOpenShortages.
uint32_t NativeLockConflicts();
// Notes one such refusal when errno (just set by a failed call) names one; for the port's other opens.
void NoteNativeOpenFailure();
int32_t CloseNativeFile(int32_t handle);
// A second handle on the open file of handle (its own to close), or -1 when none can be had: kept across a
// close of the first, it still reaches the file when that close reports a write that failed late.
int32_t DuplicateNativeFile(int32_t handle);
// 0 when the path exists (flags 0) or is accessible for the asked read/write access, else -1.
int32_t AccessNativeFile(const char* path, uint16_t flags);
// 0 when path names a regular file (links followed), else -1: a directory, device or pipe is not one.
int32_t RegularNativeFile(const char* path);
// 1 when both paths name one existing file (the same device and inode, links followed), else 0.
int32_t SameNativeFile(const char* first, const char* second);
// What a file is, whatever names lead to it now.
struct NATIVE_FILE_ID {
    uint64_t device;
    uint64_t inode;
};
// 0 with the identity of the file open at handle, or -1.
int32_t NativeFileIdOf(int32_t handle, NATIVE_FILE_ID* id);
// 1 when path (links followed) leads to the file of id, else 0.
int32_t NativePathLeadsTo(const char* path, const NATIVE_FILE_ID& id);
int32_t DeleteNativeFile(const char* path);
// Removes the name when what stands there is no plain file (FILE_PLAIN_ONLY: a symbolic link, a second
// link, a pipe, a device, a socket), without opening or following it: 0 when removed; -1 for nothing
// there, a plain file or a directory, which stay.
int32_t DeleteNativeNonPlainFile(const char* path);
// origin 0 start, 2 end, any other the current position; the new position or -1. On a character device,
// which keeps no position, a position from the start is answered as asked.
int32_t SeekNativeFile(int32_t handle, int32_t offset, int16_t origin);
// Bytes moved at the file position, which they advance (short only at the end of the file for reads), or -1.
int32_t ReadNativeFile(int32_t handle, void* buffer, int32_t n);
int32_t WriteNativeFile(int32_t handle, const void* buffer, int32_t n);
// The same at offset, without the file position: one system call where a seek and a transfer took two.
int32_t ReadNativeFileAt(int32_t handle, void* buffer, int32_t n, int32_t offset);
int32_t WriteNativeFileAt(int32_t handle, const void* buffer, int32_t n, int32_t offset);
// Byte length, or -1 when it cannot be read or is 2 GB or more.
int32_t FileSize(int32_t handle);
// 1 when path names a file of 2 GB or more, whose positions no 32-bit offset reaches; else 0.
int32_t NativeFileBeyondLimit(const char* path);
// Sets the length; 0 or -1. The file position is left where it was.
int32_t SetNativeFileLength(int32_t handle, int32_t length);
// Commits the file to its device; 0 or -1.
int32_t FlushNativeFile(int32_t handle);
