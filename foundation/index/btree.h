// B-tree index files: ordered variable-length keys, each with a non-negative 32-bit value, in a file of
// fixed-size blocks, walked with a cursor. Files made elsewhere are read as they are, so the block layout,
// the header, the check word and the node split and merge rules here must never change.
#pragma once

#include <cstdint>

#include "foundation/files/cache.h"
#include "foundation/memory/pool.h"

class LRU_CACHE;

// File layout. Block 0 is the header; a block number of 0 in a child or root field means "none".
// Header: u16 block size, u16 maximum key length, i32 free-list head, i32 check, i32 roots to the block's end.
// Node: u16 used (offset just past the last entry), the entries, then the i32 rightmost child at used.
// Entry: i32 child (keys before the entry), i32 value, then the key's L bytes. All little-endian.
constexpr int32_t BTREE_HEADER_BLOCK_SIZE = 0;
constexpr int32_t BTREE_HEADER_MAX_KEY = 2;
constexpr int32_t BTREE_HEADER_FREE_HEAD = 4;
constexpr int32_t BTREE_HEADER_CHECK = 8;
constexpr int32_t BTREE_HEADER_ROOTS = 12;
constexpr int32_t BTREE_NODE_FIRST_ENTRY = 2;
constexpr int32_t BTREE_ENTRY_KEY = 8;
constexpr int32_t BTREE_LINK_SIZE = 4;

constexpr int32_t BTREE_MAX_BLOCK_SIZE = 0x7F00;
constexpr int32_t BTREE_MIN_CREATED_BLOCK_SIZE = 40;
constexpr int16_t BTREE_MAX_DEPTH = 32;
// Added to the free-list head and root 0 to make the header's check word.
constexpr int32_t BTREE_CHECK_BASE = 16;

// Cursor states reported when there is no current entry.
constexpr int32_t BTREE_BEFORE_FIRST = -1;
constexpr int32_t BTREE_AFTER_LAST = -2;

// Find and Insert modes. Find: FIRST goes to the first entry not below the key; any other value to the last
// entry equal to the key or, without one, the greatest entry below it. Insert: FIRST inserts before equal
// keys, any other value after them.
enum BTREE_FIND_MODE : int16_t {
    BtreeFindFirst = 1,
    BtreeFindLast = 2,
};

// compare (search key, entry key): negative, zero or positive. keyLength (entry key): the key's L bytes.
using BTREE_COMPARE = int (*)(const char* key, const char* entryKey);
using BTREE_KEY_LENGTH = int16_t (*)(const char* entryKey);

int32_t BtreeTreeCount(int32_t blockSize);      // (B - 12) / 4
int32_t BtreeMaxKeyLength(int32_t blockSize);   // B / 4 - 9
int32_t BtreeBlockForKey(int32_t maxKeyLength); // 4 K + 36, the smallest B that admits K
int16_t BtreeKeyLength(const char* key);        // the default: strlen + 1
// The header's check word: free-list head + root 0 + 16 in 32-bit arithmetic.
int32_t BtreeCheckWord(int32_t freeHead, int32_t root0);

// Little-endian fields of the file, at any alignment.
inline uint16_t BtreeGetU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline int32_t BtreeGetI32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline void BtreePutU16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}
inline void BtreePutI32(uint8_t* p, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
}

// Every inconsistency of a file (bad header, check word, pointer, node) is fatal: index files are data
// files of the installation, never input of a submission. A failed transfer is fatal only as the cache's
// halt flags make it: otherwise (a run's scratch index on a full device) the index has failed from then on
// (HasFailed): it finds nothing, changes nothing and writes nothing, and its owner gives up what it was doing.
class BTREE : public NEW_VIA_POOL {
public:
    // Makes a new, empty index file (an existing one is replaced); maxKeyLength <= 0 means B / 4 - 9.
    // 0 when created; 1 when the file could not be opened or written (with haltFlags 0 or 1 a failed
    // open is fatal instead).
    static int16_t Create(POOL* pool, const char* path, int32_t blockSize, int32_t maxKeyLength,
                          CACHE_HALT_FLAGS haltFlags);
    // Create with halt flags 1 and a block size fitted to the key length: blockSize <= 0 means
    // (4 K + 291) & 0xFF00; then maxKeyLength <= 0 means B / 4 - 9, at most 2047. A key length of 2048 or
    // more gives -2 and creates nothing; otherwise 0, or -1 when the file could not be made.
    static int16_t CreateSized(POOL* pool, const char* path, int32_t maxKeyLength, int32_t blockSize);

    // Opens an existing index; its cache and buffers come from pool (which must not be null). A failed
    // open or header read (only possible with halt flags that make them so) leaves the object unopened and
    // failed: test IsOpen.
    BTREE(POOL* pool, const char* path, int16_t openMode, uint16_t nBuffers, CACHE_HALT_FLAGS haltFlags);
    // Writes the header back when it changed, then writes the changed blocks and closes the file.
    ~BTREE();
    BTREE(const BTREE&) = delete;
    BTREE& operator=(const BTREE&) = delete;

    // Null selects the default (strcmp order; strlen + 1).
    void SetCallbacks(BTREE_COMPARE compare, BTREE_KEY_LENGTH keyLength);
    // Selects one of the file's trees and clears the cursor; the open and Clear select tree 0.
    void Select(int16_t tree);
    // Positions the cursor (see BTREE_FIND_MODE); 0 when an entry with an equal key exists, else 1.
    // valueOut, when given, receives GetValue.
    int16_t Find(const char* key, int16_t mode, int32_t* valueOut);
    // The current entry's value, or the cursor state (-1 before the first, -2 after the last).
    int32_t GetValue() const;
    // The current entry's key bytes (valid until the next operation), or null.
    const char* GetKey() const;
    // Move one entry; the new entry's value, or -1 (nothing before) / -2 (nothing after).
    int32_t Previous();
    int32_t Next();
    // Adds an entry (equal keys are kept, see BTREE_FIND_MODE); the cursor ends on it.
    void Insert(const char* key, int32_t value, int16_t mode);
    // Removes the current entry; the cursor ends on the entry that followed it. Nothing without one.
    void Delete();
    // Empties the file: a fresh header with the same block size and key length, no free blocks. A scratch
    // index that nothing has changed since it was last emptied is not written again.
    void Clear();
    // Writes roots, free-list head and check to block 0 when they changed and the file is writable.
    void WriteHeader();

    bool IsOpen() const { return opening == 0; }
    // A transfer of the file failed (or it never opened): every operation since has done nothing.
    bool HasFailed() const { return failed != 0; }
    uint16_t BlockSize() const { return blockSize; }
    uint16_t MaxKeyLength() const { return maxKeyLength; }
    uint16_t TreeCount() const { return treeCount; }
    int32_t FreeHead() const { return freeHead; }
    int32_t SelectedRoot() const { return selectedRoot; }
    // Whole blocks in the file, including blocks written but not yet flushed.
    int32_t BlockCount() const;
    // The block cache, for its statistics; null when the file did not open.
    const LRU_CACHE* Cache() const { return cache; }
    // Lowers the length past which the file does not grow (CACHE::LimitLength): for tests, which must reach
    // the end of an index without writing gigabytes.
    void LimitLength(int32_t bytes);
    // The index is its owner's scratch file: Clear never waits for the device (CACHE::MarkScratch), and
    // neither a Clear of an index still as created nor the end of the index writes anything.
    void MarkScratch();

private:
    // Ends the operation under way after a failed transfer (thrown to the public operation, which marks
    // the index failed); only for caches whose halt flags let the failure return.
    [[noreturn]] static void TransferFailed();
    // Runs one public operation, turning a failed transfer into the failed state; false when it failed.
    template <typename OPERATION>
    bool Guarded(OPERATION operation);
    // Reads a node into the buffer after checking the pointer and the node's used field.
    void ReadNode(uint8_t* into, int32_t block);
    // ReadNode into the node buffer as level's node of the path, checking the depth too.
    void LoadLevel(int16_t level, int32_t block);
    void WriteNode(uint8_t* node, int32_t block);
    [[noreturn]] void InvalidPointer() const;
    int32_t EntrySize(const uint8_t* node, int32_t offset) const;
    int32_t EntryBefore(const uint8_t* node, int32_t offset) const;

    int16_t Search(const char* key, int16_t mode);
    // Previous and Next inside an operation (a failed transfer goes on to the operation's entry).
    int32_t StepToPrevious();
    int32_t StepToNext();
    int32_t DescendToFirst(int16_t level, int32_t block);
    int32_t DescendToLast(int16_t level, int32_t block);
    int32_t ClimbForward();
    int32_t StepBack();
    void MakeEntry(const char* key, int32_t value, int32_t child);

    void Update(bool remove, bool insert);
    void RemoveAt(int16_t level);
    void InsertAt(int16_t level);
    void MakeNewRoot();
    int32_t MergeWithSibling(int16_t level);
    bool Split(int16_t level, int32_t newBlock);
    void ShiftPathDown();
    void ShiftPathUp();
    void SettleCursor();
    int32_t AllocateBlock();
    void FreeBlock(int32_t block);

    uint16_t opening;
    LRU_CACHE* cache;
    int16_t openMode;
    uint16_t blockSize;
    uint16_t maxKeyLength;
    int32_t freeHead;
    uint16_t treeCount;
    uint16_t mergeThreshold;
    int32_t* roots;
    uint8_t* nodeBuffer;   // 3 blocks: room for a node that exceeds one block during an insert or a merge
    uint8_t* scratch;      // the header image, a parent or the second node of a split, a freed block
    uint8_t* entryBuffer;  // the entry being inserted or moved up
    int32_t entrySize;
    BTREE_COMPARE compare;
    BTREE_KEY_LENGTH keyLength;
    int16_t selectedTree;
    int32_t selectedRoot;
    int32_t pathBlocks[BTREE_MAX_DEPTH];
    int32_t pathOffsets[BTREE_MAX_DEPTH];
    int16_t depth;  // level of the current entry; -1 when there is none
    int32_t cursorState;
    uint16_t headerChanged;
    uint16_t emptied;  // 1 from a Clear to the next Insert or Delete: the file holds only a fresh header
    uint16_t failed;   // 1 once a transfer failed, or when the file never opened
};
