// B-tree index files: the file format (checked against bytes laid out by the tests themselves), the
// cursor, damaged files, and a randomized comparison with an in-memory model across reopenings.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/index/btree.h"
#include "foundation/index/btree_checker.h"
#include "foundation/memory/pool.h"
#include "support/index_bytes.h"
#include "support/temp_dir.h"

namespace {

// ---- The file format, written out by hand ----

// A two-level tree of 64-byte blocks with a duplicate key and one free block:
// root 1 = [m] with children 2 = [a c c] and 3 = [x z]; block 4 is free.
std::string TwoLevelFixture() {
    // Header: 64-byte blocks, key length 7, free-list head 4, root 1. Each entry is its left
    // child, its value and its key, and each node's final field is its rightmost child, so the
    // root [m] has children 2 and 3 and leaf entries carry child 0. The duplicate keys are the two
    // "c" entries, values 3 then 4.
    return IndexHeaderBlock(64, 7, 4, 1) + IndexNodeBlock(64, {{2, 20, PlainKey("m")}}, 3) +
           IndexNodeBlock(64, {{0, 1, PlainKey("a")}, {0, 3, PlainKey("c")}, {0, 4, PlainKey("c")}}, 0) +
           IndexNodeBlock(64, {{0, 30, PlainKey("x")}, {0, 31, PlainKey("z")}}, 0) + IndexFreeBlock(64, 0);
}

class BtreeTest : public TempDirTest {
protected:
    // Opens for update by default, with four cache buffers. HALT_ON_FAILURE makes a failed open or
    // transfer end the process, which the death tests below rely on. The object comes from the
    // pool's form of new, and the tests release it with delete.
    BTREE* Open(const char* name, int16_t mode = OpenUpdate, uint16_t buffers = 4) {
        return new (&pool) BTREE(&pool, name, mode, buffers, HALT_ON_FAILURE);
    }

    // Every value met walking forward from the start, or backward from the end.
    static std::vector<int32_t> WalkForward(BTREE* btree) {
        std::vector<int32_t> values;
        // Select(0) picks tree 0 and starts the walk before its first entry. Next yields a
        // negative value once it runs off the end, and that ends the loop.
        btree->Select(0);
        for (int32_t v = btree->Next(); v >= 0; v = btree->Next()) values.push_back(v);
        // After the forward walk the cursor rests past the end, so a caller can walk backward with
        // Previous straight away.
        EXPECT_EQ(btree->GetValue(), BTREE_AFTER_LAST);
        return values;
    }

    // One pool of one megabyte serves every tree a test opens.
    POOL pool{1 << 20};
};

// ---- Creating ----

TEST_F(BtreeTest, CreatedFileIsOneHeaderBlock) {
    // Block size 512 and key length 96 are stored as given. A result of 0 means success.
    ASSERT_EQ(BTREE::Create(&pool, "new.idx", 512, 96, HALT_ON_FAILURE), 0);
    const std::string bytes = ReadFileBytes("new.idx");
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_EQ(GetLittleEndian(bytes, 0, 2), 512u);
    EXPECT_EQ(GetLittleEndian(bytes, 2, 2), 96u);
    EXPECT_EQ(GetLittleEndian(bytes, 4, 4), 0u);
    // Offset 4 is the free-list head, 0 for none. Offset 8 is a check word, 16 for this block
    // size.
    EXPECT_EQ(GetLittleEndian(bytes, 8, 4), 16u);
    EXPECT_EQ(bytes.substr(12), std::string(500, '\0'));  // 125 roots of 0
    EXPECT_EQ(bytes, IndexHeaderBlock(512, 96, 0, 0));
}

TEST_F(BtreeTest, CreateSizedFitsTheBlockToTheKey) {
    // Given only a key length, CreateSized picks the block: 500 gives 2048. Given only a block, it
    // picks the longest key that fits: 512 gives 119.
    ASSERT_EQ(BTREE::CreateSized(&pool, "k500.idx", 500, 0), 0);
    EXPECT_EQ(ReadFileBytes("k500.idx"), IndexHeaderBlock(2048, 500, 0, 0));
    ASSERT_EQ(BTREE::CreateSized(&pool, "b512.idx", 0, 512), 0);
    EXPECT_EQ(GetLittleEndian(ReadFileBytes("b512.idx"), 2, 2), 119u);
    // No block the format allows holds a 2048-byte key, so CreateSized returns -2 and creates no
    // file.
    EXPECT_EQ(BTREE::CreateSized(&pool, "k2048.idx", 2048, 0), -2);
    EXPECT_FALSE(FileExists("k2048.idx"));
    // At this pair the two helpers invert each other: 96-byte keys need 420-byte blocks, and 420
    // holds keys of 96. The tree count is the header room after offset 12 split into four-byte
    // roots: (512 - 12) / 4 = 125.
    EXPECT_EQ(BtreeBlockForKey(96), 420);
    EXPECT_EQ(BtreeMaxKeyLength(420), 96);
    EXPECT_EQ(BtreeTreeCount(512), 125);
}

TEST_F(BtreeTest, CreateRefusesShapesTheFormatCannotHold) {
    // The first two block sizes are below the smallest accepted size of 40, and the third is far
    // too large. A key of 120 in a 512-byte block is one past the 119 that CreateSized derives for
    // it.
    const int32_t shapes[][2] = {{39, 0}, {20, 0}, {0x7F04, 0}, {512, 120}};
    for (const auto& shape : shapes) {
        SCOPED_TRACE(testing::Message() << "B " << shape[0] << " K " << shape[1]);
        EXPECT_EXIT(BTREE::Create(&pool, "bad.idx", shape[0], shape[1], HALT_ON_FAILURE),
                    testing::ExitedWithCode(1), "FATAL ERROR: B-Tree\\(bad.idx\\) Invalid block size");
    }
    // With HALT_NEVER an unreachable path is reported as 1 instead of ending the process.
    EXPECT_EQ(BTREE::Create(&pool, "no-such-dir/x.idx", 512, 96, HALT_NEVER), 1);
    // The smallest block is accepted, and the key length stored for it is 1.
    EXPECT_EQ(BTREE::Create(&pool, "smallest.idx", 40, 0, HALT_ON_FAILURE), 0);
    EXPECT_EQ(GetLittleEndian(ReadFileBytes("smallest.idx"), 2, 2), 1u);
}

// ---- Reading files laid out by hand ----

TEST_F(BtreeTest, HandMadeFileIsReadAsLaidOut) {
    WriteFileBytes("hand.idx", TwoLevelFixture());
    // The file is opened read-only so the test can check afterwards that no byte changed.
    BTREE* btree = Open("hand.idx", OpenRead);
    EXPECT_EQ(btree->BlockSize(), 64);
    EXPECT_EQ(btree->MaxKeyLength(), 7);
    EXPECT_EQ(WalkForward(btree), (std::vector<int32_t>{1, 3, 4, 20, 30, 31}));
    std::vector<int32_t> backward;
    // The forward walk left the cursor past the end, so Previous starts at the last entry.
    for (int32_t v = btree->Previous(); v >= 0; v = btree->Previous()) backward.push_back(v);
    EXPECT_EQ(backward, (std::vector<int32_t>{31, 30, 20, 4, 3, 1}));
    EXPECT_EQ(btree->GetValue(), BTREE_BEFORE_FIRST);

    struct FIND_CASE {
        const char* key;
        int16_t mode;
        int16_t result;
        int32_t value;
    };
    // Mode 1 lands on the first entry whose key is at least the one sought, and mode 2 on the last
    // whose key is at most it. The result is 0 for an exact key and 1 otherwise. For "d", mode 1
    // climbs from leaf 2 to "m" (20), and mode 2 stays on the second "c" (4). With nothing to land
    // on, mode 1 gives -2 past the end and mode 2 gives -1 before the start.
    const FIND_CASE cases[] = {
        {"c", 1, 0, 3},  {"c", 2, 0, 4},   {"m", 1, 0, 20}, {"m", 2, 0, 20}, {"b", 1, 1, 3},   {"b", 2, 1, 1},
        {"n", 1, 1, 30}, {"n", 2, 1, 20},  {"d", 1, 1, 20}, {"d", 2, 1, 4},  {"zz", 1, 1, -2}, {"zz", 2, 1, 31},
        {"0", 1, 1, 1},  {"0", 2, 1, -1},  {"z", 2, 0, 31}, {"a", 1, 0, 1},
    };
    for (const FIND_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " mode " << c.mode);
        int32_t value = 99;
        EXPECT_EQ(btree->Find(c.key, c.mode, &value), c.result);
        EXPECT_EQ(value, c.value);
    }
    // A null value pointer is accepted and the cursor still moves, here to "m" for "n" in mode 2.
    btree->Find("n", 2, nullptr);
    EXPECT_STREQ(btree->GetKey(), "m");
    // Past the end there is no key, so GetKey returns null.
    btree->Find("zz", 1, nullptr);
    EXPECT_EQ(btree->GetKey(), nullptr);
    delete btree;
    EXPECT_EQ(ReadFileBytes("hand.idx"), TwoLevelFixture());  // read-only: nothing written
}

TEST_F(BtreeTest, DeletingAnInnerEntryMovesItsPredecessorUp) {
    WriteFileBytes("hand.idx", TwoLevelFixture());
    BTREE* btree = Open("hand.idx");
    // This puts the cursor on the inner entry "m" in the root.
    ASSERT_EQ(btree->Find("m", 1, nullptr), 0);
    // The in-order predecessor of "m" takes its place in the root: the second "c" (4), the last
    // entry of leaf 2. That leaf then shrinks to two entries.
    btree->Delete();
    EXPECT_STREQ(btree->GetKey(), "x");  // the entry that followed the deleted one
    EXPECT_EQ(btree->GetValue(), 30);
    delete btree;
    const std::string bytes = ReadFileBytes("hand.idx");
    EXPECT_EQ(bytes.substr(64, 64), IndexNodeBlock(64, {{2, 4, PlainKey("c")}}, 3));
    EXPECT_EQ(bytes.substr(128, 64), IndexNodeBlock(64, {{0, 1, PlainKey("a")}, {0, 3, PlainKey("c")}}, 0));
    EXPECT_EQ(bytes.substr(0, 64), TwoLevelFixture().substr(0, 64));  // header unchanged
}

TEST_F(BtreeTest, InsertTakesTheFreeBlockAndOtherTreesKeepTheirRoots) {
    // A header whose tree 1 has a root of its own; tree 0 is empty, block 1 is free.
    WriteFileBytes("trees.idx", IndexHeaderBlock(64, 7, 1, 0, {7}) + IndexFreeBlock(64, 0));
    BTREE* btree = Open("trees.idx");
    // Mode 2 places the entry after any equal keys. Tree 0 is empty, so the new leaf takes free
    // block 1 instead of growing the file, and that empties the free list.
    btree->Insert("k", 5, 2);
    EXPECT_EQ(btree->SelectedRoot(), 1);
    EXPECT_EQ(btree->FreeHead(), 0);
    EXPECT_EQ(GetLittleEndian(ReadFileBytes("trees.idx"), 12, 4), 0u);  // the header is written when closing
    delete btree;
    const std::string bytes = ReadFileBytes("trees.idx");
    EXPECT_EQ(bytes.substr(0, 64), IndexHeaderBlock(64, 7, 0, 1, {7}));
    EXPECT_EQ(bytes.substr(64), IndexNodeBlock(64, {{0, 5, PlainKey("k")}}, 0));
    btree = Open("trees.idx");
    // A 64-byte header has 52 bytes of roots after offset 12. That is room for 13 trees, numbered
    // 0 to 12, so 13 is the first index out of range.
    EXPECT_EXIT(btree->Select(13), testing::ExitedWithCode(1), "FATAL ERROR: BTREE: Invalid select \\(13\\)");
    delete btree;
}

// One damaged file: the text its fatal message must match, and whether Open fails or only the
// first Find that reads the tree.
struct DAMAGE_CASE {
    const char* what;
    std::string bytes;
    const char* fatal;
    bool atOpen;  // else at the first Find
};

TEST_F(BtreeTest, DamagedFilesAreFatal) {
    std::string badCheck = IndexHeaderBlock(512, 96, 0, 0);
    // The check word at offset 8 becomes 17, where the header of a 512-byte block holds 16.
    PutLittleEndian(&badCheck, 8, 17, 4);
    // A key length of 8 is longer than a 64-byte block takes. A stored 0 is refused, even though
    // Create accepts 0 and derives the length from it.
    std::string badKey = IndexHeaderBlock(64, 8, 0, 0);
    std::string noKey = IndexHeaderBlock(64, 0, 0, 0);
    std::string big = IndexHeaderBlock(21844, 96, 0, 0);
    std::string overfull = IndexNodeBlock(64, {{0, 1, PlainKey("a")}}, 0);
    // The two-byte count at offset 0 is set to 61, more than a 64-byte block has room for.
    PutLittleEndian(&overfull, 0, 61, 2);
    std::string runaway = IndexNodeBlock(64, {{0, 1, PlainKey("abcdef")}}, 0);
    // The key starts at offset 10, after the count and the two four-byte fields. Its NUL at 16 is
    // overwritten, so the key runs on.
    runaway[16] = 'g';  // the key's NUL is gone
    // The first cases break the header, which Open reads. The rest break a node, which is read
    // only when Find walks down from the root. "Root past the end" names block 2 in a file of two
    // blocks, and "child cycle" is a root that is its own child.
    const DAMAGE_CASE cases[] = {
        {"check word", badCheck, "BXW/BX3 storage mismatch \\(bad.idx\\)", true},
        {"short file", IndexHeaderBlock(512, 96, 0, 0).substr(0, 300), "BXW/BX3 storage mismatch \\(bad.idx\\)", true},
        {"one byte", std::string(1, '\x02'), "BTREE\\(bad.idx\\): Invalid block size", true},
        {"block size 0", IndexHeaderBlock(64, 7, 0, 0).replace(0, 2, std::string(2, '\0')),
         "BTREE\\(bad.idx\\): Invalid block size", true},
        {"block size 0x7F01", std::string("\x01\x7F", 2), "BTREE\\(bad.idx\\): Invalid block size", true},
        {"key length too long", badKey, "BTREE\\(bad.idx\\): Invalid header", true},
        {"key length 0", noKey, "BTREE\\(bad.idx\\): Invalid header", true},
        {"block size above 21840", big, "64K violation", true},
        {"root past the end", IndexHeaderBlock(64, 7, 0, 2) + IndexNodeBlock(64, {}, 0), "BTREE: Invalid pointer \\(-?[0-9]+, 2\\)",
         false},
        {"negative child", IndexHeaderBlock(64, 7, 0, 1) + IndexNodeBlock(64, {{-3, 1, PlainKey("c")}}, 0),
         "BTREE: Invalid pointer", false},
        {"child cycle", IndexHeaderBlock(64, 7, 0, 1) + IndexNodeBlock(64, {{1, 1, PlainKey("c")}}, 1), "BTREE: Invalid pointer",
         false},
        {"used past the block", IndexHeaderBlock(64, 7, 0, 1) + overfull, "BTREE: Invalid internal node", false},
        {"key without its NUL", IndexHeaderBlock(64, 7, 0, 1) + runaway, "BTREE: Invalid internal node", false},
    };
    for (const DAMAGE_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("bad.idx", c.bytes);
        const std::string expected = std::string("FATAL ERROR: ") + c.fatal;
        // The death test runs the open in a child process, so the fatal exit does not end this
        // test.
        if (c.atOpen) {
            EXPECT_EXIT(Open("bad.idx", OpenRead), testing::ExitedWithCode(1), expected);
        } else {
            BTREE* btree = Open("bad.idx", OpenRead);
            EXPECT_EXIT(btree->Find("b", 1, nullptr), testing::ExitedWithCode(1), expected);
            delete btree;
        }
    }
}

TEST_F(BtreeTest, BadEntriesAndMissingFiles) {
    // Key length 0 asks Create to derive the key length from the 64-byte block.
    ASSERT_EQ(BTREE::Create(&pool, "t.idx", 64, 0, HALT_ON_FAILURE), 0);
    BTREE* btree = Open("t.idx");
    // An eight-character key is too long here, and a negative value is refused with the same
    // message.
    EXPECT_EXIT(btree->Insert("eightchr", 1, 2), testing::ExitedWithCode(1), "FATAL ERROR: BTREE: Invalid \\(Key,Index\\)");
    EXPECT_EXIT(btree->Insert("a", -1, 2), testing::ExitedWithCode(1), "FATAL ERROR: BTREE: Invalid \\(Key,Index\\)");
    btree->Insert("sixchr", 0, 2);  // exactly K bytes with its NUL
    EXPECT_EQ(btree->Find("sixchr", 2, nullptr), 0);
    delete btree;

    // With HALT_NEVER, a missing file leaves the object unopened instead of ending the process,
    // and a read-only open does not create the file.
    BTREE* missing = new (&pool) BTREE(&pool, "missing.idx", OpenRead, 4, HALT_NEVER);
    EXPECT_FALSE(missing->IsOpen());
    delete missing;
    EXPECT_FALSE(FileExists("missing.idx"));
    EXPECT_EXIT(Open("missing.idx", OpenRead), testing::ExitedWithCode(1), "FATAL ERROR: Can not access \"missing.idx\"");
}

// A block that cannot be written (past a file-size limit, as on a full device) ends the process only when
// the index halts on I/O failures; otherwise the index has failed from then on: it finds nothing, takes
// nothing and walks nowhere, and the process goes on.
TEST_F(BtreeTest, AFailedTransferHaltsOrFailsTheIndexByItsHaltFlags) {
    // The test runs once halting on I/O failure and once never halting. Each run starts from a
    // freshly created file.
    for (const CACHE_HALT_FLAGS halt : {HALT_ON_FAILURE, HALT_NEVER}) {
        ASSERT_EQ(BTREE::Create(&pool, "f.idx", 64, 7, HALT_ON_FAILURE), 0);
        const auto fill = [&] {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            // The limit is 16 blocks of 64 bytes: the header and at most 15 nodes, far fewer than
            // 200 keys need. It is set inside the death test's child, so the test process keeps
            // its own limit.
            const rlimit limit{16 * 64, 16 * 64};
            setrlimit(RLIMIT_FSIZE, &limit);
            // Two buffers force early write-back, so the failing write comes during the inserts.
            // The loop stops at the first failure.
            BTREE* btree = new (&pool) BTREE(&pool, "f.idx", OpenUpdate, 2, halt);
            for (int i = 0; i < 200 && !btree->HasFailed(); ++i) btree->Insert(std::to_string(i).c_str(), i, 2);
            const bool failed = btree->HasFailed();
            // Once the index has failed it takes this insert without storing it. Neither "x" nor
            // an earlier key is found afterwards, there is no key, and both walks end at once.
            btree->Insert("x", 1, 2);
            const bool nothing = btree->Find("x", 2, nullptr) == 1 && btree->Find("1", 2, nullptr) == 1 &&
                                 btree->GetKey() == nullptr && btree->Next() < 0 && btree->Previous() < 0;
            btree->Clear();
            delete btree;
            // _Exit passes the outcome out as the exit code without running destructors or exit
            // handlers in the child. The code is 0 when the index failed and then held nothing, 2
            // otherwise.
            std::_Exit(failed && nothing ? 0 : 2);
        };
        // When halting, the first failed block write ends the child with code 1 and FlushBlock's
        // message.
        if (halt == HALT_ON_FAILURE)
            EXPECT_EXIT(fill(), testing::ExitedWithCode(1), "FATAL ERROR: I/O FAILED \\(FlushBlock\\)");
        else
            EXPECT_EXIT(fill(), testing::ExitedWithCode(0), "");
    }
}

// ---- The cursor ----

TEST_F(BtreeTest, EmptyTreeAndDuplicates) {
    ASSERT_EQ(BTREE::Create(&pool, "d.idx", 128, 0, HALT_ON_FAILURE), 0);
    BTREE* btree = Open("d.idx");
    int32_t value = 0;
    // On an empty tree both modes miss: mode 1 ends past the end and mode 2 before the start.
    EXPECT_EQ(btree->Find("x", 1, &value), 1);
    EXPECT_EQ(value, BTREE_AFTER_LAST);
    EXPECT_EQ(btree->Find("x", 2, &value), 1);
    EXPECT_EQ(value, BTREE_BEFORE_FIRST);
    EXPECT_EQ(btree->Next(), BTREE_AFTER_LAST);
    EXPECT_EQ(btree->Previous(), BTREE_BEFORE_FIRST);
    btree->Delete();  // nothing to delete

    // Mode 2 appends after equal keys, so values 1 and 2 keep their insertion order.
    btree->Insert("k", 1, 2);
    btree->Insert("k", 2, 2);
    btree->Insert("k", 0, 1);  // before the equal keys
    // The cursor rests on the entry just inserted.
    EXPECT_EQ(btree->GetValue(), 0);
    EXPECT_EQ(btree->Find("k", 2, &value), 0);
    EXPECT_EQ(value, 2);
    EXPECT_EQ(btree->Find("k", 1, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(btree->Find("a", 2, &value), 1);
    EXPECT_EQ(value, BTREE_BEFORE_FIRST);
    EXPECT_EQ(btree->Find("z", 1, &value), 1);
    EXPECT_EQ(value, BTREE_AFTER_LAST);
    EXPECT_EQ(WalkForward(btree), (std::vector<int32_t>{0, 1, 2}));
    delete btree;
}

TEST_F(BtreeTest, RootSplitMakesANewRootWrittenAtClose) {
    // With key length 7 and one-letter keys every entry is 10 bytes, which makes leaf capacity
    // easy to count.
    ASSERT_EQ(BTREE::Create(&pool, "s.idx", 64, 7, HALT_ON_FAILURE), 0);
    BTREE* btree = Open("s.idx");
    // Entries of 10 bytes: five fit a 64-byte leaf (2 + 50 + 4), the sixth splits it.
    const char* keys[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i) btree->Insert(keys[i], i, 2);
    // All five entries fit in the first leaf, block 1.
    EXPECT_EQ(btree->SelectedRoot(), 1);
    btree->Insert("f", 5, 2);
    // The sixth entry splits block 1. The lower entries go to new block 2, and a new root takes
    // block 3, the next block at the end of the file.
    EXPECT_EQ(btree->SelectedRoot(), 3);
    EXPECT_EQ(btree->GetValue(), 5);
    EXPECT_STREQ(btree->GetKey(), "f");
    // Until the tree is closed, the header on disk still names no root for tree 0.
    EXPECT_EQ(GetLittleEndian(ReadFileBytes("s.idx"), 12, 4), 0u);
    delete btree;
    const std::string bytes = ReadFileBytes("s.idx");
    EXPECT_EQ(bytes.substr(0, 64), IndexHeaderBlock(64, 7, 0, 3));
    // The middle entry is the last to start before offset 33: "d" at 32 moves up, the entries before it go
    // to the new block 2 and the rest stay in block 1.
    EXPECT_EQ(bytes.substr(3 * 64, 64), IndexNodeBlock(64, {{2, 3, PlainKey("d")}}, 1));
    EXPECT_EQ(bytes.substr(2 * 64, 64), IndexNodeBlock(64, {{0, 0, PlainKey("a")}, {0, 1, PlainKey("b")}, {0, 2, PlainKey("c")}}, 0));
    EXPECT_EQ(bytes.substr(1 * 64, 64), IndexNodeBlock(64, {{0, 4, PlainKey("e")}, {0, 5, PlainKey("f")}}, 0));
}

TEST_F(BtreeTest, ClearEmptiesTheFile) {
    ASSERT_EQ(BTREE::Create(&pool, "c.idx", 64, 7, HALT_ON_FAILURE), 0);
    BTREE* btree = Open("c.idx");
    // Forty entries fill several blocks.
    for (int i = 0; i < 40; ++i) btree->Insert(std::to_string(i).c_str(), i, 2);
    btree->Clear();
    // Clear cuts the file back to its header alone, with no free list and no root.
    EXPECT_EQ(ReadFileBytes("c.idx"), IndexHeaderBlock(64, 7, 0, 0));
    EXPECT_EQ(btree->Next(), BTREE_AFTER_LAST);
    btree->Insert("x", 1, 2);
    delete btree;
    // The file then grows again from there: the header plus one leaf.
    EXPECT_EQ(ReadFileBytes("c.idx").size(), 128u);
}

// A scratch index skips the writes that nobody could see: it walks as an ordinary one does, and its end
// (after which it is deleted) writes nothing more.
TEST_F(BtreeTest, ScratchIndexWalksLikeAnOrdinaryOneAndEndsWithoutWriting) {
    using STEP = void (*)(BTREE*);
    const STEP fill = [](BTREE* b) {
        for (int i = 0; i < 40; ++i) b->Insert(std::to_string(i).c_str(), i, 2);
    };
    const STEP clear = [](BTREE* b) { b->Clear(); };
    const STEP one = [](BTREE* b) { b->Insert("x", 7, 2); };
    const STEP drop = [](BTREE* b) {
        b->Find("x", 2, nullptr);
        b->Delete();
    };
    // The sequences mix filling, clearing, a single insert and the deletion of that entry. A
    // scratch index must match the ordinary one even through clears repeated in a row.
    const std::vector<std::vector<STEP>> sequences = {
        {fill, clear},         {fill, clear, clear, one},      {clear, clear},
        {one, drop, clear},    {fill, clear, one, drop, clear, fill}, {one, clear, clear, clear, one},
        {fill, clear, fill, clear, one},
    };
    for (size_t n = 0; n < sequences.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "sequence " << n);
        std::vector<int32_t> walks[2];
        for (int scratch = 0; scratch < 2; ++scratch) {
            const char* name = scratch != 0 ? "s.idx" : "o.idx";
            ASSERT_EQ(BTREE::Create(&pool, name, 64, 7, HALT_ON_FAILURE), 0);
            // Three buffers are fewer than the blocks forty entries take, so both indexes evict
            // blocks during the steps.
            BTREE* btree = Open(name, OpenUpdate, 3);
            if (scratch != 0) btree->MarkScratch();
            for (STEP step : sequences[n]) step(btree);
            walks[scratch] = WalkForward(btree);
            // The file is read before deleting, so only what the close would add is compared.
            const std::string before = ReadFileBytes(name);
            delete btree;
            // Only the scratch file is held to writing nothing at close. The ordinary one may
            // flush its cache and header.
            if (scratch != 0) {
                EXPECT_EQ(ReadFileBytes(name), before);
            }
        }
        EXPECT_EQ(walks[1], walks[0]);
    }
}

// ---- The structure check ----

TEST_F(BtreeTest, CheckerDescribesDamageAndPassesWhatTheReaderReads) {
    ASSERT_EQ(BTREE::Create(&pool, "c.idx", 64, 7, HALT_ON_FAILURE), 0);
    BTREE* btree = Open("c.idx");
    // Keys i * 7919 mod 1000 for i below 200 are 200 distinct numbers in scrambled order, because
    // 7919 shares no factor with 1000.
    for (int i = 0; i < 200; ++i) btree->Insert(std::to_string(i * 7919 % 1000).c_str(), i, 2);
    for (int i = 0; i < 50; ++i) {
        // Mode 1 lands on the first key at or after the one sought, so a nearby entry is deleted
        // even when that key was never inserted.
        btree->Find(std::to_string(i * 37 % 1000).c_str(), 1, nullptr);
        btree->Delete();
    }
    delete btree;
    const std::string good = ReadFileBytes("c.idx");
    // There is no problem reporter; only the result and the summary are used.
    BTREE_CHECKER checker(BtreePlainKeys, nullptr, nullptr);
    ASSERT_EQ(checker.Check("c.idx"), 0);
    BTREE* reader = Open("c.idx", OpenRead);
    // Check leaves its counts in Summary, and they must agree with what a reader walks.
    EXPECT_EQ(static_cast<int32_t>(WalkForward(reader).size()), checker.Summary().entries);
    delete reader;
    EXPECT_GE(checker.Summary().entries, 150);
    EXPECT_GT(checker.Summary().freeBlocks, 0);
    EXPECT_GE(checker.Summary().height, 3);

    // Random damage: the check always ends, and whatever it passes, the library reads entry for entry.
    std::mt19937 rng(11);
    int damaged = 0;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = good;
        const int flips = 1 + static_cast<int>(rng() % 3);
        // One to three random bytes are overwritten after the first block. The header stays
        // intact, so every round reaches the nodes.
        for (int i = 0; i < flips; ++i) bytes[64 + rng() % (bytes.size() - 64)] = static_cast<char>(rng());
        WriteFileBytes("d.idx", bytes);
        // Rejected files are only counted. The library is held to the checker's entry count only
        // on files the checker passes.
        if (checker.Check("d.idx") != 0) {
            ++damaged;
            continue;
        }
        reader = Open("d.idx", OpenRead);
        EXPECT_EQ(static_cast<int32_t>(WalkForward(reader).size()), checker.Summary().entries) << "round " << round;
        delete reader;
    }
    // Most random damage must be caught, not just survived.
    EXPECT_GT(damaged, 100);
}

// ---- Randomized comparison with a model ----

// The model: entries in key order, equal keys in the order the tree must keep them. Values are unique,
// so a value names one entry.
using MODEL = std::multimap<std::string, int32_t>;

class BtreeModelTest : public BtreeTest {
protected:
    std::string RandomKey() {
        // Four letters and short lengths make equal keys frequent, so duplicates get exercised.
        static const char letters[] = "abcd";
        std::string key;
        const int length = 1 + static_cast<int>(rng() % 5);
        for (int i = 0; i < length; ++i) key += letters[rng() % 4];
        // At most 5 letters plus 15 q's makes 20 characters and the NUL, within key length 23 of
        // the model test's file.
        if (rng() % 10 == 0) key += std::string(rng() % 16, 'q');  // now and then a long one
        return key;
    }

    void InsertOne(BTREE* btree) {
        const std::string key = RandomKey();
        const int16_t mode = static_cast<int16_t>(1 + rng() % 2);
        btree->Insert(key.c_str(), nextValue, mode);
        // Mode 1 goes before equal keys, as a hint at lower_bound places it. Mode 2 goes after
        // them, as multimap's emplace does.
        if (mode == 1) model.emplace_hint(model.lower_bound(key), key, nextValue);
        else model.emplace(key, nextValue);
        // keys keeps every key ever inserted, even after its entries are deleted, so later finds
        // also try keys that are absent.
        keys.push_back(key);
        ASSERT_EQ(btree->GetValue(), nextValue);
        ASSERT_EQ(btree->GetKey(), key);
        ++nextValue;
    }

    // Where Find must land in the model; end() for no entry.
    MODEL::iterator Landing(const std::string& key, int16_t mode) {
        // Mode 1 lands on the first entry not less than the key.
        if (mode == 1) return model.lower_bound(key);
        auto it = model.upper_bound(key);
        // Mode 2 lands on the last entry not greater than the key, or on none when every key is
        // greater.
        return it == model.begin() ? model.end() : std::prev(it);
    }

    void ExpectCursorAt(BTREE* btree, MODEL::iterator it, int32_t noEntry) {
        if (it == model.end()) {
            ASSERT_EQ(btree->GetValue(), noEntry);
            ASSERT_EQ(btree->GetKey(), nullptr);
        } else {
            ASSERT_EQ(btree->GetValue(), it->second);
            ASSERT_EQ(btree->GetKey(), it->first);
        }
    }

    void ExpectFind(BTREE* btree, const std::string& key, int16_t mode) {
        int32_t value = 0;
        ASSERT_EQ(btree->Find(key.c_str(), mode, &value), model.count(key) != 0 ? 0 : 1) << key;
        ExpectCursorAt(btree, Landing(key, mode), mode == 1 ? BTREE_AFTER_LAST : BTREE_BEFORE_FIRST);
    }

    // Finds a key (often one that is there) and deletes the entry the cursor lands on.
    void DeleteOne(BTREE* btree) {
        // One time in eight the key is a fresh random one, which may be absent.
        const std::string key = rng() % 8 == 0 ? RandomKey() : keys[rng() % keys.size()];
        const int16_t mode = static_cast<int16_t>(1 + rng() % 2);
        ASSERT_NO_FATAL_FAILURE(ExpectFind(btree, key, mode));
        auto it = Landing(key, mode);
        // There is nothing to delete when Find lands off the entries.
        if (it == model.end()) return;
        btree->Delete();
        // After Delete the cursor stands on the entry that followed, which is the one
        // multimap::erase returns. Past the last entry that is BTREE_AFTER_LAST.
        ExpectCursorAt(btree, model.erase(it), BTREE_AFTER_LAST);
    }

    void ExpectSameAsModel(BTREE* btree) {
        std::vector<int32_t> expected;
        for (const auto& entry : model) expected.push_back(entry.second);
        ASSERT_EQ(WalkForward(btree), expected);
        std::vector<int32_t> backward;
        for (int32_t v = btree->Previous(); v >= 0; v = btree->Previous()) backward.push_back(v);
        std::reverse(expected.begin(), expected.end());
        ASSERT_EQ(backward, expected);
        // Runs 300 rounds, half with keys once inserted and half with random ones, and finds each
        // key in both modes.
        for (int i = 0; i < 300; ++i) {
            const std::string key = i % 2 == 0 && !keys.empty() ? keys[rng() % keys.size()] : RandomKey();
            ASSERT_NO_FATAL_FAILURE(ExpectFind(btree, key, 1));
            ASSERT_NO_FATAL_FAILURE(ExpectFind(btree, key, 2));
        }
    }

    // Checks a closed file. On failure it reports the first problem text, and its summary must
    // count the model's entries.
    BTREE_CHECK_SUMMARY ExpectSound(const char* path) {
        std::vector<std::string> problems;
        BTREE_CHECKER checker(
            BtreePlainKeys, [](void* context, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); },
            &problems);
        EXPECT_EQ(checker.Check(path), 0) << (problems.empty() ? "" : problems.front());
        const BTREE_CHECK_SUMMARY& s = checker.Summary();
        EXPECT_EQ(s.entries, static_cast<int32_t>(model.size()));
        EXPECT_EQ(s.unreferencedBlocks, 0);
        // Every block is a node, a free block or the header, and none is left unreferenced.
        EXPECT_EQ(s.nodes + s.freeBlocks + 1, s.blocks);
        return s;
    }

    // The free list as it stands in the file.
    static std::vector<int32_t> FreeListOnDisk(const char* path) {
        const std::string bytes = ReadFileBytes(path);
        const size_t blockSize = GetLittleEndian(bytes, 0, 2);
        std::vector<int32_t> blocks;
        // Follows next pointers from the head at offset 4, each held in the first four bytes of a
        // free block. It stops at 0, or after as many steps as the file has blocks, so a cycle
        // cannot loop forever.
        for (int32_t b = static_cast<int32_t>(GetLittleEndian(bytes, 4, 4)); b != 0 && blocks.size() < bytes.size() / blockSize;
             b = static_cast<int32_t>(GetLittleEndian(bytes, b * blockSize, 4)))
            blocks.push_back(b);
        return blocks;
    }

    std::mt19937 rng{20240611};
    MODEL model;
    std::vector<std::string> keys;
    int32_t nextValue = 0;
};

TEST_F(BtreeModelTest, RandomInsertsAndDeletesMatchTheModelAcrossReopening) {
    // Small blocks give deep trees and many splits and merges; few buffers make the cache write back often.
    ASSERT_EQ(BTREE::Create(&pool, "m.idx", 128, 23, HALT_ON_FAILURE), 0);
    // Each of the six rounds reopens the same file with a different cache size, from 1 buffer to
    // 8.
    const uint16_t buffers[] = {4, 1, 2, 8, 3, 5};
    int32_t height = 0;
    for (uint16_t nBuffers : buffers) {
        SCOPED_TRACE(testing::Message() << nBuffers << " buffers, " << model.size() << " entries");
        BTREE* btree = Open("m.idx", OpenUpdate, nBuffers);
        for (int op = 0; op < 8000; ++op) {
            // About 62 percent of operations are inserts, so the tree keeps growing. An empty
            // model forces an insert.
            if (model.empty() || rng() % 100 < 62) ASSERT_NO_FATAL_FAILURE(InsertOne(btree));
            else ASSERT_NO_FATAL_FAILURE(DeleteOne(btree));
        }
        delete btree;
        // The file is checked after closing, then reread read-only and compared with the model.
        height = ExpectSound("m.idx").height;
        btree = Open("m.idx", OpenRead, nBuffers);
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsModel(btree));
        delete btree;
    }
    // Six rounds of 8000 operations at 62 percent inserts give about 29760 values.
    EXPECT_GE(nextValue, 29000);
    EXPECT_GE(height, 5);

    // Deleting everything from the front: every block ends on the free list, most recently freed first.
    BTREE* btree = Open("m.idx");
    const int32_t blocks = btree->BlockCount();
    int32_t lastRoot = 0;
    while (!model.empty()) {
        // No inserted key is empty, so "" is never found exactly, and mode 1 lands on the first
        // entry.
        ASSERT_EQ(btree->Find("", 1, nullptr), 1);
        lastRoot = btree->SelectedRoot();
        btree->Delete();
        ASSERT_NO_FATAL_FAILURE(ExpectCursorAt(btree, model.erase(model.begin()), BTREE_AFTER_LAST));
    }
    // Deleting the last entry leaves tree 0 without a root.
    EXPECT_EQ(btree->SelectedRoot(), 0);
    EXPECT_EQ(btree->FreeHead(), lastRoot);  // the root leaf went last
    delete btree;
    ExpectSound("m.idx");
    const std::vector<int32_t> freeList = FreeListOnDisk("m.idx");
    EXPECT_EQ(GetLittleEndian(ReadFileBytes("m.idx"), 12, 4), 0u);
    EXPECT_EQ(static_cast<int32_t>(ReadFileBytes("m.idx").size()), blocks * 128);
    // Every block but the header is on the list, each exactly once, with the last root first.
    ASSERT_EQ(static_cast<int32_t>(freeList.size()), blocks - 1);
    ASSERT_EQ(freeList.front(), lastRoot);
    EXPECT_EQ(std::set<int32_t>(freeList.begin(), freeList.end()).size(), freeList.size());

    // New entries take the free blocks from the head of the list, in list order, before the file grows.
    btree = Open("m.idx");
    size_t position = 0;
    // Each insert that needs a block must take the next one on the list. The new head must lie at
    // or after the last position found in the list, and the block count must not grow.
    while (btree->FreeHead() != 0) {
        ASSERT_NO_FATAL_FAILURE(InsertOne(btree));
        ASSERT_EQ(btree->BlockCount(), blocks);
        if (btree->FreeHead() == 0) break;
        const auto at = std::find(freeList.begin() + static_cast<std::ptrdiff_t>(position), freeList.end(), btree->FreeHead());
        ASSERT_NE(at, freeList.end());
        position = static_cast<size_t>(at - freeList.begin());
    }
    // The loop ends with the free list used up and entries in the tree.
    EXPECT_NE(btree->SelectedRoot(), 0);
    delete btree;
    ExpectSound("m.idx");
}

}  // namespace
