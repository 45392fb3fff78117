// The structure check of a B-tree index file. Every pointer is tested against the file's block count
// before it is followed, every block is visited at most once, and every entry is parsed within its node,
// so a damaged file is described rather than followed into a crash or an endless walk.
#include "foundation/index/btree_checker.h"

#include <cstdarg>
#include <cstring>

#include "foundation/index/btree.h"
#include "foundation/index/lru_cache.h"
#include "foundation/port/c_locale.h"
#include "foundation/port/native_file.h"

namespace {

// Marks what reached each block. A block that is reached while already marked is a second
// reference or a cycle, and it is reported instead of being walked again.
enum BLOCK_USE : uint8_t { UNSEEN = 0, NODE = 1, FREE = 2 };

// Block sizes above a third of MAX_64K_REQUEST (the B-tree's node buffer takes three blocks) are
// reported, but the file is still checked.
constexpr int32_t LIBRARY_BLOCK_LIMIT = static_cast<int32_t>(MAX_64K_REQUEST / 3);
constexpr size_t PROBLEM_TEXT_SIZE = 512;

}  // namespace

BTREE_CHECKER::BTREE_CHECKER(BTREE_ENTRY_KIND kind_, BTREE_PROBLEM_SINK sink_, void* context_)
    : kind(kind_), sink(sink_), context(context_) {}

void BTREE_CHECKER::Problem(const char* format, ...) {
    // The count rises even past MAX_REPORTED, so Check can say how many lines were held back.
    // Without a sink, problems are only counted.
    if (++summary.problems > MAX_REPORTED || sink == nullptr) return;
    char text[PROBLEM_TEXT_SIZE];
    va_list args;
    va_start(args, format);
    FormatBoundedV(text, sizeof text, format, args);
    va_end(args);
    sink(context, text);
}

// Probes the block size, reopens the file with records of that size, reads the header, walks every
// tree marking blocks, then walks the free list, and last counts blocks that nothing reached.
int32_t BTREE_CHECKER::Check(const char* path) {
    // Resetting the summary lets one checker check several files in turn.
    summary = BTREE_CHECK_SUMMARY();
    const int32_t size = ReadBlockSize(path);
    if (size > 0) {
        // Records are one block each. HALT_NEVER makes a failed open or read return, so it can be
        // reported instead of ending the process.
        LRU_CACHE blocks(path, OpenRead, static_cast<uint16_t>(size), 1, nullptr, HALT_NEVER);
        cache = &blocks;
        std::vector<int32_t> roots;
        if (blocks.IsOpen() && ReadHeader(&roots)) {
            // Block 0, the header, stays UNSEEN. CheckNode rejects 0 as a child, and the count
            // below starts at 1.
            blockUse.assign(static_cast<size_t>(summary.blocks), UNSEEN);
            // CheckTree returns at once for root 0, so an empty tree 0 leaves height 0.
            for (size_t tree = 0; tree < roots.size(); ++tree)
                if (tree == 0 || roots[tree] != 0) CheckTree(static_cast<int32_t>(tree), roots[tree]);
            // The free list is walked after every tree, so a free block that is also a node is
            // already marked NODE.
            CheckFreeList();
            for (int32_t block = 1; block < summary.blocks; ++block)
                if (blockUse[static_cast<size_t>(block)] == UNSEEN) ++summary.unreferencedBlocks;
        } else if (!blocks.IsOpen()) {
            Problem("the file cannot be opened");
        }
        // Cleared before blocks is destroyed, so no member points at a dead cache.
        cache = nullptr;
    }
    // With 130 problems, for example, the sink gets 100 lines, then "... 30 more problems".
    if (summary.problems > MAX_REPORTED && sink != nullptr) {
        char text[PROBLEM_TEXT_SIZE];
        FormatBounded(text, sizeof text, "... %ld more problems", static_cast<long>(summary.problems - MAX_REPORTED));
        sink(context, text);
    }
    return summary.problems;
}

int32_t BTREE_CHECKER::ReadBlockSize(const char* path) {
    // Two-byte records make record 0 exactly the block-size field, whatever the real block size
    // is.
    LRU_CACHE probe(path, OpenRead, 2, 1, nullptr, HALT_NEVER);
    if (!probe.IsOpen()) {
        Problem("the file cannot be opened");
        return -1;
    }
    uint8_t field[2];
    if (probe.ReadRecord(field, 0) != 1) {
        Problem("the file is too short to hold a block size");
        return -1;
    }
    const int32_t size = BtreeGetU16(field);
    // The lower bound of 16 is the 12 fixed header bytes plus root 0.
    if (size < BTREE_HEADER_ROOTS + 4 || size > BTREE_MAX_BLOCK_SIZE) {
        Problem("block size %ld is outside %d to %d", static_cast<long>(size), BTREE_HEADER_ROOTS + 4,
                BTREE_MAX_BLOCK_SIZE);
        return -1;
    }
    // Only reported: the size is still returned and used.
    if (size > LIBRARY_BLOCK_LIMIT)
        Problem("block size %ld is above %ld, the largest this library can open", static_cast<long>(size),
                static_cast<long>(LIBRARY_BLOCK_LIMIT));
    const int32_t length = FileSize(probe.Handle());
    // A trailing partial block is reported, but the check goes on with the whole blocks.
    if (length % size != 0)
        Problem("file length %ld is not a whole number of %ld-byte blocks", static_cast<long>(length),
                static_cast<long>(size));
    return size;
}

bool BTREE_CHECKER::ReadHeader(std::vector<int32_t>* roots) {
    const int32_t size = cache->RecordSize();
    std::vector<uint8_t> header(static_cast<size_t>(size));
    // The whole-block count bounds every root, child and free-list pointer tested later.
    summary.blocks = cache->Count();
    if (cache->ReadRecord(header.data(), 0) != 1) {
        Problem("the file is shorter than its header block");
        return false;
    }
    summary.headerRead = true;
    summary.blockSize = static_cast<uint16_t>(size);
    summary.maxKeyLength = BtreeGetU16(&header[BTREE_HEADER_MAX_KEY]);
    summary.freeHead = BtreeGetI32(&header[BTREE_HEADER_FREE_HEAD]);
    summary.check = BtreeGetI32(&header[BTREE_HEADER_CHECK]);
    summary.root = BtreeGetI32(&header[BTREE_HEADER_ROOTS]);
    // For example, free-list head 5 and root 3 expect 24.
    const int32_t expected = BtreeCheckWord(summary.freeHead, summary.root);
    if (summary.check != expected)
        Problem("check word %ld, expected %ld (free-list head + root 0 + 16)", static_cast<long>(summary.check),
                static_cast<long>(expected));
    // A bad key length is reported, but the trees are still walked against it.
    if (summary.maxKeyLength < 1 || summary.maxKeyLength > BtreeMaxKeyLength(size))
        Problem("maximum key length %u is outside 1 to %ld", summary.maxKeyLength,
                static_cast<long>(BtreeMaxKeyLength(size)));
    // Roots fill the rest of block 0: a 512-byte block holds (512 - 12) / 4 = 125.
    for (int32_t tree = 0; tree < BtreeTreeCount(size); ++tree)
        roots->push_back(BtreeGetI32(&header[static_cast<size_t>(BTREE_HEADER_ROOTS + 4 * tree)]));
    return true;
}

void BTREE_CHECKER::CheckTree(int32_t tree, int32_t root) {
    // Leaf depth and key order are checked per tree, so both restart here.
    leafDepth = -1;
    havePreviousKey = false;
    previousKey.clear();
    if (root == 0) return;
    if (root < 0 || root >= summary.blocks) {
        Problem("tree %ld: root %ld is outside the file (%ld blocks)", static_cast<long>(tree), static_cast<long>(root),
                static_cast<long>(summary.blocks));
        return;
    }
    CheckNode(root, 0, 0);
    // When no leaf was reached (a broken root), leafDepth stays -1 and the height is 0.
    if (tree == 0) summary.height = leafDepth + 1;
}

// Returns the entry's key bytes up to and including the NUL that ends them: one NUL for plain
// keys, the second for key-value entries ("ab\0cd\0" gives 6). The search never goes past end, and
// -1 means no terminator before it.
int32_t BTREE_CHECKER::KeyLength(const uint8_t* node, int32_t keyStart, int32_t end) const {
    const uint8_t* start = node + keyStart;
    const auto* nul = static_cast<const uint8_t*>(memchr(start, 0, static_cast<size_t>(end - keyStart)));
    if (nul != nullptr && kind == BtreeKeyValue) {
        const uint8_t* valueStart = nul + 1;
        nul = static_cast<const uint8_t*>(memchr(valueStart, 0, static_cast<size_t>(node + end - valueStart)));
    }
    return nul == nullptr ? -1 : static_cast<int32_t>(nul - start + 1);
}

bool BTREE_CHECKER::ParseNode(const uint8_t* node, int32_t block, std::vector<int32_t>* offsets) {
    const int32_t used = BtreeGetU16(node);
    // used must leave the rightmost child's 4 bytes inside the block: in a 512-byte block, used is
    // at most 508.
    if (used < BTREE_NODE_FIRST_ENTRY || used + BTREE_LINK_SIZE > summary.blockSize) {
        Problem("block %ld: used %ld does not fit the block", static_cast<long>(block), static_cast<long>(used));
        return false;
    }
    for (int32_t at = BTREE_NODE_FIRST_ENTRY; at < used;) {
        // An entry needs its 8 link and value bytes plus at least one key byte before used.
        const int32_t length = at + BTREE_ENTRY_KEY < used ? KeyLength(node, at + BTREE_ENTRY_KEY, used) : -1;
        if (length < 0) {
            Problem("block %ld, offset %ld: the entry runs past the node's end", static_cast<long>(block),
                    static_cast<long>(at));
            return false;
        }
        // The entry's end is still known, so parsing goes on.
        if (length > summary.maxKeyLength)
            Problem("block %ld, offset %ld: key length %ld exceeds the maximum %u", static_cast<long>(block),
                    static_cast<long>(at), static_cast<long>(length), summary.maxKeyLength);
        if (BtreeGetI32(node + at + 4) < 0)
            Problem("block %ld, offset %ld: negative value", static_cast<long>(block), static_cast<long>(at));
        offsets->push_back(at);
        at += BTREE_ENTRY_KEY + length;
    }
    // offsets ends up with one element per entry plus one, and each element starts with a child
    // link.
    offsets->push_back(used);  // the rightmost child
    return true;
}

void BTREE_CHECKER::CheckNode(int32_t block, int32_t parent, int32_t level) {
    // The depth cap bounds the recursion, whatever child links the file holds.
    if (level >= BTREE_MAX_DEPTH) {
        Problem("block %ld: the tree is deeper than %d levels", static_cast<long>(block), BTREE_MAX_DEPTH);
        return;
    }
    if (block <= 0 || block >= summary.blocks) {
        Problem("block %ld: child %ld is outside the file (%ld blocks)", static_cast<long>(parent),
                static_cast<long>(block), static_cast<long>(summary.blocks));
        return;
    }
    // Testing the mark before reading stops a cycle of child links.
    if (blockUse[static_cast<size_t>(block)] != UNSEEN) {
        Problem("block %ld is reached a second time (from block %ld)", static_cast<long>(block),
                static_cast<long>(parent));
        return;
    }
    blockUse[static_cast<size_t>(block)] = NODE;
    ++summary.nodes;
    // Two NULs behind the block, as in the B-tree's own buffers.
    std::vector<uint8_t> node(static_cast<size_t>(summary.blockSize) + 2, 0);
    std::vector<int32_t> offsets;
    if (cache->ReadRecord(node.data(), block) != 1) {
        Problem("block %ld cannot be read", static_cast<long>(block));
        return;
    }
    if (!ParseNode(node.data(), block, &offsets)) return;
    const size_t entries = offsets.size() - 1;
    summary.entries += static_cast<int32_t>(entries);
    if (entries == 0) Problem("block %ld: a node without entries", static_cast<long>(block));

    // Counts non-zero links among the entries and the rightmost child. A node must be all interior
    // (every link set) or all leaf (none set).
    size_t children = 0;
    for (int32_t at : offsets)
        if (BtreeGetI32(&node[static_cast<size_t>(at)]) != 0) ++children;
    if (children != 0 && children != offsets.size()) {
        Problem("block %ld: some entries have children and some do not", static_cast<long>(block));
        // The children of a mixed node are not followed.
        return;
    }
    if (children == 0) {
        // The first leaf found in the tree sets the depth that every other leaf must match.
        if (leafDepth < 0) leafDepth = level;
        else if (leafDepth != level)
            Problem("block %ld: a leaf at depth %ld, other leaves at depth %ld", static_cast<long>(block),
                    static_cast<long>(level), static_cast<long>(leafDepth));
    }
    // In-order walk: the child before entry i, then entry i's key. The last offset holds only the
    // rightmost child, hence the break.
    for (size_t i = 0; i < offsets.size(); ++i) {
        const int32_t at = offsets[i];
        if (children != 0) CheckNode(BtreeGetI32(&node[static_cast<size_t>(at)]), block, level + 1);
        if (i == entries) break;
        const char* key = reinterpret_cast<const char*>(&node[static_cast<size_t>(at + BTREE_ENTRY_KEY)]);
        // The key's NUL lies before used (KeyLength found it), so strcmp stays in the buffer.
        // Equal keys pass, and for key-value entries only the key text is compared.
        if (havePreviousKey && strcmp(key, previousKey.c_str()) < 0)
            Problem("block %ld, offset %ld: key out of order", static_cast<long>(block), static_cast<long>(at));
        previousKey = key;
        havePreviousKey = true;
    }
}

void BTREE_CHECKER::CheckFreeList() {
    std::vector<uint8_t> data(summary.blockSize);
    int32_t from = 0;
    // Each free block's first i32 names the next free block, and 0 ends the list.
    for (int32_t block = summary.freeHead; block != 0;) {
        if (block < 0 || block >= summary.blocks) {
            Problem("free list: block %ld (after block %ld) is outside the file", static_cast<long>(block),
                    static_cast<long>(from));
            return;
        }
        const uint8_t use = blockUse[static_cast<size_t>(block)];
        // One test catches both a cycle (FREE) and a block shared with a tree (NODE).
        if (use != UNSEEN) {
            Problem(use == FREE ? "free list: block %ld comes round again (a cycle)"
                                : "free list: block %ld is also a node of a tree",
                    static_cast<long>(block));
            return;
        }
        // Marked before the read, so an unreadable free block is still counted and not reported
        // again as unreferenced.
        blockUse[static_cast<size_t>(block)] = FREE;
        ++summary.freeBlocks;
        if (cache->ReadRecord(data.data(), block) != 1) {
            Problem("free list: block %ld cannot be read", static_cast<long>(block));
            return;
        }
        from = block;
        block = BtreeGetI32(data.data());
    }
}
