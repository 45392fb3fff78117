// The block cache of the B-tree index: several block buffers over one file, replaced first-in-first-out
// by load time, each written back alone and only when it changed.
#include "foundation/index/lru_cache.h"

#include <climits>
#include <cstring>

#include "foundation/port/native_file.h"

LRU_CACHE::LRU_CACHE(const char* path, int16_t mode, uint16_t recordSize, uint16_t nBuffers, POOL* pool,
                     CACHE_HALT_FLAGS haltFlags)
    : CACHE(path, mode, recordSize, nBuffers < 1 ? 1 : nBuffers, pool, haltFlags),
      table(nullptr),
      tableFromHeap(pool == nullptr),
      blockReads(0) {
    const uint32_t tableSize = static_cast<uint32_t>(windowRecords) * sizeof(LRU_BLOCK);
    table = static_cast<LRU_BLOCK*>(pool != nullptr ? pool->Allocate64K(tableSize) : HeapAllocate(tableSize));
    ResetBlocks();
}

LRU_CACHE::~LRU_CACHE() {
    // Here, not in ~CACHE: only this class knows the dirty blocks.
    Close();
    if (tableFromHeap) HeapFree(table);
}

void LRU_CACHE::ResetBlocks() {
    for (uint16_t i = 0; i < windowRecords; ++i) {
        table[i].dirty = 0;
        table[i].block = -1;
        table[i].data = window + static_cast<size_t>(i) * recordSize;
    }
}

int32_t LRU_CACHE::BlockOffset(int32_t block) const {
    const int64_t offset = static_cast<int64_t>(block) * recordSize;
    return block < 0 || offset > INT32_MAX ? -1 : static_cast<int32_t>(offset);
}

int16_t LRU_CACHE::FlushBlock(LRU_BLOCK* entry) {
    if (!entry->dirty) return 0;
    if (handle < 0) return -1;
    const int32_t offset = BlockOffset(entry->block);
    if (offset < 0 || WriteNativeFileAt(handle, entry->data, recordSize, offset) != recordSize) {
        NoteWritten(-1);
        return IoFailed("FlushBlock");
    }
    NoteWritten(static_cast<int64_t>(offset) + recordSize);
    entry->dirty = 0;
    return 0;
}

int16_t LRU_CACHE::ReadBlock(LRU_BLOCK* entry) {
    if (handle < 0) return -1;
    if (writeOnly || entry->block >= count) {
        memset(entry->data, 0, recordSize);
        return 0;
    }
    ++blockReads;
    const int32_t offset = BlockOffset(entry->block);
    if (offset < 0 || ReadNativeFileAt(handle, entry->data, recordSize, offset) != recordSize)
        return IoFailed("ReadBlock");
    return 0;
}

LRU_BLOCK* LRU_CACHE::GetBlock(int32_t block, bool read) {
    for (uint16_t i = 0; i < windowRecords; ++i)
        if (table[i].block == block) return &table[i];
    LRU_BLOCK reused = table[windowRecords - 1];
    if (FlushBlock(&table[windowRecords - 1]) < 0) return nullptr;
    reused.dirty = 0;
    memmove(&table[1], &table[0], (windowRecords - 1) * sizeof(LRU_BLOCK));
    LRU_BLOCK* entry = &table[0];
    *entry = reused;
    entry->block = block;
    if (read && ReadBlock(entry) < 0) {
        // The buffer holds nothing trustworthy: a later hit must not hand it out.
        entry->block = -1;
        return nullptr;
    }
    return entry;
}

int16_t LRU_CACHE::ReadRecord(void* buffer, int32_t block) {
    if (block < 0) return -1;
    if (block >= count) return 0;
    LRU_BLOCK* entry = GetBlock(block, true);
    if (entry == nullptr) return -1;
    memcpy(buffer, entry->data, recordSize);
    return 1;
}

int16_t LRU_CACHE::WriteRecord(const void* buffer, int32_t block) {
    if (handle < 0 || block < 0) return -1;
    // The block's end must stay within the length limit (2 GB), or it could never be written back.
    if ((static_cast<int64_t>(block) + 1) * recordSize > lengthLimit) return IoFailed("FlushBlock");
    LRU_BLOCK* entry = GetBlock(block, false);
    if (entry == nullptr) return -1;
    memcpy(entry->data, buffer, recordSize);
    entry->dirty = 1;
    if (block >= count) count = block + 1;
    return 1;
}

int16_t LRU_CACHE::Flush() {
    for (uint16_t i = 0; i < windowRecords; ++i)
        if (FlushBlock(&table[i]) < 0) return -1;
    return 0;
}

void LRU_CACHE::DropPending() {
    for (uint16_t i = 0; i < windowRecords; ++i) table[i].dirty = 0;
}

int16_t LRU_CACHE::ChSize(int32_t records) {
    const int16_t result = CACHE::ChSize(records);
    ResetBlocks();
    return result;
}

int16_t LRU_CACHE::Refresh() {
    // CACHE::Refresh writes pending changes before it re-reads the count (through Flush, so the dirty
    // blocks here too); when that fails the blocks stay, rather than losing the changes.
    if (CACHE::Refresh() != 0) return -1;
    ResetBlocks();
    return 0;
}
