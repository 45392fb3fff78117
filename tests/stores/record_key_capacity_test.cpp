// The arithmetic of how many identities a run keeps and in how many indexes (stores/record_key_capacity.h)
// against what it rests on: the lengths of the keys the real formatting gives, and the entries each node of
// a real index keeps however its entries arrive. A key format, a limit or a node rule that changed the
// figures fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "foundation/files/cache.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "stores/kav_sxref.h"
#include "stores/record_key.h"
#include "stores/record_key_capacity.h"
#include "support/index_bytes.h"
#include "support/temp_dir.h"

namespace {

// The batch key of identity ("F", patient, day) for batch 0xffffffff, or "" when it fits no entry.
std::string BatchKey(const std::string& patient, const char* day) {
    char body[256];
    char key[256];
    if (!FormatIdentityBody(body, sizeof body, "F", patient.c_str(), day) ||
        !IdentityFitsEntry(body, SXREF_MAX_ENTRY) ||
        !FormatRecordKey(key, sizeof key, {RecordKeyBatch, 0xffffffffU, body}))
        return "";
    return key;
}

TEST(RecordKeyCapacityTest, TheFiguresRestOnTheKeysTheFormatsWrite) {
    const std::string smallest =
        "<a><FacilityId>F</FacilityId><PatientId>P</PatientId>"
        "<LastModifiedDateTime>189912300000</LastModifiedDateTime></a>";
    EXPECT_EQ(smallest.size(), static_cast<size_t>(SMALLEST_IDENTITY_RECORD_BYTES));
    EXPECT_EQ(KEY_FRONT_MOST_KEYS, FILE_LENGTH_LIMIT / static_cast<int64_t>(smallest.size()));

    // The smallest record's identity is a key of its own, one entry.
    const std::string shortest = BatchKey("P", "0.000000");
    EXPECT_EQ(shortest, "RECORD_ID_BATCH.ffffffff.F:P:0.000000");

    // The longest identity a batch writes fills an entry exactly: its key, two NULs and no value.
    std::string patient = "P";
    while (!BatchKey(patient + "p", "41000.000000").empty()) patient += "p";
    const std::string longest = BatchKey(patient, "41000.000000");
    EXPECT_EQ(longest.size() + 2, static_cast<size_t>(SXREF_MAX_ENTRY)) << longest;
    EXPECT_EQ(KAV_SXREF::Fits(longest.c_str(), ""), 1);
    EXPECT_EQ(INDEX_NODE_ENTRY_MOST, static_cast<int32_t>(longest.size()) + 2 + 8);

    // A long identity's entry: the digest key with the largest chain number, and the largest side-file
    // offset as its value.
    char key[256];
    ASSERT_TRUE(FormatRecordKey(key, sizeof key, {RecordKeyLong, 0xffffffffU, "0123456789abcdef0123456789abcdef"}));
    EXPECT_EQ(KAV_SXREF::Fits(key, "2147483647"), 1) << key;
}

class IndexNodesTest : public TempDirTest {};

// A key of exactly length characters, the n-th in key order.
std::string KeyOfLength(int32_t n, size_t length) {
    std::string key = "RECORD_ID_BATCH.00000000.F:P";
    const std::string number = std::to_string(n);
    key += std::string(length - key.size() - number.size(), '0');
    return key + number;
}

// The entries of every node of an index file that has freed no block: the root's count first.
std::vector<int32_t> EntriesPerNode(const std::string& bytes) {
    const size_t block = SXREF_BLOCK_SIZE;
    const auto root = static_cast<int32_t>(GetLittleEndian(bytes, BTREE_HEADER_ROOTS, 4));
    std::vector<int32_t> counts;
    for (size_t b = 1; b * block < bytes.size(); ++b) {
        const size_t at = b * block;
        const uint32_t used = GetLittleEndian(bytes, at, 2);
        int32_t entries = 0;
        for (size_t offset = BTREE_NODE_FIRST_ENTRY; offset < used; ++entries) {
            const char* entry = bytes.data() + at + offset + BTREE_ENTRY_KEY;
            offset += BTREE_ENTRY_KEY + SxrefEntryLength(entry);
        }
        if (static_cast<int32_t>(b) == root) counts.insert(counts.begin(), entries);
        else counts.push_back(entries);
    }
    return counts;
}

// An index file of a few blocks takes IndexLeastEntries of its length in entries of any length and in any
// order; in the worst case (the longest entries in key order, as batches write them) its nodes keep exactly
// the entries the arithmetic assumes, and a few more entries would not fit.
TEST_F(IndexNodesTest, AnIndexHoldsTheLeastEntriesTheArithmeticGives) {
    constexpr int32_t LENGTH_LIMIT = 64 * 1024;
    const int64_t least = IndexLeastEntries(LENGTH_LIMIT);
    ASSERT_EQ(least, 1 + 2 * (LENGTH_LIMIT / 512 - 2));
    const struct {
        const char* name;
        size_t keyLength;
        int order;  // 1 rising, -1 falling, 0 shuffled
        bool tight;  // the nodes keep the least, and the index takes hardly more
    } cases[] = {
        {"longest entries, rising", SXREF_MAX_ENTRY - 2, 1, true},
        {"longest entries, falling", SXREF_MAX_ENTRY - 2, -1, false},
        {"longest entries, shuffled", SXREF_MAX_ENTRY - 2, 0, false},
        {"shortest entries, rising", 37, 1, false},
    };
    for (const auto& c : cases) {
        const std::string path = File("index");
        POOL pool(200000);
        ASSERT_EQ(KAV_SXREF::CreateIndexFile(&pool, path.c_str()), 0);
        BTREE* btree = OpenSxrefBtree(&pool, path.c_str(), 8, 1, HALT_NEVER);
        btree->LimitLength(LENGTH_LIMIT);
        std::vector<int32_t> order(static_cast<size_t>(least));
        std::iota(order.begin(), order.end(), 0);
        if (c.order < 0) std::reverse(order.begin(), order.end());
        if (c.order == 0) std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (const int32_t n : order) SxrefAdd(btree, KeyOfLength(n, c.keyLength).c_str(), "");
        EXPECT_FALSE(btree->HasFailed()) << c.name;
        delete btree;
        const std::string bytes = ReadFileBytes(path);
        EXPECT_LE(bytes.size(), static_cast<size_t>(LENGTH_LIMIT)) << c.name;
        const std::vector<int32_t> counts = EntriesPerNode(bytes);
        ASSERT_GT(counts.size(), 1u) << c.name;
        EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), int64_t{0}), least) << c.name;
        EXPECT_GE(counts[0], 1) << c.name;
        EXPECT_GE(*std::min_element(counts.begin() + 1, counts.end()), INDEX_NODE_LEAST_ENTRIES) << c.name;
        if (!c.tight) continue;
        // The worst case leaves next to no room: the figure is the index's, not a margin's.
        btree = OpenSxrefBtree(&pool, path.c_str(), 8, 1, HALT_NEVER);
        btree->LimitLength(LENGTH_LIMIT);
        int32_t more = 0;
        while (!btree->HasFailed() && more <= 8)
            SxrefAdd(btree, KeyOfLength(static_cast<int32_t>(least) + more++, c.keyLength).c_str(), "");
        EXPECT_TRUE(btree->HasFailed()) << c.name << ": " << more << " entries more went in";
        delete btree;
    }
}

}  // namespace
