// Memory pools: one block from the system, handed out by bumping a counter, released last-in-first-out.
#include "foundation/memory/pool.h"

#include <cstring>
#include <new>

#include "foundation/memory/fatal_error.h"
#include "foundation/port/memory.h"

// Null until created; CreateDefaultPool and FreeDefaultPool set and clear DefaultPool.
POOL* DefaultPool = nullptr;
POOL* ScratchPool = nullptr;
POOL* MainPool = nullptr;

namespace {

// Rounds up to the next multiple of POOL_ALIGNMENT, in 64 bits so that a used count near INT32_MAX
// cannot overflow; with an alignment of 16, 17 becomes 32 and 32 stays 32.
int64_t AlignUp(int64_t value) {
    return (value + POOL_ALIGNMENT - 1) / POOL_ALIGNMENT * POOL_ALIGNMENT;
}

// Steps back over the padded header; valid only for pointers that AllocateObject returned.
POOL_OBJECT_HEADER* HeaderOf(const void* object) {
    return reinterpret_cast<POOL_OBJECT_HEADER*>(const_cast<char*>(static_cast<const char*>(object)) -
                                                 POOL_HEADER_SIZE);
}

}  // namespace

// A size below 1 becomes 1, and a block the system refuses ends the process, so a constructed pool
// always has a block.
POOL::POOL(int32_t requested) : mode(0), size(requested < 1 ? 1 : requested), used(0), block(nullptr) {
    block = static_cast<char*>(SystemAllocate(static_cast<size_t>(size)));
    if (block == nullptr) FatalError("Cannot allocate pool");
}

POOL::POOL(int32_t blockSize, char* adopted) : mode(0), size(blockSize), used(0), block(adopted) {}

// Unlike the constructor, every failure answers null, and the block is given back when the POOL
// object itself cannot be had.
POOL* POOL::TryCreate(int32_t requested) {
    const int32_t blockSize = requested < 1 ? 1 : requested;
    char* adopted = static_cast<char*>(SystemAllocate(static_cast<size_t>(blockSize)));
    if (adopted == nullptr) return nullptr;
    POOL* pool = new (std::nothrow) POOL(blockSize, adopted);
    if (pool == nullptr) SystemFree(adopted);
    return pool;
}

void* POOL::operator new(std::size_t n) {
    void* object = SystemAllocate(n);
    if (object == nullptr) OutOfMemory();
    return object;
}

void* POOL::operator new(std::size_t n, const std::nothrow_t&) noexcept {
    return SystemAllocate(n);
}

void POOL::operator delete(void* object) noexcept {
    SystemFree(object);
}

// A mode-1 block was taken with AllocateObject from another pool, so giving it back rewinds that
// pool to the block's mark and also frees whatever was taken after it there.
POOL::~POOL() {
    switch (mode) {
    case 0:
        SystemFree(block);
        break;
    case 1:
        ReleaseToPool(block);
        break;
    default:
        FatalError("Cannot delete pool - unknown mode");
    }
}

// Never answers null: a negative or oversized request ends the process. Example with alignment 16,
// size 1024 and used 10: start is 16, n = 100 gives used 116 and returns block + 16, and the 6
// padding bytes stay unused until a release.
void* POOL::Allocate(int32_t n) {
    const int64_t start = AlignUp(used);
    if (n < 0 || start + n > size) FatalError("Memory pool empty (%ld)", static_cast<long>(size));
    used = static_cast<int32_t>(start + n);
    return block + start;
}

void* POOL::Allocate64K(uint32_t n) {
    if (n > MAX_64K_REQUEST) FatalError("64K violation");
    return Allocate(static_cast<int32_t>(n));
}

// The mark is taken before the alignment padding, so releasing to it reclaims the padding too; the
// size check runs before n + POOL_HEADER_SIZE is formed so that sum cannot overflow int32.
void* POOL::AllocateObject(int32_t n) {
    const int32_t mark = used;
    if (n < 0 || static_cast<int64_t>(n) + POOL_HEADER_SIZE > INT32_MAX)
        FatalError("Memory pool empty (%ld)", static_cast<long>(size));
    auto* header = static_cast<POOL_OBJECT_HEADER*>(Allocate(n + POOL_HEADER_SIZE));
    header->owner = this;
    header->mark = mark;
    return reinterpret_cast<char*>(header) + POOL_HEADER_SIZE;
}

// A mark above used belongs to memory already released, which is fatal; a lower mark drops
// everything taken after it.
void POOL::ReleaseTo(int32_t mark) {
    if (mark > used) FatalError("Stack-Order Violation");
    used = mark;
}

char* POOL::StrDup(const char* text) {
    if (text == nullptr) return nullptr;
    return StrNDup(text, static_cast<int32_t>(strlen(text)));
}

// A negative n gives an empty string; with the NUL added, Allocate64K ends the process for n above
// 65519.
char* POOL::StrNDup(const char* text, int32_t n) {
    if (n < 0) n = 0;
    char* copy = static_cast<char*>(Allocate64K(static_cast<uint32_t>(n) + 1));
    memcpy(copy, text, static_cast<size_t>(n));
    copy[n] = '\0';
    return copy;
}

// An object whose header has no owner is left alone; the result is always 0.
int16_t ReleaseToPool(void* object) {
    if (object == nullptr) return 0;
    POOL_OBJECT_HEADER* header = HeaderOf(object);
    if (header->owner != nullptr) header->owner->ReleaseTo(header->mark);
    return 0;
}

POOL* PoolOf(const void* object) {
    return HeaderOf(object)->owner;
}

// Zero is asked for as one byte, so a null answer can only mean the system refused.
void* HeapAllocate(uint32_t size) {
    if (size > MAX_64K_REQUEST) FatalError("64K violation");
    void* block = SystemAllocate(size == 0 ? 1 : size);
    if (block == nullptr) OutOfMemory();
    return block;
}

void HeapFree(void* block) {
    SystemFree(block);
}

void CreateDefaultPool(int32_t size) {
    DefaultPool = new POOL(size);
}

void FreeDefaultPool() {
    delete DefaultPool;
    DefaultPool = nullptr;
}

void* NEW_VIA_POOL::operator new(std::size_t n, POOL* pool) {
    return pool->AllocateObject(static_cast<int32_t>(n));
}

// Rewinds the owning pool to the object's mark, so objects must be deleted in the reverse order of
// their creation.
void NEW_VIA_POOL::operator delete(void* object) {
    ReleaseToPool(object);
}

void NEW_VIA_POOL::operator delete(void* object, POOL*) {
    ReleaseToPool(object);
}

// Same header as NEW_VIA_POOL, but plain delete is removed, so these objects go back only through
// DestroyInPool.
void* DELETE_VIA_POOL::operator new(std::size_t n, POOL* pool) {
    return pool->AllocateObject(static_cast<int32_t>(n));
}

void DELETE_VIA_POOL::operator delete(void* object, POOL*) {
    ReleaseToPool(object);
}
