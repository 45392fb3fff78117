// The block cache of the B-tree index: a CACHE whose window is split into separate block buffers, so that
// all blocks of a root-to-leaf path can be held at once. Only changed blocks are written, one per write.
#pragma once

#include <cstdint>

#include "foundation/files/cache.h"

// One buffer of the block table.
struct LRU_BLOCK {
    uint16_t dirty;  // 1 when the buffer holds changes not yet written
    int32_t block;   // block in the buffer, -1 for none
    uint8_t* data;   // recordSize bytes inside the cache's window
};

// A record of this cache is one block. The table is kept in load order (first = loaded most recently by a
// miss), and a miss always reuses the last entry: replacement is first-in-first-out by load time, so a hit
// costs neither a platform call nor a reordering. The window bounds of CACHE are not used.
class LRU_CACHE : public CACHE {
public:
    // nBuffers below 1 counts as 1. The table comes from the pool after the window (and goes back with
    // it) or, without a pool, from the heap.
    LRU_CACHE(const char* path, int16_t mode, uint16_t recordSize, uint16_t nBuffers, POOL* pool,
              CACHE_HALT_FLAGS haltFlags);
    ~LRU_CACHE() override;

    // Writes the dirty blocks, re-reads the record count and forgets every buffered block; 0 or -1.
    int16_t Refresh() override;
    // Writes every dirty block in table order; -1 at the first failure (the rest stay dirty), else 0.
    int16_t Flush() override;
    // 1 when the block was copied to buffer, 0 when it is at or past the record count (buffer untouched),
    // -1 on failure.
    int16_t ReadRecord(void* buffer, int32_t block) override;
    // Overwrites the whole block (it is not read first) and marks it dirty; 1, or -1 on failure.
    int16_t WriteRecord(const void* buffer, int32_t block) override;
    // Writes the dirty blocks, sets the length, then forgets every buffered block; 0 or -1.
    int16_t ChSize(int32_t records) override;

    // The buffer entry holding the block (read from the file when read is set), or null on failure.
    LRU_BLOCK* GetBlock(int32_t block, bool read);

    uint16_t BufferCount() const { return windowRecords; }
    const LRU_BLOCK* Table() const { return table; }
    // Blocks read from the file so far (hits and zero-filled blocks do not count).
    int32_t BlockReads() const { return blockReads; }

protected:
    // Every block becomes clean, its changes unwritten.
    void DropPending() override;

private:
    void ResetBlocks();
    int16_t FlushBlock(LRU_BLOCK* entry);
    int16_t ReadBlock(LRU_BLOCK* entry);
    // The byte offset of the block in the file; -1 when no 32-bit offset reaches it.
    int32_t BlockOffset(int32_t block) const;

    LRU_BLOCK* table;
    bool tableFromHeap;
    int32_t blockReads;
};
