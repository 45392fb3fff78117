// The structure check of a B-tree index file, for tools and tests: header, nodes, key order, leaf depth
// and free list. It reads the file without trusting it (never outside the file or a buffer, never in a
// loop that a damaged pointer could close) and reports problems instead of ending the process.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LRU_CACHE;

// How a file's entries were written: the key-length rule decides where each entry ends.
enum BTREE_ENTRY_KIND : int16_t {
    BtreePlainKeys = 0,  // key text, NUL (the B-tree's default)
    BtreeKeyValue = 1,   // key text, NUL, value text, NUL (SXREF, SXREF2, PROPERTY_SERVER2 files)
};

// What the check learnt of the file; the header fields are valid when headerRead is set.
struct BTREE_CHECK_SUMMARY {
    bool headerRead = false;
    uint16_t blockSize = 0;
    uint16_t maxKeyLength = 0;
    int32_t freeHead = 0;
    int32_t check = 0;
    int32_t root = 0;  // of tree 0
    int32_t blocks = 0;  // whole blocks in the file, the header included
    int32_t nodes = 0;
    int32_t entries = 0;
    int32_t height = 0;  // levels of tree 0
    int32_t freeBlocks = 0;
    int32_t unreferencedBlocks = 0;  // neither a node nor on the free list
    int32_t problems = 0;
};

// Receives one line of text per problem found.
using BTREE_PROBLEM_SINK = void (*)(void* context, const char* text);

class BTREE_CHECKER {
public:
    // Problems beyond this many are counted but not passed to the sink.
    static constexpr int32_t MAX_REPORTED = 100;

    BTREE_CHECKER(BTREE_ENTRY_KIND kind, BTREE_PROBLEM_SINK sink, void* context);

    // Checks the file; the number of problems found (0: the structure is sound).
    int32_t Check(const char* path);
    const BTREE_CHECK_SUMMARY& Summary() const { return summary; }

private:
    void Problem(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // The block size from the file's first two bytes, or -1 (reported) when there is no usable one.
    int32_t ReadBlockSize(const char* path);
    // Takes the header fields from block 0; false (reported) when the trees cannot be walked.
    bool ReadHeader(std::vector<int32_t>* roots);
    void CheckTree(int32_t tree, int32_t root);
    void CheckNode(int32_t block, int32_t parent, int32_t level);
    // The entries' offsets; false (with a problem reported) when the node's layout is broken.
    bool ParseNode(const uint8_t* node, int32_t block, std::vector<int32_t>* offsets);
    int32_t KeyLength(const uint8_t* node, int32_t keyStart, int32_t end) const;
    void CheckFreeList();

    BTREE_ENTRY_KIND kind;
    BTREE_PROBLEM_SINK sink;
    void* context;
    LRU_CACHE* cache = nullptr;
    BTREE_CHECK_SUMMARY summary;
    std::vector<uint8_t> blockUse;  // per block: what reached it (none, node, free)
    int32_t leafDepth = -1;
    std::string previousKey;
    bool havePreviousKey = false;
};
