// Cached file access: a file of fixed-size records read and written through one in-memory window, of which
// only the bytes that changed are written back; byte-positioned, binary and CR LF text caches on top.
#pragma once

#include <climits>
#include <cstdint>

#include "foundation/memory/pool.h"

// How a cache opens its file (the code callers pass).
enum CACHE_OPEN_MODE : int16_t {
    OpenRead = 0,          // existing file, read only; others may read
    OpenUpdate = 1,        // existing file, read and write; exclusive
    OpenCreate = 2,        // write only; created, or an existing file truncated; exclusive
    OpenAppend = 3,        // write only; opened, or created when missing; a POS_CACHE starts at the end
    OpenCreateUpdate = 4,  // read and write; created or truncated; exclusive
    // The two NoLink modes open only a plain file (FILE_PLAIN_ONLY): a symbolic link, a second link to
    // another file, a pipe or a device at the path is refused without waiting, never written or read through.
    // They serve the file-version note, which processes share by design: a file system without locks does
    // not refuse it (FILE_LOCK_OPTIONAL), and a lock another process holds on it is waited for a moment
    // (FILE_LOCK_WAIT; an open still refused for it is counted by FileLockConflicts).
    OpenCreateNoLink = 5,  // as OpenCreate
    OpenReadNoLink = 6,    // as OpenRead
    // As OpenCreate, for a file at a path the host names (a result file, a document): opened without
    // waiting, and only a regular file or a character device (/dev/null) is taken (FILE_NO_WAIT); a pipe or
    // a socket at the path is refused at once, nothing written to it.
    OpenCreateOutput = 7,
    // As OpenCreate, a plain file only (FILE_PLAIN_ONLY), for a file of a fixed name in the current
    // directory that nobody shares by design (the debug log): whatever else stands at the path is refused
    // without being opened, as any file that cannot be created.
    OpenCreatePlain = 8,
};

// Given to every cache constructor. An open failure is fatal for 0 and 1 and silent for anything else,
// except that an open refused for want of descriptors or memory is always silent (the process's state, not
// the file's: see FileOpenShortages); bit 0 makes every later I/O failure fatal, otherwise failures set
// the error flag and return -1.
using CACHE_HALT_FLAGS = uint8_t;
constexpr CACHE_HALT_FLAGS HALT_ON_FAILURE = 1;  // open and I/O failures fatal: most callers
constexpr CACHE_HALT_FLAGS HALT_NEVER = 4;       // silent open failure, I/O failures reported by -1

// No file of the library grows past this many bytes: its positions are 32-bit, so a write that would reach
// past it fails like a write to a full device.
constexpr int32_t FILE_LENGTH_LIMIT = INT32_MAX;

enum SEEK_ORIGIN : int16_t {
    SeekStart = 0,
    SeekCurrent = 1,
    SeekEnd = 2,  // the record count
};

// One file and one window of windowRecords records. A failed open leaves the handle negative and the
// error flag set; such a cache may only be destroyed (Close then returns 0 and touches no file).
class CACHE : public DELETE_VIA_POOL {
public:
    // The window comes from pool (given back with ReleaseToPool, so it must be the last thing taken from
    // the pool when the cache is destroyed) or, when pool is null, from the heap.
    CACHE(const char* path, int16_t mode, uint16_t recordSize, uint16_t windowRecords, POOL* pool,
          CACHE_HALT_FLAGS haltFlags);
    // Virtual, so that a derived cache destroyed through a CACHE pointer still writes back its own buffers.
    // Destroy caches with DestroyInPool; `delete` is not available to callers.
    virtual ~CACHE();
    CACHE(const CACHE&) = delete;
    CACHE& operator=(const CACHE&) = delete;
    static void operator delete(void* object, POOL* pool) { DELETE_VIA_POOL::operator delete(object, pool); }

    // Writes back pending changes, then re-reads the record count and empties the window; 0 or -1.
    virtual int16_t Refresh();
    // Writes the dirty range back: 0, -1 on failure, 1 when no file is open (any non-zero is a failure).
    virtual int16_t Flush();
    // 1 when the record was copied to buffer, 0 when index is at or past the count, -1 on failure.
    virtual int16_t ReadRecord(void* buffer, int32_t index);
    // 1, or -1 on failure.
    virtual int16_t WriteRecord(const void* buffer, int32_t index);
    // Flush, then commit the file to its device (a scratch file is only flushed); 0 or -1.
    virtual int16_t Dump();
    // Sets the file length to records whole records and clears the error flag; 0 or -1. A scratch file
    // emptied loses its pending changes unwritten, and one whose device holds nothing of it (its records
    // never left memory) is not touched.
    virtual int16_t ChSize(int32_t records);

    int16_t Empty() { return ChSize(0); }
    // Marks the file as scratch: nobody reads it after its owner is done, so Dump (and with it ChSize and
    // Empty) never waits for the device to commit it, and Close drops what is not written yet.
    void MarkScratch() { scratch = 1; }
    bool IsScratch() const { return scratch != 0; }
    // Lowers the length past which the file does not grow (FILE_LENGTH_LIMIT): for tests, which must reach
    // the end of a file without writing gigabytes.
    void LimitLength(int32_t bytes) { lengthLimit = bytes < 0 ? 0 : bytes < lengthLimit ? bytes : lengthLimit; }
    // Flush (a scratch file: drop) and close; 0 or -1. Closing a cache without a file gives 0. A file kept
    // whole (POS_CACHE::KeepWhole) is forgotten by the fatal path.
    int16_t Close();
    // Close for a writer that must know whether everything it wrote reached the file: 0, or -1 when no file
    // was open, the close failed, or an earlier operation failed (HALT_NEVER caches stop writing at that).
    int16_t CloseChecked();
    // For a file written in whole pieces (POS_CACHE::KeepWhole): writes what is pending up to the last
    // whole piece, drops the rest and cuts the file there (to the last whole piece on the device when the
    // pending part cannot be written). It runs at the first failure of any operation on the file
    // (IoFailed): a write-back in the middle, the last one at Close or at the destruction of a cache never
    // closed, a close that reports a write that failed late; and on the fatal path. Never allocates and
    // never ends the process for a failed write. The error flag then stands (a Seek or Rewind places the
    // position again). 0, or -1 when the file is not kept whole or could not be cut.
    int16_t CutBackToWhole();

    int32_t Handle() const { return handle; }
    bool IsOpen() const { return handle >= 0; }
    uint8_t ErrorFlag() const { return error; }
    int32_t Count() const { return count; }
    uint16_t RecordSize() const { return recordSize; }

protected:
    // Required by the virtual destructor; reachable only from the cache classes themselves.
    static void operator delete(void* object) { ReleaseToPool(object); }

    // Empties the window and reads the record count from the file length; 0, or -1 without a file or
    // when the length cannot be read (or is 2 GB or more).
    int16_t RefreshCount();
    // Makes the window hold first .. first + windowRecords - 1; 0 or -1.
    int16_t LoadWindow(int32_t first);
    // Forgets the changes not yet written back, as emptying a scratch file makes them worthless.
    virtual void DropPending();
    // Writes the dirty range back; false, without IoFailed, when the write did not reach the file.
    bool WriteBack();
    // Notes an I/O failure of the operation named by label: the first one cuts a file kept whole back to
    // its last whole piece, then is fatal under halt bit 0, otherwise it sets the error flag. Always -1.
    int16_t IoFailed(const char* label);
    // Gives the handle up after Flush: 0, or IoFailed's -1 when the close reports a failure.
    int16_t CloseHandle();
    bool InWindow(int32_t index) const { return index >= first && index <= last; }
    // Notes a write-back that ended at byte end (failed: -1), so that fileBytes follows the file (and
    // wholeWritten what of the whole content is on the device).
    void NoteWritten(int64_t end);

    int32_t handle;
    POOL* pool;
    uint8_t* window;
    uint16_t recordSize;
    uint16_t windowRecords;
    int32_t first;
    int32_t last;
    int32_t count;
    uint8_t writeOnly;
    uint8_t readOnly;
    CACHE_HALT_FLAGS haltFlags;
    uint8_t error;
    uint8_t scratch;
    int32_t dirtyMin;
    int32_t dirtyMax;
    // Bytes the file holds on its device: its length when measured, raised by every write-back (the count
    // also covers records still waiting in memory). INT32_MAX when a failed write left it unknown.
    int32_t fileBytes;
    // A file written in whole pieces (POS_CACHE::KeepWhole): the end of the last whole piece, and the end
    // of the last whole piece known to be on the device; -1 for every other file.
    int32_t wholeEnd;
    int32_t wholeWritten;
    int32_t lengthLimit;  // FILE_LENGTH_LIMIT unless lowered
};

// A cache of one-byte records with a position: a sequential byte stream over the file.
class POS_CACHE : public CACHE {
public:
    POS_CACHE(const char* path, int16_t mode, uint16_t windowSize, POOL* pool, CACHE_HALT_FLAGS haltFlags);

    // CACHE::ChSize, then Rewind.
    int16_t ChSize(int32_t records) override;

    // Whole items moved; Read gives -1 while the error flag is set. A stretch of a window or more that the
    // window does not hold goes straight from the file into buffer.
    int32_t Read(void* buffer, int32_t itemSize, int32_t itemCount);
    int32_t Write(const void* buffer, int32_t itemSize, int32_t itemCount);
    // One little-endian item; 1, 0 at the end, or -1.
    int32_t ReadShort(int16_t* value);
    int32_t ReadLong(int32_t* value);
    // Returns 0.
    int16_t Seek(int32_t offset, int16_t origin);
    // Clears the error flag and seeks to 0.
    int16_t Rewind();
    // The next byte as 0..255, or -1 at the end (atEnd set) or on failure.
    int16_t GetChar();
    // Writes at the position and advances; nothing while the error flag is set.
    void PutChar(int16_t byte);

    int32_t Position() const { return position; }
    uint8_t AtEnd() const { return atEnd; }

    // For a file written front to back in whole pieces (the rows of a result file): from now on, what lies
    // before the position is whole, and a failure cuts the file back to its last whole piece
    // (CutBackToWhole), the fatal path too before the process ends (in the process that called this only).
    // Close ends it.
    void KeepWhole();
    // Everything before the position is whole, unless a write has failed since the last mark: the piece
    // is then missing some of its bytes.
    void MarkWhole() {
        if (wholeEnd >= 0 && !error) wholeEnd = position;
    }

protected:
    // Reads bytes from the position on into out without the window, all of which the file holds; false
    // (the error noted) when they cannot be read.
    bool ReadPast(uint8_t* out, int32_t bytes);

    int32_t position;
    uint8_t atEnd;
};

// Binary files: the byte stream as it is.
class BIN_CACHE : public POS_CACHE {
public:
    using POS_CACHE::POS_CACHE;
};

// Text files with CR LF line ends: CR is written before every LF; CR and Ctrl-Z are skipped on reading.
class TEXT_CACHE : public POS_CACHE {
public:
    using POS_CACHE::POS_CACHE;

    // Size of the buffer Printf formats into; longer output is cut.
    static constexpr int32_t PRINTF_BUFFER_SIZE = 512;

    void PutChar(int16_t ch);
    void PutString(const char* text);
    void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int16_t GetChar();
    // Characters up to and including an LF, at most size - 1 of them, trimmed by TrimLine with trimMode;
    // null when nothing was left to read.
    char* GetLine(char* buffer, int32_t size, int16_t trimMode);
};
