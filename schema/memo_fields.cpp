// Memo and blob fields and their in-memory value store. Bytes cross files exactly as they are (binary
// caches, no CR added); files are only read as text to count a memo's lines.
#include "schema/memo_fields.h"

#include <cstring>

#include "foundation/files/cache.h"
#include "foundation/files/file_layer.h"
#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool_sizes.h"

namespace {

constexpr uint16_t FILE_WINDOW_SIZE = 512;
constexpr int32_t SAVE_PIECE_SIZE = 16000;
constexpr int32_t LOAD_BLOCK_SIZE = 4096;
// GetLine pieces: at most LINE_PIECE_SIZE - 1 characters each.
constexpr int32_t LINE_PIECE_SIZE = 512;

constexpr int32_t FILE_CANNOT_OPEN = -1;
constexpr int32_t FILE_LENGTH_UNKNOWN = -2;

// The length of the file at path, FILE_CANNOT_OPEN when it cannot be opened for reading, or
// FILE_LENGTH_UNKNOWN when its length cannot be read (2 GB or more).
int32_t FileLength(const char* path) {
    const int32_t handle = FileOpen(path, FILE_READ);
    if (handle < 0) return FILE_CANNOT_OPEN;
    const int32_t length = FileSize(handle);
    FileClose(handle);
    return length < 0 ? FILE_LENGTH_UNKNOWN : length;
}

// A pool from the heap for the short-lived file objects of one operation (a cache and its window, a scratch
// file). The field's own pool cannot serve: it may be a list's growth pool, sized for its items alone. Memory
// the system cannot give ends the process, as everywhere: a value refused for want of it would become a load
// message that the submission does not deserve.
class FILE_OBJECT_POOL {
public:
    FILE_OBJECT_POOL() : pool(new POOL(BLOB_FILE_POOL_SIZE)) {}
    ~FILE_OBJECT_POOL() { delete pool; }
    FILE_OBJECT_POOL(const FILE_OBJECT_POOL&) = delete;
    FILE_OBJECT_POOL& operator=(const FILE_OBJECT_POOL&) = delete;

    POOL* pool;
};

// Sizes and lengths compare as unsigned 32-bit numbers, so a negative maximum is no limit below 4 GB.
bool Exceeds(int32_t length, int32_t largest) {
    return largest != 0 && static_cast<uint32_t>(length) > static_cast<uint32_t>(largest);
}

}  // namespace

// ---------------------------------------------------------------- MEM_BLOB_DATA

MEM_BLOB_DATA::MEM_BLOB_DATA(int32_t largest) : maxSize(largest) {}

MEM_BLOB_DATA::~MEM_BLOB_DATA() {
    delete pool;
}

// The exact maximum when it is small or close, otherwise the size plus a margin; capacity never shrinks.
int16_t MEM_BLOB_DATA::EnsureCapacity(int32_t size) {
    const uint32_t wanted = static_cast<uint32_t>(size);
    const uint32_t largest = static_cast<uint32_t>(maxSize);
    if (pool != nullptr && wanted <= static_cast<uint32_t>(capacity)) return 0;
    if (Exceeds(size, maxSize)) return -1;
    uint64_t newCapacity = static_cast<uint64_t>(wanted) + BLOB_CAPACITY_MARGIN;
    if (wanted > 0 && wanted < largest && (largest <= BLOB_EXACT_CAPACITY_LIMIT || newCapacity >= largest))
        newCapacity = largest;
    if (newCapacity + BLOB_POOL_EXTRA > static_cast<uint64_t>(INT32_MAX)) return -1;
    // Memory the system cannot give for the value ends the process ("Cannot allocate pool"): refusing the
    // value would report a finding the submission does not have.
    POOL* fresh = new POOL(static_cast<int32_t>(newCapacity + BLOB_POOL_EXTRA));
    delete pool;
    pool = fresh;
    capacity = static_cast<int32_t>(newCapacity);
    data = static_cast<uint8_t*>(pool->Allocate(capacity));
    return 0;
}

int32_t MEM_BLOB_DATA::GetFileSize(const char* path) {
    const int32_t fileLength = FileLength(path);
    if (fileLength == FILE_CANNOT_OPEN) return 0;
    return fileLength < 0 ? -1 : fileLength;
}

int16_t MEM_BLOB_DATA::Read(void* buffer, int32_t size) const {
    if (static_cast<uint32_t>(size) < static_cast<uint32_t>(length)) return -1;
    if (length > 0) memcpy(buffer, data, static_cast<size_t>(length));
    return 0;
}

int16_t MEM_BLOB_DATA::Write(const void* bytes, int32_t n) {
    if (n == 0) return Clear();
    if (EnsureCapacity(n) < 0) return -1;
    memcpy(data, bytes, static_cast<size_t>(n));
    length = n;
    state = BIU_VALUED;
    return 0;
}

// The byte area stays allocated.
int16_t MEM_BLOB_DATA::Clear() {
    length = 0;
    state = BIU_BLANK;
    return 0;
}

int16_t MEM_BLOB_DATA::SetState(uint8_t newState) {
    if (newState != BIU_VALUED) Clear();
    state = newState;
    return 0;
}

// The state is not written: an empty value of any state gives an empty file. A failed save may leave a partly
// written file behind.
int16_t MEM_BLOB_DATA::SaveToFile(const char* path) const {
    FILE_OBJECT_POOL scratch;
    auto* cache = new (scratch.pool) BIN_CACHE(path, OpenCreate, FILE_WINDOW_SIZE, scratch.pool, HALT_NEVER);
    int16_t result = cache->IsOpen() ? 0 : -1;
    for (int32_t done = 0; result == 0 && done < length; done += SAVE_PIECE_SIZE) {
        const int32_t piece = length - done < SAVE_PIECE_SIZE ? length - done : SAVE_PIECE_SIZE;
        if (cache->Write(data + done, piece, 1) != 1) result = -1;
    }
    // The last window reaches the file only here; a failure to write it is a failed save.
    if (cache->Close() != 0) result = -1;
    DestroyInPool(cache);
    return result;
}

// On failure the value is cleared when bytes were already read over it or its area was replaced; otherwise
// the old value stays.
int16_t MEM_BLOB_DATA::LoadFromFile(const char* path) {
    const int32_t fileLength = GetFileSize(path);
    if (fileLength < 0) return -1;
    if (fileLength == 0) return Clear();
    const POOL* before = pool;
    if (EnsureCapacity(fileLength) < 0) return -1;
    const bool replaced = pool != before;

    FILE_OBJECT_POOL scratch;
    BIN_CACHE* cache = nullptr;
    if (scratch.pool != nullptr)
        cache = new (scratch.pool) BIN_CACHE(path, OpenRead, FILE_WINDOW_SIZE, scratch.pool, HALT_NEVER);
    int16_t result = cache != nullptr && cache->IsOpen() ? 0 : -1;
    int64_t total = 0;
    uint8_t block[LOAD_BLOCK_SIZE];
    while (result == 0) {
        const int32_t got = cache->Read(block, 1, LOAD_BLOCK_SIZE);
        if (got == 0) break;
        if (got < 0) {
            result = -1;
        } else if (total + got > capacity) {  // the file has grown since it was measured
            total += got;
            result = -1;
        } else {
            memcpy(data + total, block, static_cast<size_t>(got));
            total += got;
        }
    }
    DestroyInPool(cache);

    if (result < 0) {
        if (total > 0 || replaced) Clear();
        return -1;
    }
    if (total == 0) return Clear();
    length = static_cast<int32_t>(total);
    state = BIU_VALUED;
    return 0;
}

BLOB_DATA_INTERFACE* MEM_BLOB_DATA_INTERFACE_FACTORY::Create(SCHEMA_BASE_BLOB_FIELD* field) {
    return new (::PoolOf(field)) MEM_BLOB_DATA(field->GetInfo()->maxSize);
}

// ---------------------------------------------------------------- SCHEMA_BASE_BLOB_FIELD

SCHEMA_BASE_BLOB_FIELD::~SCHEMA_BASE_BLOB_FIELD() {
    delete store;
}

BASE_BUFFER& SCHEMA_BASE_BLOB_FIELD::GetText(BASE_BUFFER& buffer) const {
    buffer.SetText(GetTypeName());
    return buffer;
}

int16_t SCHEMA_BASE_BLOB_FIELD::SetText(const char* text) {
    const size_t n = text != nullptr ? strlen(text) : 0;
    if (n > static_cast<size_t>(INT32_MAX)) return -1;
    return Write(text, static_cast<int32_t>(n));
}

// A memo may receive a blob's bytes and the reverse; the target's own limits apply. Any other source gives
// its text form.
int16_t SCHEMA_BASE_BLOB_FIELD::Assign(const SCHEMA_FIELD& source) {
    const uint16_t type = source.GetInfo()->GetType();
    if ((type != MDM_MEMO && type != MDM_BLOB) || source.IsValued() == 0) return SCHEMA_FIELD::Assign(source);
    const auto& from = static_cast<const SCHEMA_BASE_BLOB_FIELD&>(source);
    return from.GetSize() > BLOB_ASSIGN_MEMORY_LIMIT ? AssignThroughFile(from) : AssignThroughMemory(from);
}

int16_t SCHEMA_BASE_BLOB_FIELD::AssignThroughMemory(const SCHEMA_BASE_BLOB_FIELD& source) {
    uint8_t bytes[BLOB_ASSIGN_MEMORY_LIMIT];
    const int16_t result = source.Read(bytes, BLOB_ASSIGN_MEMORY_LIMIT);
    if (result < 0) return result;
    return Write(bytes, source.GetSize());
}

// The scratch file is deleted with its object.
int16_t SCHEMA_BASE_BLOB_FIELD::AssignThroughFile(const SCHEMA_BASE_BLOB_FIELD& source) {
    FILE_OBJECT_POOL scratch;
    auto* file = new (scratch.pool) TEMPORARY_FILE;
    if (!file->IsCreated()) {
        delete file;
        return -1;
    }
    int16_t result = source.SaveToFile(file->name);
    if (result >= 0) result = LoadFromFile(file->name);
    delete file;
    return result;
}

int16_t SCHEMA_BASE_BLOB_FIELD::SetBlank() {
    store->Clear();
    SetModified(1);
    return 0;
}

void SCHEMA_BASE_BLOB_FIELD::Reset() {
    store->Clear();
    flags &= static_cast<uint8_t>(~FIELD_MODIFIED_BIT);
}

int16_t SCHEMA_BASE_BLOB_FIELD::SetStoreState(uint8_t state) {
    const int16_t result = store->SetState(state);
    if (result >= 0) SetModified(1);
    return result;
}

void SCHEMA_BASE_BLOB_FIELD::SetModified(int16_t flag) {
    if (flag != 0) flags |= FIELD_MODIFIED_BIT;
    else flags &= static_cast<uint8_t>(~FIELD_MODIFIED_BIT);
    if (flag != 0 && parent != nullptr) parent->ChildChanged(this, 1);
}

void SCHEMA_BASE_BLOB_FIELD::ChildChanged(SCHEMA_FIELD* changed, int16_t flag) {
    if (flag != 0) flags |= FIELD_MODIFIED_BIT;
    SCHEMA_FIELD::ChildChanged(changed, flag);
}

int16_t SCHEMA_BASE_BLOB_FIELD::SaveToFile(const char* path) const {
    return store->SaveToFile(path);
}

int16_t SCHEMA_BASE_BLOB_FIELD::LoadFromFile(const char* path) {
    if (ValidateFile(path) < 0) return -1;
    const int16_t result = store->LoadFromFile(path);
    if (result >= 0) SetModified(1);
    return result;
}

int16_t SCHEMA_BASE_BLOB_FIELD::Read(void* buffer, int32_t size) const {
    return store->Read(buffer, size);
}

int16_t SCHEMA_BASE_BLOB_FIELD::Write(const void* data, int32_t length) {
    if (ValidateData(data, length) < 0) return -1;
    const int16_t result = store->Write(data, length);
    if (result >= 0) SetModified(1);
    return result;
}

int16_t SCHEMA_BASE_BLOB_FIELD::ValidateFile(const char* path) {
    const int32_t fileLength = FileLength(path);
    if (fileLength < 0) return -1;
    return Exceeds(fileLength, GetInfo()->maxSize) ? -1 : 0;
}

int16_t SCHEMA_BASE_BLOB_FIELD::ValidateData(const void*, int32_t length) {
    return Exceeds(length, GetInfo()->maxSize) ? -1 : 0;
}

// ---------------------------------------------------------------- SCHEMA_BLOB_FIELD, SCHEMA_MEMO_FIELD

SCHEMA_BLOB_FIELD::SCHEMA_BLOB_FIELD(SCHEMA_BLOB_FIELD_INFO* descriptor, BLOB_DATA_INTERFACE_FACTORY* factory,
                                     SCHEMA_FIELD* parentField)
    : SCHEMA_BASE_BLOB_FIELD(parentField), info(descriptor) {
    store = factory->Create(this);
}

SCHEMA_MEMO_FIELD::SCHEMA_MEMO_FIELD(SCHEMA_MEMO_FIELD_INFO* descriptor, BLOB_DATA_INTERFACE_FACTORY* factory,
                                     SCHEMA_FIELD* parentField)
    : SCHEMA_BASE_BLOB_FIELD(parentField), info(descriptor) {
    store = factory->Create(this);
}

int16_t SCHEMA_MEMO_FIELD::ValidateFile(const char* path) {
    if (SCHEMA_BASE_BLOB_FIELD::ValidateFile(path) < 0) return -1;
    return HasLineLimits() && CheckFileLines(path) < 0 ? -1 : 0;
}

int16_t SCHEMA_MEMO_FIELD::ValidateData(const void* data, int32_t length) {
    if (SCHEMA_BASE_BLOB_FIELD::ValidateData(data, length) < 0) return -1;
    return HasLineLimits() && CheckLines(data, length) < 0 ? -1 : 0;
}

// LF ends a line and CR is not counted. A last line without LF counts unless the value ends in CR.
int16_t SCHEMA_MEMO_FIELD::CheckLines(const void* data, int32_t length) const {
    const uint32_t limit = info->maxLineLength;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint32_t lineLength = 0;
    uint32_t lines = 0;
    for (int32_t i = 0; i < length; ++i) {
        if (bytes[i] == '\n') {
            if (limit != 0 && lineLength > limit) return -1;
            ++lines;
            lineLength = 0;
        } else if (bytes[i] != '\r') {
            ++lineLength;
        }
    }
    if (length > 0 && bytes[length - 1] != '\r' && bytes[length - 1] != '\n') {
        if (limit != 0 && lineLength > limit) return -1;
        ++lines;
    }
    return info->maxLines != 0 && lines > info->maxLines ? -1 : 0;
}

// The file is read as text (CR and Ctrl-Z skipped) in pieces of at most LINE_PIECE_SIZE - 1 characters; a line
// longer than a piece is counted once.
int16_t SCHEMA_MEMO_FIELD::CheckFileLines(const char* path) {
    const uint32_t limit = info->maxLineLength;
    FILE_OBJECT_POOL scratch;
    auto* cache = new (scratch.pool) TEXT_CACHE(path, OpenRead, FILE_WINDOW_SIZE, nullptr, HALT_NEVER);
    int16_t result = cache->IsOpen() ? 0 : -1;
    uint32_t lineLength = 0;
    uint32_t lines = 0;
    char piece[LINE_PIECE_SIZE];
    const char* text = nullptr;
    while (result == 0 && (text = cache->GetLine(piece, LINE_PIECE_SIZE, 0)) != nullptr) {
        const size_t n = strlen(text);
        const bool endsWithLf = n > 0 && text[n - 1] == '\n';
        lineLength += static_cast<uint32_t>(endsWithLf ? n - 1 : n);
        if (limit != 0 && lineLength > limit) result = -1;
        else if (endsWithLf || n < static_cast<size_t>(LINE_PIECE_SIZE - 1)) {
            ++lines;
            lineLength = 0;
        }
    }
    // A last line without LF that filled its final piece exactly is a line too.
    if (lineLength > 0) ++lines;
    DestroyInPool(cache);
    if (result == 0 && info->maxLines != 0 && lines > info->maxLines) result = -1;
    return result;
}
