// Cached file access over the file layer. A window starts at the record asked for, a write-only file is
// never read, and only the dirty byte range of the window is ever written back.
#include "foundation/files/cache.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstring>

#include "foundation/files/file_layer.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/port/c_locale.h"
#include "foundation/port/scratch_registry.h"
#include "foundation/text/text.h"

namespace {

// What each CACHE_OPEN_MODE asks of the file layer.
struct OPEN_MODE_RULE {
    uint16_t flags;
    uint16_t share;
    const char* verb;  // in the open error
    uint8_t writeOnly;
    uint8_t readOnly;
};

// The NoLink modes': a file shared by design, never written or read through a link, that its other users
// hold only for a moment.
constexpr uint16_t NO_LINK_FLAGS = FILE_PLAIN_ONLY | FILE_LOCK_WAIT;
constexpr uint16_t CREATE_NO_LINK_FLAGS = FILE_WRITE | FILE_CREATE | FILE_TRUNCATE | FILE_LOCK_OPTIONAL | NO_LINK_FLAGS;
// OpenCreateOutput's: a file the host names, which no pipe or socket at the path may hold.
constexpr uint16_t CREATE_OUTPUT_FLAGS = FILE_WRITE | FILE_CREATE | FILE_TRUNCATE | FILE_NO_WAIT;

constexpr OPEN_MODE_RULE OPEN_MODE_RULES[] = {
    {FILE_READ, SHARE_READ, "access", 0, 1},                                            // OpenRead
    {FILE_READ | FILE_WRITE, SHARE_NONE, "access", 0, 0},                               // OpenUpdate
    {FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, SHARE_NONE, "create", 1, 0},             // OpenCreate
    {FILE_WRITE | FILE_CREATE, SHARE_NONE, "access", 1, 0},                             // OpenAppend
    {FILE_READ | FILE_WRITE | FILE_CREATE | FILE_TRUNCATE, SHARE_NONE, "create", 0, 0}, // OpenCreateUpdate
    {CREATE_NO_LINK_FLAGS, SHARE_NONE, "create", 1, 0},                                 // OpenCreateNoLink
    {FILE_READ | NO_LINK_FLAGS, SHARE_READ, "access", 0, 1},                            // OpenReadNoLink
    {CREATE_OUTPUT_FLAGS, SHARE_NONE, "create", 1, 0},                                  // OpenCreateOutput
    {FILE_WRITE | FILE_CREATE | FILE_TRUNCATE | FILE_PLAIN_ONLY, SHARE_NONE, "create", 1, 0}, // OpenCreatePlain
};

// An unknown mode opens nothing and fails like a missing file.
constexpr OPEN_MODE_RULE UNKNOWN_MODE = {0, SHARE_NONE, "access", 0, 0};

const OPEN_MODE_RULE& RuleFor(int16_t mode) {
    if (mode < OpenRead || mode > OpenCreatePlain) return UNKNOWN_MODE;
    return OPEN_MODE_RULES[mode];
}

constexpr int32_t CLEAN_MIN = INT32_MAX;
constexpr int32_t CLEAN_MAX = -1;

// The fatal path's cut of a file kept whole.
void CutBackForFatalPath(void* file) {
    static_cast<CACHE*>(file)->CutBackToWhole();
}

}  // namespace

CACHE::CACHE(const char* path, int16_t mode, uint16_t recordSize_, uint16_t windowRecords_, POOL* pool_,
             CACHE_HALT_FLAGS haltFlags_)
    : handle(-1), pool(pool_), window(nullptr), recordSize(std::max<uint16_t>(recordSize_, 1)),
      windowRecords(std::max<uint16_t>(windowRecords_, 1)), first(0), last(-1), count(0), writeOnly(0),
      readOnly(0), haltFlags(haltFlags_), error(0), scratch(0), dirtyMin(CLEAN_MIN), dirtyMax(CLEAN_MAX),
      fileBytes(0), wholeEnd(-1), wholeWritten(-1), lengthLimit(FILE_LENGTH_LIMIT) {
    const OPEN_MODE_RULE& rule = RuleFor(mode);
    writeOnly = rule.writeOnly;
    readOnly = rule.readOnly;
    const uint32_t windowBytes = static_cast<uint32_t>(windowRecords) * recordSize;
    window = static_cast<uint8_t*>(pool != nullptr ? pool->AllocateObject(static_cast<int32_t>(windowBytes))
                                                   : HeapAllocate(windowBytes));
    const uint32_t shortages = FileOpenShortages();
    if (rule.flags != 0) handle = FileOpenShared(path, rule.flags, rule.share);
    if (handle < 0) {
        error = 1;
        // No descriptor or memory left is the state of the process, not a fault of the file: the cache stays
        // unopened, and the run that needed it learns of it from the shortage (FileOpenShortages).
        if (haltFlags <= HALT_ON_FAILURE && FileOpenShortages() == shortages)
            FatalError("Can not %s \"%s\"", rule.verb, path != nullptr ? path : "");
        return;
    }
    RefreshCount();
}

CACHE::~CACHE() {
    Close();
    if (pool != nullptr) ReleaseToPool(window);
    else HeapFree(window);
}

int16_t CACHE::Refresh() {
    // Changes not yet written back would be lost with the window: write them first.
    if (Flush() != 0) return -1;
    return RefreshCount();
}

int16_t CACHE::RefreshCount() {
    if (handle < 0) return -1;
    first = 0;
    last = -1;
    dirtyMin = CLEAN_MIN;
    dirtyMax = CLEAN_MAX;
    int32_t length;
    if (writeOnly || readOnly) {
        length = FileSize(handle);
    } else {
        // A file open for update is measured where it ends now, counting any whole record still
        // readable past the reported end. The window is empty, so it serves as the read buffer.
        length = FileSize(handle);
        while (length >= 0 && ReadNativeFileAt(handle, window, recordSize, length) == recordSize)
            length = length > INT32_MAX - recordSize ? -1 : length + recordSize;
    }
    if (length < 0) {
        count = 0;
        fileBytes = INT32_MAX;
        return IoFailed("filelength");
    }
    count = length / recordSize;
    fileBytes = length;
    return 0;
}

void CACHE::NoteWritten(int64_t end) {
    if (end < 0) {
        fileBytes = INT32_MAX;
        return;
    }
    if (end > fileBytes) fileBytes = static_cast<int32_t>(std::min<int64_t>(end, INT32_MAX));
    // A file kept whole is written front to back: a write-back that reached end leaves everything before
    // end on the device.
    if (wholeEnd >= 0 && wholeEnd <= end) wholeWritten = wholeEnd;
}

int16_t CACHE::LoadWindow(int32_t newFirst) {
    if (Flush() != 0) return -1;
    first = 0;
    last = -1;
    // Only records below the count are read, and the count never reaches past 2 GB, so the offset fits.
    if (newFirst < 0) return IoFailed("load");
    const int32_t windowBytes = static_cast<int32_t>(windowRecords) * recordSize;
    if (writeOnly || newFirst >= count) {
        memset(window, 0, static_cast<size_t>(windowBytes));
    } else {
        const int32_t offset = newFirst * recordSize;
        const int64_t needed = std::min<int64_t>(windowRecords, count - newFirst) * recordSize;
        if (ReadNativeFileAt(handle, window, windowBytes, offset) < needed) return IoFailed("load");
        // The records past the end are zero, as the platform fills a gap that a write past the end leaves:
        // a later write there may make them part of the file (or of the range written back).
        memset(window + needed, 0, static_cast<size_t>(windowBytes - needed));
    }
    first = newFirst;
    last = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(newFirst) + windowRecords - 1, INT32_MAX));
    return 0;
}

int16_t CACHE::Flush() {
    if (handle < 0) return 1;
    if (dirtyMax < 0) return 0;
    return WriteBack() ? 0 : IoFailed("flush");
}

bool CACHE::WriteBack() {
    const int64_t offset = static_cast<int64_t>(first) * recordSize + dirtyMin;
    const int32_t bytes = dirtyMax + recordSize - dirtyMin;
    if (offset + bytes > lengthLimit ||
        WriteNativeFileAt(handle, window + dirtyMin, bytes, static_cast<int32_t>(offset)) != bytes) {
        NoteWritten(-1);
        return false;
    }
    NoteWritten(offset + bytes);
    dirtyMin = CLEAN_MIN;
    dirtyMax = CLEAN_MAX;
    return true;
}

int16_t CACHE::ReadRecord(void* buffer, int32_t index) {
    if (!InWindow(index) && LoadWindow(index) != 0) return -1;
    if (index >= count) return 0;
    memcpy(buffer, window + static_cast<size_t>(index - first) * recordSize, recordSize);
    return 1;
}

int16_t CACHE::WriteRecord(const void* buffer, int32_t index) {
    if (handle < 0) return -1;
    // The record's end must stay within the length limit (2 GB), or the write-back could never be placed.
    if (index < 0 || (static_cast<int64_t>(index) + 1) * recordSize > lengthLimit) return IoFailed("flush");
    if (windowRecords == 1) {
        // The record is overwritten whole, so a one-record window never needs reading.
        if (index != first || last < first) {
            if (Flush() != 0) return -1;
            first = last = index;
        }
    } else if (!InWindow(index) && LoadWindow(index) != 0) {
        return -1;
    }
    const int32_t offset = (index - first) * recordSize;
    memcpy(window + offset, buffer, recordSize);
    dirtyMin = std::min(dirtyMin, offset);
    dirtyMax = std::max(dirtyMax, offset);
    if (index >= count) count = index + 1;
    return 1;
}

int16_t CACHE::Dump() {
    if (Flush() != 0) return -1;
    if (!scratch && FlushNativeFile(handle) != 0) return IoFailed("dump");
    return 0;
}

void CACHE::DropPending() {
    dirtyMin = CLEAN_MIN;
    dirtyMax = CLEAN_MAX;
}

int16_t CACHE::ChSize(int32_t records) {
    if (scratch && records == 0 && handle >= 0) {
        // Nobody reads what an emptied scratch file held: its pending changes are dropped, not written; a
        // file that holds nothing on its device (its records, if any, never left memory) is left as it is;
        // and our own file, just emptied, leaves nothing to measure.
        DropPending();
        if (fileBytes != 0 && SetNativeFileLength(handle, 0) != 0) return IoFailed("chsize");
        fileBytes = 0;
        first = 0;
        last = -1;
        count = 0;
        error = 0;
        return 0;
    }
    if (Dump() != 0) return -1;
    const int64_t length = static_cast<int64_t>(records) * recordSize;
    if (records < 0 || length > INT32_MAX || SetNativeFileLength(handle, static_cast<int32_t>(length)) != 0)
        return IoFailed("chsize");
    if (RefreshCount() != 0) return -1;
    error = 0;
    return 0;
}

int16_t CACHE::Close() {
    if (handle < 0) return 0;
    if (wholeEnd >= 0) UnregisterCutBack(this);
    // A scratch file is deleted once its owner is done with it: what it has not written yet is never read.
    if (scratch) DropPending();
    const int16_t flushed = Flush();
    if (CloseHandle() != 0) return -1;
    return flushed == 0 ? 0 : -1;
}

int16_t CACHE::CloseHandle() {
    // A close may report a write that failed after it was taken (a network file system reports it there).
    // A file kept whole, not cut yet, is then cut back through a second handle kept open across the close,
    // which keeps the open's lock too; where none can be had, it is closed as any other.
    const int32_t spare = wholeEnd >= 0 && !error ? DuplicateNativeFile(handle) : -1;
    const int32_t closing = handle;
    handle = spare;
    int16_t result = FileClose(closing) == 0 ? 0 : IoFailed("close");
    handle = -1;
    if (spare >= 0 && FileClose(spare) != 0) result = IoFailed("close");
    return result;
}

int16_t CACHE::CloseChecked() {
    if (handle < 0) return -1;
    const int16_t closed = Close();
    return closed == 0 && error == 0 ? 0 : -1;
}

int16_t CACHE::IoFailed(const char* label) {
    if (!error) {
        error = 1;
        // Every failure of a file kept whole comes here, whichever write it was (a write-back in the middle,
        // the last one at Close or at the destruction, a piece past the length limit, one that the close
        // reports): the file never ends in part of a piece, and nothing is written to it after this.
        if (wholeEnd >= 0) CutBackToWhole();
        if (haltFlags & 1) FatalError("I/O FAILED (%s): Program Halted", label);
    }
    return -1;
}

int16_t CACHE::CutBackToWhole() {
    // Here, not in a derived cache: the destructor's Close, which may fail, runs when only this part of the
    // cache is left.
    if (handle < 0 || wholeEnd < 0) return -1;
    // The pending bytes past the last whole piece are never written.
    const int64_t keepInWindow = static_cast<int64_t>(wholeEnd) - static_cast<int64_t>(first) * recordSize;
    if (dirtyMax >= 0 && keepInWindow <= dirtyMin) {
        dirtyMin = CLEAN_MIN;
        dirtyMax = CLEAN_MAX;
    } else if (dirtyMax >= 0 && keepInWindow < dirtyMax + recordSize) {
        dirtyMax = static_cast<int32_t>(keepInWindow) - recordSize;
    }
    // Written without IoFailed, which is what calls this.
    const int32_t length = dirtyMax < 0 || WriteBack() ? wholeEnd : wholeWritten;
    // What could not be written is given up: nothing is written after the cut (a later write-back of the
    // window would land behind it).
    dirtyMin = CLEAN_MIN;
    dirtyMax = CLEAN_MAX;
    if (SetNativeFileLength(handle, length) != 0) return -1;
    // The window may hold the bytes that were dropped: it holds nothing from now on.
    first = 0;
    last = -1;
    count = length;
    fileBytes = length;
    wholeEnd = length;
    wholeWritten = length;
    return 0;
}

POS_CACHE::POS_CACHE(const char* path, int16_t mode, uint16_t windowSize, POOL* pool_, CACHE_HALT_FLAGS haltFlags_)
    : CACHE(path, mode, 1, windowSize, pool_, haltFlags_), position(0), atEnd(0) {
    Seek(0, mode == OpenAppend ? SeekEnd : SeekStart);
}

void POS_CACHE::KeepWhole() {
    if (handle < 0 || wholeEnd >= 0) return;
    // What the file holds already (appending) is whole and on the device.
    wholeEnd = position;
    wholeWritten = position;
    RegisterCutBack(CutBackForFatalPath, static_cast<CACHE*>(this));
}

int16_t POS_CACHE::ChSize(int32_t records) {
    if (CACHE::ChSize(records) != 0) return -1;
    return Rewind();
}

int16_t POS_CACHE::Seek(int32_t offset, int16_t origin) {
    int64_t base = 0;
    if (origin == SeekCurrent) base = position;
    else if (origin == SeekEnd) base = count;
    position = static_cast<int32_t>(std::clamp<int64_t>(base + offset, INT32_MIN, INT32_MAX));
    atEnd = 0;
    return 0;
}

int16_t POS_CACHE::Rewind() {
    error = 0;
    return Seek(0, SeekStart);
}

int16_t POS_CACHE::GetChar() {
    if (!InWindow(position) && LoadWindow(position) != 0) return -1;
    if (position >= count) {
        atEnd = 1;
        return -1;
    }
    atEnd = 0;
    return window[position++ - first];
}

void POS_CACHE::PutChar(int16_t byte) {
    if (error) return;
    const uint8_t value = static_cast<uint8_t>(byte);
    if (WriteRecord(&value, position) == 1) ++position;
}

int32_t POS_CACHE::Read(void* buffer, int32_t itemSize, int32_t itemCount) {
    if (itemSize <= 0 || itemCount <= 0) return error ? -1 : 0;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const int64_t end = static_cast<int64_t>(position) + static_cast<int64_t>(itemSize) * itemCount;
    int64_t copied = 0;
    while (position < end) {
        if (!InWindow(position)) {
            // A window or more that the file holds is read straight into the caller's buffer: the same bytes,
            // in one platform call rather than one per window.
            const int64_t direct = std::min<int64_t>(count, end) - position;
            if (!writeOnly && direct >= windowRecords) {
                if (!ReadPast(out + copied, static_cast<int32_t>(direct))) break;
                copied += direct;
                position = static_cast<int32_t>(position + direct);
                continue;
            }
            if (LoadWindow(position) != 0) break;
        }
        const int64_t stop = std::min<int64_t>({static_cast<int64_t>(last) + 1, count, end});
        if (stop <= position) {
            atEnd = 1;
            break;
        }
        memcpy(out + copied, window + (position - first), static_cast<size_t>(stop - position));
        copied += stop - position;
        position = static_cast<int32_t>(stop);
    }
    return error ? -1 : static_cast<int32_t>(copied / itemSize);
}

bool POS_CACHE::ReadPast(uint8_t* out, int32_t bytes) {
    // Pending changes of the window may lie in the stretch: they reach the file first, as a load would.
    if (Flush() != 0) return false;
    if (ReadNativeFileAt(handle, out, bytes, position) != bytes) {
        IoFailed("load");
        return false;
    }
    return true;
}

int32_t POS_CACHE::Write(const void* buffer, int32_t itemSize, int32_t itemCount) {
    if (itemSize <= 0 || itemCount <= 0) return 0;
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    const int64_t total = static_cast<int64_t>(itemSize) * itemCount;
    int64_t written = 0;
    while (written < total && !error) {
        const int32_t before = position;
        POS_CACHE::PutChar(in[written]);
        if (position == before) break;
        ++written;
    }
    return static_cast<int32_t>(written / itemSize);
}

int32_t POS_CACHE::ReadShort(int16_t* value) {
    uint8_t bytes[2];
    const int32_t items = Read(bytes, 2, 1);
    if (items == 1) *value = static_cast<int16_t>(bytes[0] | bytes[1] << 8);
    return items;
}

int32_t POS_CACHE::ReadLong(int32_t* value) {
    uint8_t bytes[4];
    const int32_t items = Read(bytes, 4, 1);
    if (items == 1)
        *value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                      static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return items;
}

void TEXT_CACHE::PutChar(int16_t ch) {
    if (ch == '\n') POS_CACHE::PutChar('\r');
    POS_CACHE::PutChar(ch);
}

void TEXT_CACHE::PutString(const char* text) {
    if (text == nullptr) return;
    for (; *text != '\0'; ++text) PutChar(static_cast<uint8_t>(*text));
}

void TEXT_CACHE::Printf(const char* format, ...) {
    char text[PRINTF_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    FormatBoundedV(text, sizeof text, format, args);
    va_end(args);
    PutString(text);
}

int16_t TEXT_CACHE::GetChar() {
    int16_t ch;
    do {
        ch = POS_CACHE::GetChar();
    } while (ch == '\r' || ch == 26);
    return ch;
}

char* TEXT_CACHE::GetLine(char* buffer, int32_t size, int16_t trimMode) {
    if (buffer == nullptr || size <= 0) return nullptr;
    int32_t stored = 0;
    while (stored < size - 1) {
        const int16_t ch = GetChar();
        if (ch < 0) break;
        buffer[stored++] = static_cast<char>(ch);
        if (ch == '\n') break;
    }
    buffer[stored] = '\0';
    if (stored == 0) return nullptr;
    return TrimLine(buffer, trimMode);
}
