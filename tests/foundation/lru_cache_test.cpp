// The block cache: first-in-first-out replacement by load time, write-back of dirty blocks only, reads
// past the end, and I/O failures under both halt settings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/index/lru_cache.h"
#include "support/temp_dir.h"

namespace {

constexpr uint16_t BLOCK = 16;

// Blocks of BLOCK bytes, block n filled with first + n.
std::string Blocks(int count, char first) {
    std::string bytes;
    for (int n = 0; n < count; ++n) bytes += std::string(BLOCK, static_cast<char>(first + n));
    return bytes;
}

class LruCacheTest : public TempDirTest {
protected:
    // The first byte of the block as the cache returns it, or '?' when it returned no block.
    static char Read(LRU_CACHE& cache, int32_t block) {
        char data[BLOCK] = {};
        return cache.ReadRecord(data, block) == 1 ? data[0] : '?';
    }

    static std::vector<int32_t> TableBlocks(const LRU_CACHE& cache) {
        std::vector<int32_t> blocks;
        for (uint16_t i = 0; i < cache.BufferCount(); ++i) blocks.push_back(cache.Table()[i].block);
        return blocks;
    }
};

TEST_F(LruCacheTest, ReplacementIsFirstInFirstOutByLoadTime) {
    WriteFileBytes("f.idx", Blocks(4, 'A'));
    LRU_CACHE cache("f.idx", OpenRead, BLOCK, 2, nullptr, HALT_ON_FAILURE);
    EXPECT_EQ(Read(cache, 1), 'B');
    EXPECT_EQ(Read(cache, 2), 'C');
    // From now on the file says otherwise: a block served from a buffer still shows the old bytes.
    WriteFileBytes("f.idx", Blocks(4, 'a'));
    EXPECT_EQ(Read(cache, 1), 'B');  // a hit, and it does not move block 1 to the front
    EXPECT_EQ(Read(cache, 3), 'd');  // replaces block 1, the one loaded longest ago
    EXPECT_EQ(TableBlocks(cache), (std::vector<int32_t>{3, 2}));
    EXPECT_EQ(Read(cache, 2), 'C');
    EXPECT_EQ(cache.BlockReads(), 3);
    EXPECT_EQ(Read(cache, 1), 'b');  // read from the file again
    EXPECT_EQ(cache.BlockReads(), 4);
    EXPECT_EQ(TableBlocks(cache), (std::vector<int32_t>{1, 3}));
}

TEST_F(LruCacheTest, OneBufferReadsAndWritesOnEverySwitch) {
    WriteFileBytes("f.idx", Blocks(2, 'A'));
    LRU_CACHE cache("f.idx", OpenUpdate, BLOCK, 1, nullptr, HALT_ON_FAILURE);
    EXPECT_EQ(Read(cache, 0), 'A');
    WriteFileBytes("f.idx", Blocks(2, 'a'));
    EXPECT_EQ(Read(cache, 1), 'b');
    EXPECT_EQ(Read(cache, 0), 'a');
    const std::string zeros(BLOCK, 'z');
    ASSERT_EQ(cache.WriteRecord(zeros.data(), 0), 1);
    EXPECT_EQ(ReadFileBytes("f.idx"), Blocks(2, 'a'));  // not yet written
    EXPECT_EQ(Read(cache, 1), 'b');                     // the switch writes block 0 first
    EXPECT_EQ(ReadFileBytes("f.idx"), zeros + std::string(BLOCK, 'b'));
}

TEST_F(LruCacheTest, WritingPastTheEndGrowsTheFile) {
    WriteFileBytes("f.idx", Blocks(3, 'A'));
    LRU_CACHE cache("f.idx", OpenUpdate, BLOCK, 4, nullptr, HALT_ON_FAILURE);
    const std::string seven(BLOCK, '7');
    ASSERT_EQ(cache.WriteRecord(seven.data(), 7), 1);
    EXPECT_EQ(cache.Count(), 8);
    EXPECT_EQ(cache.Flush(), 0);
    const std::string bytes = ReadFileBytes("f.idx");
    ASSERT_EQ(bytes.size(), 8u * BLOCK);
    EXPECT_EQ(bytes.substr(0, 3 * BLOCK), Blocks(3, 'A'));
    EXPECT_EQ(bytes.substr(7 * BLOCK), seven);
    EXPECT_FALSE(cache.Table()[0].dirty);
}

TEST_F(LruCacheTest, ReadPastTheEndCopiesNothing) {
    WriteFileBytes("f.idx", Blocks(2, 'A') + "partial");
    LRU_CACHE cache("f.idx", OpenRead, BLOCK, 2, nullptr, HALT_ON_FAILURE);
    EXPECT_EQ(cache.Count(), 2);  // the partial block does not count
    char data[BLOCK];
    memset(data, '#', sizeof data);
    EXPECT_EQ(cache.ReadRecord(data, 2), 0);
    EXPECT_EQ(cache.ReadRecord(data, 100), 0);
    EXPECT_EQ(std::string(data, BLOCK), std::string(BLOCK, '#'));
    EXPECT_EQ(TableBlocks(cache), (std::vector<int32_t>{-1, -1}));
}

TEST_F(LruCacheTest, RefreshAndChSizeWriteChangesBeforeForgettingBlocks) {
    WriteFileBytes("f.idx", Blocks(4, 'A'));
    LRU_CACHE cache("f.idx", OpenUpdate, BLOCK, 3, nullptr, HALT_ON_FAILURE);
    const std::string changed(BLOCK, 'x');
    cache.WriteRecord(changed.data(), 1);
    ASSERT_EQ(cache.Refresh(), 0);
    EXPECT_EQ(TableBlocks(cache), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(ReadFileBytes("f.idx").substr(BLOCK, BLOCK), changed);
    EXPECT_EQ(Read(cache, 1), 'x');

    cache.WriteRecord(changed.data(), 0);
    ASSERT_EQ(cache.ChSize(2), 0);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(TableBlocks(cache), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(ReadFileBytes("f.idx"), changed + changed);
}

TEST_F(LruCacheTest, IoFailuresFollowTheHaltFlags) {
    WriteFileBytes("f.idx", Blocks(4, 'A'));
    {
        LRU_CACHE cache("f.idx", OpenRead, BLOCK, 2, nullptr, HALT_NEVER);
        WriteFileBytes("f.idx", Blocks(1, 'A'));  // the file shrinks behind the cache's back
        char data[BLOCK];
        EXPECT_EQ(cache.ReadRecord(data, 3), -1);
        EXPECT_EQ(cache.ErrorFlag(), 1);
        EXPECT_EQ(cache.GetBlock(3, true), nullptr);  // no buffer kept the failed block
        EXPECT_EQ(Read(cache, 0), 'A');
    }
    WriteFileBytes("f.idx", Blocks(4, 'A'));
    EXPECT_EXIT(
        {
            LRU_CACHE cache("f.idx", OpenRead, BLOCK, 2, nullptr, HALT_ON_FAILURE);
            WriteFileBytes("f.idx", Blocks(1, 'A'));
            Read(cache, 3);
        },
        testing::ExitedWithCode(1), "FATAL ERROR: I/O FAILED \\(ReadBlock\\): Program Halted");
    WriteFileBytes("f.idx", Blocks(4, 'A'));
    EXPECT_EXIT(
        {
            // A read-only file cannot take the dirty block when its buffer is reused.
            LRU_CACHE cache("f.idx", OpenRead, BLOCK, 1, nullptr, HALT_ON_FAILURE);
            const std::string changed(BLOCK, 'x');
            cache.WriteRecord(changed.data(), 0);
            Read(cache, 1);
        },
        testing::ExitedWithCode(1), "FATAL ERROR: I/O FAILED \\(FlushBlock\\): Program Halted");
}

TEST_F(LruCacheTest, PoolMemoryGoesBackWithTheCache) {
    WriteFileBytes("f.idx", Blocks(4, 'A'));
    POOL pool(64 * 1024);
    const int32_t before = pool.Used();
    auto* cache = new (&pool) LRU_CACHE("f.idx", OpenRead, BLOCK, 8, &pool, HALT_ON_FAILURE);
    EXPECT_EQ(Read(*cache, 2), 'C');
    EXPECT_GT(pool.Used(), before + 8 * BLOCK);
    DestroyInPool(cache);
    EXPECT_EQ(pool.Used(), before);
}

}  // namespace
