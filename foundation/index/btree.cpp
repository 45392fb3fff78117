// B-tree index files in fixed blocks: the search, the cursor walk, and the node split and merge rules that
// files made elsewhere depend on. A damaged file ends in the fatal error; it never makes us read or write
// outside our buffers.
#include "foundation/index/btree.h"

#include <algorithm>
#include <cstring>

#include "foundation/index/lru_cache.h"
#include "foundation/memory/fatal_error.h"

namespace {

// NUL bytes kept behind the node and scratch buffers: the key callbacks run strlen over stored keys, and
// in a damaged block a key may have no NUL of its own. Two, because a key/value entry holds two texts.
constexpr uint32_t GUARD_BYTES = 2;
// Node image, plus room for the sibling of a merge in the last third.
constexpr int32_t NODE_BUFFER_BLOCKS = 3;

// Thrown from inside an operation when a block could not be read or written (the cache's halt flags let the
// failure return), and caught by the operation's public entry: nothing the operation was doing may go on
// with blocks that never arrived or never left.
struct BTREE_TRANSFER_FAILED {};

int DefaultCompare(const char* key, const char* entryKey) {
    return strcmp(key, entryKey);
}

uint16_t Used(const uint8_t* node) {
    return BtreeGetU16(node);
}

void SetUsed(uint8_t* node, int32_t used) {
    BtreePutU16(node, static_cast<uint16_t>(used));
}

// The child field of the entry at offset, or the rightmost child when offset is used.
int32_t ChildAt(const uint8_t* node, int32_t offset) {
    return BtreeGetI32(node + offset);
}

void WriteFreshHeader(uint8_t* block, int32_t blockSize, int32_t maxKeyLength) {
    memset(block, 0, static_cast<size_t>(blockSize));
    BtreePutU16(block + BTREE_HEADER_BLOCK_SIZE, static_cast<uint16_t>(blockSize));
    BtreePutU16(block + BTREE_HEADER_MAX_KEY, static_cast<uint16_t>(maxKeyLength));
    BtreePutI32(block + BTREE_HEADER_CHECK, BtreeCheckWord(0, 0));
}

}  // namespace

int32_t BtreeTreeCount(int32_t blockSize) {
    return (blockSize - BTREE_HEADER_ROOTS) / 4;
}

int32_t BtreeMaxKeyLength(int32_t blockSize) {
    return blockSize / 4 - 9;
}

int32_t BtreeBlockForKey(int32_t maxKeyLength) {
    return 4 * maxKeyLength + 36;
}

int16_t BtreeKeyLength(const char* key) {
    return static_cast<int16_t>(strlen(key) + 1);
}

int32_t BtreeCheckWord(int32_t freeHead, int32_t root0) {
    return static_cast<int32_t>(static_cast<uint32_t>(freeHead) + static_cast<uint32_t>(root0) +
                                static_cast<uint32_t>(BTREE_CHECK_BASE));
}

int16_t BTREE::Create(POOL* pool, const char* path, int32_t size, int32_t keyLength, CACHE_HALT_FLAGS haltFlags) {
    if (keyLength <= 0) keyLength = BtreeMaxKeyLength(size);
    if (BtreeTreeCount(size) < 1 || size > BTREE_MAX_BLOCK_SIZE || keyLength < 1 ||
        keyLength > BtreeMaxKeyLength(size))
        FatalError("B-Tree(%s) Invalid block size", path);
    CACHE file(path, OpenCreateUpdate, static_cast<uint16_t>(size), 1, pool, haltFlags);
    if (!file.IsOpen()) return 1;
    auto* header = static_cast<uint8_t*>(HeapAllocate(static_cast<uint32_t>(size)));
    WriteFreshHeader(header, size, keyLength);
    const bool written = file.WriteRecord(header, 0) == 1;
    HeapFree(header);
    return written && file.Close() == 0 ? 0 : 1;
}

int16_t BTREE::CreateSized(POOL* pool, const char* path, int32_t keyLength, int32_t size) {
    // The block size is worked out in 16 bits, as files of this kind always were.
    if (size <= 0) size = static_cast<int16_t>(static_cast<uint16_t>(4 * keyLength + 36 + 255) & 0xFF00);
    if (keyLength <= 0) keyLength = std::min(BtreeMaxKeyLength(size), 2047);
    if (keyLength >= 2048) return -2;
    return Create(pool, path, size, keyLength, HALT_ON_FAILURE) == 0 ? 0 : -1;
}

BTREE::BTREE(POOL* pool, const char* path, int16_t mode, uint16_t nBuffers, CACHE_HALT_FLAGS haltFlags)
    : opening(1), cache(nullptr), openMode(mode), blockSize(0), maxKeyLength(0), freeHead(0), treeCount(0),
      mergeThreshold(0), roots(nullptr), nodeBuffer(nullptr), scratch(nullptr), entryBuffer(nullptr),
      entrySize(0), compare(DefaultCompare), keyLength(BtreeKeyLength), selectedTree(-1), selectedRoot(0),
      pathBlocks{}, pathOffsets{}, depth(-1), cursorState(BTREE_BEFORE_FIRST), headerChanged(0),
      emptied(0), failed(1) {
    // The block size is learnt through a cache of 2-byte records before the real cache can be made.
    auto* probe = new (pool) LRU_CACHE(path, mode, 2, 1, pool, haltFlags);
    if (!probe->IsOpen()) {
        DestroyInPool(probe);
        return;
    }
    uint8_t sizeField[2] = {0, 0};
    probe->ReadRecord(sizeField, 0);
    // A read that failed (where the halt flags let it) is no size: the index stays unopened.
    const bool unreadable = probe->ErrorFlag() != 0;
    DestroyInPool(probe);
    if (unreadable) return;
    const int32_t size = BtreeGetU16(sizeField);
    if (size < 1 || size > BTREE_MAX_BLOCK_SIZE) FatalError("BTREE(%s): Invalid block size", path);
    blockSize = static_cast<uint16_t>(size);

    cache = new (pool) LRU_CACHE(path, mode, blockSize, nBuffers, pool, haltFlags);
    if (!cache->IsOpen()) return;
    if (static_cast<uint32_t>(NODE_BUFFER_BLOCKS) * blockSize > MAX_64K_REQUEST) FatalError("64K violation");
    const int32_t nodeBytes = NODE_BUFFER_BLOCKS * size + static_cast<int32_t>(GUARD_BYTES);
    nodeBuffer = static_cast<uint8_t*>(pool->Allocate(nodeBytes));
    memset(nodeBuffer, 0, static_cast<size_t>(nodeBytes));
    // At least a whole header's fixed part, so that a tiny block size still reads as zeros, not past it.
    const uint32_t scratchBytes = static_cast<uint32_t>(std::max(size, BTREE_HEADER_ROOTS + 4)) + GUARD_BYTES;
    scratch = static_cast<uint8_t*>(pool->Allocate64K(scratchBytes));
    memset(scratch, 0, scratchBytes);
    cache->ReadRecord(scratch, 0);
    if (cache->ErrorFlag() != 0) return;

    freeHead = BtreeGetI32(scratch + BTREE_HEADER_FREE_HEAD);
    if (BtreeGetI32(scratch + BTREE_HEADER_CHECK) != BtreeCheckWord(freeHead, BtreeGetI32(scratch + BTREE_HEADER_ROOTS)))
        FatalError("BXW/BX3 storage mismatch (%s)", path);
    maxKeyLength = BtreeGetU16(scratch + BTREE_HEADER_MAX_KEY);
    const int32_t trees = BtreeTreeCount(size);
    if (trees < 1 || maxKeyLength < 1 || maxKeyLength > BtreeMaxKeyLength(size))
        FatalError("BTREE(%s): Invalid header", path);
    treeCount = static_cast<uint16_t>(trees);
    mergeThreshold = static_cast<uint16_t>(size / 2 - 4 - maxKeyLength);

    entryBuffer = static_cast<uint8_t*>(pool->Allocate64K(maxKeyLength + BTREE_ENTRY_KEY));
    roots = static_cast<int32_t*>(pool->Allocate64K(static_cast<uint32_t>(trees) * sizeof(int32_t)));
    for (int32_t t = 0; t < trees; ++t) roots[t] = BtreeGetI32(scratch + BTREE_HEADER_ROOTS + 4 * t);
    Select(0);
    opening = 0;
    failed = 0;
}

BTREE::~BTREE() {
    // A scratch index is deleted after this: its header would be written for nobody.
    if (opening == 0 && !cache->IsScratch()) WriteHeader();
    // The cache's window was taken before every buffer of this object, so they go back with it.
    if (cache != nullptr) DestroyInPool(cache);
}

int32_t BTREE::BlockCount() const {
    return cache != nullptr ? cache->Count() : 0;
}

void BTREE::LimitLength(int32_t bytes) {
    if (cache != nullptr) cache->LimitLength(bytes);
}

void BTREE::SetCallbacks(BTREE_COMPARE compareFunction, BTREE_KEY_LENGTH keyLengthFunction) {
    compare = compareFunction != nullptr ? compareFunction : DefaultCompare;
    keyLength = keyLengthFunction != nullptr ? keyLengthFunction : BtreeKeyLength;
}

void BTREE::Select(int16_t tree) {
    if (tree < 0 || tree >= treeCount) FatalError("BTREE: Invalid select (%d)", tree);
    if (selectedTree >= 0) roots[selectedTree] = selectedRoot;
    selectedTree = tree;
    selectedRoot = roots[tree];
    depth = -1;
    cursorState = BTREE_BEFORE_FIRST;
}

// ---- Failed transfers ----

void BTREE::TransferFailed() {
    throw BTREE_TRANSFER_FAILED();
}

template <typename OPERATION>
bool BTREE::Guarded(OPERATION operation) {
    if (failed != 0) return false;
    try {
        operation();
        return true;
    } catch (const BTREE_TRANSFER_FAILED&) {
        failed = 1;
        depth = -1;
        cursorState = BTREE_AFTER_LAST;
        return false;
    }
}

// ---- Blocks and entries ----

void BTREE::InvalidPointer() const {
    // The handle's low byte names the file, as it always has; the block count tells its size.
    FatalError("BTREE: Invalid pointer (%d, %ld)", static_cast<int>(static_cast<int8_t>(cache->Handle() & 0xFF)),
               static_cast<long>(cache->Count()));
}

void BTREE::ReadNode(uint8_t* into, int32_t block) {
    if (block <= 0 || block >= cache->Count()) InvalidPointer();
    const int16_t read = cache->ReadRecord(into, block);
    if (read < 0) TransferFailed();
    if (read != 1) InvalidPointer();
    const int32_t used = Used(into);
    if (used < BTREE_NODE_FIRST_ENTRY || used + BTREE_LINK_SIZE > blockSize) FatalError("BTREE: Invalid internal node");
}

void BTREE::LoadLevel(int16_t level, int32_t block) {
    if (level < 0 || level >= BTREE_MAX_DEPTH) InvalidPointer();
    ReadNode(nodeBuffer, block);
    pathBlocks[level] = block;
}

void BTREE::WriteNode(uint8_t* node, int32_t block) {
    // The bytes after the rightmost child carry nothing; zeros keep the file free of stale entries.
    const int32_t end = Used(node) + BTREE_LINK_SIZE;
    memset(node + end, 0, static_cast<size_t>(blockSize - end));
    if (cache->WriteRecord(node, block) < 0) TransferFailed();
}

int32_t BTREE::EntrySize(const uint8_t* node, int32_t offset) const {
    const int32_t length = keyLength(reinterpret_cast<const char*>(node + offset + BTREE_ENTRY_KEY));
    if (length < 1 || offset + BTREE_ENTRY_KEY + length > Used(node)) FatalError("BTREE: Invalid internal node");
    return BTREE_ENTRY_KEY + length;
}

int32_t BTREE::EntryBefore(const uint8_t* node, int32_t offset) const {
    const int32_t used = Used(node);
    int32_t before = BTREE_NODE_FIRST_ENTRY;
    for (int32_t at = BTREE_NODE_FIRST_ENTRY; at < offset && at < used; at += EntrySize(node, at)) before = at;
    return before;
}

// ---- Search and cursor ----

int16_t BTREE::Search(const char* key, int16_t mode) {
    depth = -1;
    cursorState = mode == BtreeFindFirst ? BTREE_AFTER_LAST : BTREE_BEFORE_FIRST;
    int16_t result = -1;
    for (int32_t block = selectedRoot; block != 0;) {
        LoadLevel(++depth, block);
        const int32_t used = Used(nodeBuffer);
        int32_t at = BTREE_NODE_FIRST_ENTRY;
        while (at < used) {
            const int order = compare(key, reinterpret_cast<const char*>(nodeBuffer + at + BTREE_ENTRY_KEY));
            if (order < 0) break;
            if (order == 0) {
                result = depth;
                if (mode == BtreeFindFirst) break;
            }
            at += EntrySize(nodeBuffer, at);
        }
        pathOffsets[depth] = at;
        block = ChildAt(nodeBuffer, at);
    }
    return result;
}

int16_t BTREE::Find(const char* key, int16_t mode, int32_t* valueOut) {
    int16_t seen = -1;
    Guarded([&] {
        seen = Search(key, mode);
        if (seen >= 0) {
            if (seen < depth) {
                depth = seen;
                LoadLevel(depth, pathBlocks[depth]);
            }
            if (mode != BtreeFindFirst) pathOffsets[depth] = EntryBefore(nodeBuffer, pathOffsets[depth]);
        } else if (mode != BtreeFindFirst) {
            StepToPrevious();
        } else if (depth >= 0 && pathOffsets[depth] >= Used(nodeBuffer)) {
            StepToPrevious();
            StepToNext();
        }
    });
    if (valueOut != nullptr) *valueOut = GetValue();
    // A failed index has no entries to find.
    return seen >= 0 && failed == 0 ? 0 : 1;
}

int32_t BTREE::GetValue() const {
    if (depth < 0 || pathOffsets[depth] >= Used(nodeBuffer)) return cursorState;
    return BtreeGetI32(nodeBuffer + pathOffsets[depth] + 4);
}

const char* BTREE::GetKey() const {
    if (depth < 0 || pathOffsets[depth] >= Used(nodeBuffer)) return nullptr;
    return reinterpret_cast<const char*>(nodeBuffer + pathOffsets[depth] + BTREE_ENTRY_KEY);
}

int32_t BTREE::DescendToFirst(int16_t level, int32_t block) {
    for (;;) {
        LoadLevel(level, block);
        pathOffsets[level] = BTREE_NODE_FIRST_ENTRY;
        block = ChildAt(nodeBuffer, BTREE_NODE_FIRST_ENTRY);
        if (block == 0) break;
        ++level;
    }
    depth = level;
    return ClimbForward();
}

int32_t BTREE::DescendToLast(int16_t level, int32_t block) {
    for (;;) {
        LoadLevel(level, block);
        pathOffsets[level] = Used(nodeBuffer);
        block = ChildAt(nodeBuffer, pathOffsets[level]);
        if (block == 0) break;
        ++level;
    }
    depth = level;
    return StepBack();
}

// From a position that may lie at a node's end, up to the next entry in key order.
int32_t BTREE::ClimbForward() {
    while (pathOffsets[depth] >= Used(nodeBuffer)) {
        if (depth == 0) {
            depth = -1;
            return cursorState = BTREE_AFTER_LAST;
        }
        --depth;
        LoadLevel(depth, pathBlocks[depth]);
    }
    return GetValue();
}

// From a leaf position back to the entry before it in key order.
int32_t BTREE::StepBack() {
    const int16_t start = depth;
    while (pathOffsets[depth] <= BTREE_NODE_FIRST_ENTRY) {
        if (depth == 0) {
            depth = -1;
            return cursorState = BTREE_BEFORE_FIRST;
        }
        --depth;
    }
    if (depth != start) LoadLevel(depth, pathBlocks[depth]);
    pathOffsets[depth] = EntryBefore(nodeBuffer, pathOffsets[depth]);
    return GetValue();
}

int32_t BTREE::Previous() {
    int32_t value = cursorState;
    return Guarded([&] { value = StepToPrevious(); }) ? value : cursorState;
}

int32_t BTREE::Next() {
    int32_t value = cursorState;
    return Guarded([&] { value = StepToNext(); }) ? value : cursorState;
}

int32_t BTREE::StepToPrevious() {
    if (depth < 0) {
        if (cursorState == BTREE_BEFORE_FIRST || selectedRoot == 0) return cursorState = BTREE_BEFORE_FIRST;
        return DescendToLast(0, selectedRoot);
    }
    const int32_t child = ChildAt(nodeBuffer, pathOffsets[depth]);
    if (child != 0) return DescendToLast(static_cast<int16_t>(depth + 1), child);
    return StepBack();
}

int32_t BTREE::StepToNext() {
    if (depth < 0) {
        if (cursorState == BTREE_AFTER_LAST || selectedRoot == 0) return cursorState = BTREE_AFTER_LAST;
        return DescendToFirst(0, selectedRoot);
    }
    int32_t at = pathOffsets[depth];
    if (at < Used(nodeBuffer)) at += EntrySize(nodeBuffer, at);
    pathOffsets[depth] = at;
    const int32_t child = ChildAt(nodeBuffer, at);
    if (child != 0) return DescendToFirst(static_cast<int16_t>(depth + 1), child);
    return ClimbForward();
}

// ---- Changes ----

void BTREE::MakeEntry(const char* key, int32_t value, int32_t child) {
    const int32_t length = keyLength(key);
    if (length > maxKeyLength || length < 1 || value < 0) FatalError("BTREE: Invalid (Key,Index)");
    BtreePutI32(entryBuffer, child);
    BtreePutI32(entryBuffer + 4, value);
    memcpy(entryBuffer + BTREE_ENTRY_KEY, key, static_cast<size_t>(length));
    entrySize = BTREE_ENTRY_KEY + length;
}

void BTREE::Insert(const char* key, int32_t value, int16_t mode) {
    Guarded([&] {
        emptied = 0;
        MakeEntry(key, value, 0);
        Search(key, mode);
        Update(false, true);
    });
}

void BTREE::Delete() {
    Guarded([&] {
        if (depth < 0 || pathOffsets[depth] >= Used(nodeBuffer)) return;
        emptied = 0;
        const int32_t child = ChildAt(nodeBuffer, pathOffsets[depth]);
        if (child == 0) {
            Update(true, false);
            return;
        }
        // An inner entry gives way to its in-order predecessor, which then leaves its leaf.
        StepToPrevious();
        if (depth < 0 || ChildAt(nodeBuffer, pathOffsets[depth]) != 0) FatalError("BTREE: Invalid internal node");
        MakeEntry(GetKey(), GetValue(), child);
        StepToNext();
        Update(true, true);
        StepToPrevious();
        Update(true, false);
        StepToNext();
    });
}

void BTREE::RemoveAt(int16_t level) {
    const int32_t at = pathOffsets[level];
    const int32_t used = Used(nodeBuffer);
    if (at >= used) FatalError("BTREE: Invalid internal node");
    const int32_t size = EntrySize(nodeBuffer, at);
    memmove(nodeBuffer + at, nodeBuffer + at + size, static_cast<size_t>(used + BTREE_LINK_SIZE - at - size));
    SetUsed(nodeBuffer, used - size);
}

void BTREE::InsertAt(int16_t level) {
    const int32_t at = pathOffsets[level];
    const int32_t used = Used(nodeBuffer);
    memmove(nodeBuffer + at + entrySize, nodeBuffer + at, static_cast<size_t>(used + BTREE_LINK_SIZE - at));
    memcpy(nodeBuffer + at, entryBuffer, static_cast<size_t>(entrySize));
    SetUsed(nodeBuffer, used + entrySize);
}

void BTREE::ShiftPathDown() {
    // The levels 0 .. depth are all in use; one more must still fit.
    if (depth >= BTREE_MAX_DEPTH - 1) InvalidPointer();
    for (int32_t level = std::max<int32_t>(depth, 0); level >= 0; --level) {
        pathBlocks[level + 1] = pathBlocks[level];
        pathOffsets[level + 1] = pathOffsets[level];
    }
    ++depth;
}

void BTREE::ShiftPathUp() {
    for (int32_t level = 0; level + 1 < BTREE_MAX_DEPTH; ++level) {
        pathBlocks[level] = pathBlocks[level + 1];
        pathOffsets[level] = pathOffsets[level + 1];
    }
    --depth;
}

// A split reached the root: a new, empty root whose rightmost child is the old one takes level 0.
void BTREE::MakeNewRoot() {
    const int32_t block = AllocateBlock();
    ShiftPathDown();
    pathBlocks[0] = block;
    pathOffsets[0] = BTREE_NODE_FIRST_ENTRY;
    SetUsed(nodeBuffer, BTREE_NODE_FIRST_ENTRY);
    BtreePutI32(nodeBuffer + BTREE_NODE_FIRST_ENTRY, selectedRoot);
    selectedRoot = block;
    headerChanged = 1;
}

// Merges the node at level with a sibling through their separator in the parent; the separator becomes
// the entry to remove one level up. Returns the block that the merge frees.
int32_t BTREE::MergeWithSibling(int16_t level) {
    uint8_t* parent = scratch;
    uint8_t* node = nodeBuffer;
    uint8_t* sibling = nodeBuffer + 2 * blockSize;
    ReadNode(parent, pathBlocks[level - 1]);
    const int32_t used = Used(node);
    int32_t separator = pathOffsets[level - 1];
    if (separator < Used(parent)) {
        // This node first, then the separator, then the right sibling, in the right sibling's block.
        const int32_t separatorSize = EntrySize(parent, separator);
        const int32_t rightBlock = ChildAt(parent, separator + separatorSize);
        ReadNode(sibling, rightBlock);
        const int32_t rightmost = ChildAt(node, used);
        memcpy(node + used, parent + separator, static_cast<size_t>(separatorSize));
        BtreePutI32(node + used, rightmost);
        const int32_t rightUsed = Used(sibling);
        memcpy(node + used + separatorSize, sibling + BTREE_NODE_FIRST_ENTRY,
               static_cast<size_t>(rightUsed + BTREE_LINK_SIZE - BTREE_NODE_FIRST_ENTRY));
        SetUsed(node, used + separatorSize + rightUsed - BTREE_NODE_FIRST_ENTRY);
        const int32_t freed = pathBlocks[level];
        pathBlocks[level] = rightBlock;
        return freed;
    }
    // The rightmost child merges with its left sibling and keeps its own block.
    if (separator <= BTREE_NODE_FIRST_ENTRY) FatalError("BTREE: Invalid internal node");
    separator = EntryBefore(parent, separator);
    pathOffsets[level - 1] = separator;
    const int32_t separatorSize = EntrySize(parent, separator);
    const int32_t leftBlock = ChildAt(parent, separator);
    ReadNode(sibling, leftBlock);
    const int32_t leftUsed = Used(sibling);
    const int32_t shift = leftUsed + separatorSize - BTREE_NODE_FIRST_ENTRY;
    memmove(node + BTREE_NODE_FIRST_ENTRY + shift, node + BTREE_NODE_FIRST_ENTRY,
            static_cast<size_t>(used + BTREE_LINK_SIZE - BTREE_NODE_FIRST_ENTRY));
    memcpy(node + BTREE_NODE_FIRST_ENTRY, sibling + BTREE_NODE_FIRST_ENTRY,
           static_cast<size_t>(leftUsed - BTREE_NODE_FIRST_ENTRY));
    memcpy(node + leftUsed, parent + separator, static_cast<size_t>(separatorSize));
    BtreePutI32(node + leftUsed, ChildAt(sibling, leftUsed));
    SetUsed(node, used + shift);
    pathOffsets[level] += shift;
    return leftBlock;
}

// Splits the overfull node at level around its middle entry: the entries before it go to newBlock, those
// after it stay in the node's block, and the middle entry waits in the entry buffer for the parent.
// Returns true when the cursor's path continues in the right half.
bool BTREE::Split(int16_t level, int32_t newBlock) {
    uint8_t* node = nodeBuffer;
    const int32_t used = Used(node);
    const int32_t middle = EntryBefore(node, blockSize / 2 + 1);
    const int32_t middleSize = EntrySize(node, middle);

    uint8_t* left = scratch;
    SetUsed(left, middle);
    memcpy(left + BTREE_NODE_FIRST_ENTRY, node + BTREE_NODE_FIRST_ENTRY,
           static_cast<size_t>(middle - BTREE_NODE_FIRST_ENTRY));
    BtreePutI32(left + middle, ChildAt(node, middle));
    WriteNode(left, newBlock);

    memcpy(entryBuffer, node + middle, static_cast<size_t>(middleSize));
    BtreePutI32(entryBuffer, newBlock);
    entrySize = middleSize;

    const int32_t cut = middle + middleSize - BTREE_NODE_FIRST_ENTRY;
    memmove(node + BTREE_NODE_FIRST_ENTRY, node + middle + middleSize,
            static_cast<size_t>(used + BTREE_LINK_SIZE - middle - middleSize));
    SetUsed(node, used - cut);
    WriteNode(node, pathBlocks[level]);

    const int32_t at = pathOffsets[level];
    if (at > middle) {
        pathOffsets[level] = at - cut;
        return true;
    }
    if (at == middle && depth == level) {
        depth = static_cast<int16_t>(level - 1);  // the cursor goes up with the middle entry
    } else {
        pathBlocks[level] = newBlock;
    }
    return false;
}

void BTREE::Update(bool remove, bool insert) {
    int16_t level = depth;
    bool cursorInRight = false;
    for (;;) {
        const bool pathInRight = cursorInRight;
        cursorInRight = false;
        if (remove) RemoveAt(level);
        if (insert) {
            if (level < 0) {
                MakeNewRoot();
                level = 0;
            }
            InsertAt(level);
            // The path now continues through the entry after the middle one, whose child is the right half.
            if (pathInRight) pathOffsets[level] += entrySize;
        }
        int32_t freed = 0;
        bool removeAbove = false;
        bool insertAbove = false;
        if (level > 0 && Used(nodeBuffer) + BTREE_LINK_SIZE < mergeThreshold) {
            freed = MergeWithSibling(level);
            removeAbove = true;
        }
        if (Used(nodeBuffer) == BTREE_NODE_FIRST_ENTRY) {
            if (level != 0) FatalError("BTREE: Invalid internal node");
            freed = selectedRoot;
            selectedRoot = ChildAt(nodeBuffer, BTREE_NODE_FIRST_ENTRY);
            headerChanged = 1;
            ShiftPathUp();
        } else if (Used(nodeBuffer) + BTREE_LINK_SIZE > blockSize) {
            const int32_t newBlock = freed != 0 ? freed : AllocateBlock();
            freed = 0;
            cursorInRight = Split(level, newBlock);
            insertAbove = true;
        } else {
            WriteNode(nodeBuffer, pathBlocks[level]);
        }
        if (freed != 0) FreeBlock(freed);
        if (!removeAbove && !insertAbove) break;
        remove = removeAbove;
        insert = insertAbove;
        --level;
        if (level >= 0) LoadLevel(level, pathBlocks[level]);
    }
    SettleCursor();
}

// After a change the cursor's node is read again; a cursor left at a node's end moves on in key order.
void BTREE::SettleCursor() {
    if (depth < 0) {
        cursorState = BTREE_AFTER_LAST;
        return;
    }
    LoadLevel(depth, pathBlocks[depth]);
    if (pathOffsets[depth] >= Used(nodeBuffer)) {
        StepToPrevious();
        StepToNext();
    }
}

int32_t BTREE::AllocateBlock() {
    if (freeHead == 0) return cache->Count();
    const int32_t block = freeHead;
    if (block < 0 || block >= cache->Count()) InvalidPointer();
    const int16_t read = cache->ReadRecord(scratch, block);
    if (read < 0) TransferFailed();
    if (read != 1) InvalidPointer();
    freeHead = BtreeGetI32(scratch);
    headerChanged = 1;
    return block;
}

void BTREE::FreeBlock(int32_t block) {
    memset(scratch, 0, blockSize);
    BtreePutI32(scratch, freeHead);
    if (cache->WriteRecord(scratch, block) < 0) TransferFailed();
    freeHead = block;
    headerChanged = 1;
}

// ---- Header ----

void BTREE::WriteHeader() {
    Guarded([&] {
        if (openMode == OpenRead || !headerChanged) return;
        memset(scratch, 0, blockSize);
        if (cache->ReadRecord(scratch, 0) < 0) TransferFailed();
        roots[selectedTree] = selectedRoot;
        BtreePutI32(scratch + BTREE_HEADER_FREE_HEAD, freeHead);
        BtreePutI32(scratch + BTREE_HEADER_CHECK, BtreeCheckWord(freeHead, roots[0]));
        for (int32_t t = 0; t < treeCount; ++t) BtreePutI32(scratch + BTREE_HEADER_ROOTS + 4 * t, roots[t]);
        if (cache->WriteRecord(scratch, 0) < 0) TransferFailed();
        headerChanged = 0;
    });
}

void BTREE::MarkScratch() {
    if (cache == nullptr) return;
    cache->MarkScratch();
    if (opening != 0) return;
    // An index still as it was created holds only a fresh header: emptying it has nothing to do.
    bool fresh = freeHead == 0 && selectedRoot == 0 && cache->Count() == 1;
    for (int32_t t = 0; fresh && t < treeCount; ++t) fresh = roots[t] == 0;
    if (fresh) emptied = 1;
}

void BTREE::Clear() {
    const bool cleared = Guarded([&] {
        // A scratch index is emptied before every record, mostly with nothing in it: its file already holds
        // exactly the fresh header, so only the state in memory is set again.
        if (emptied != 0 && cache->IsScratch()) return;
        if (cache->Empty() != 0) TransferFailed();
        WriteFreshHeader(scratch, blockSize, maxKeyLength);
        if (cache->WriteRecord(scratch, 0) < 0) TransferFailed();
        // A scratch index's header reaches the file with its other blocks, when its buffer is reused: nobody
        // reads the file before.
        if (!cache->IsScratch() && cache->Flush() != 0) TransferFailed();
    });
    if (!cleared) return;
    emptied = 1;
    for (int32_t t = 0; t < treeCount; ++t) roots[t] = 0;
    freeHead = 0;
    headerChanged = 0;
    selectedTree = -1;
    selectedRoot = 0;
    Select(0);
}
