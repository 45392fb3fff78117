// Caches in update mode that write past the end of their file: the records in between read back as zeros,
// in memory and on disk, never as bytes an earlier window left behind. And a scratch cache empties as
// any other.
#include <gtest/gtest.h>

#include <string>

#include "foundation/files/cache.h"
#include "support/temp_dir.h"

namespace {

class CacheGapTest : public TempDirTest {};

TEST_F(CacheGapTest, AWritePastTheEndLeavesZerosInTheGap) {
    const std::string file = File("gap.dat");
    WriteFileBytes(file, "abcdefghijklmnopqrst");  // 20 bytes
    {
        POS_CACHE cache(file.c_str(), OpenUpdate, 16, nullptr, HALT_ON_FAILURE);
        // The window holds 0..15 first, then 16..31, of which only 16..19 are in the file.
        EXPECT_EQ(cache.GetChar(), 'a');
        cache.Seek(16, SeekStart);
        EXPECT_EQ(cache.GetChar(), 'q');
        cache.Seek(26, SeekStart);
        cache.PutChar('Z');
        cache.Seek(20, SeekStart);
        cache.PutChar('Y');
        EXPECT_EQ(cache.Count(), 27);
        cache.Seek(21, SeekStart);
        for (int i = 21; i < 26; ++i) EXPECT_EQ(cache.GetChar(), 0) << i;
    }
    EXPECT_EQ(ReadFileBytes(file), std::string("abcdefghijklmnopqrstY") + std::string(5, '\0') + "Z");
}

// Records wider than a byte: the window over the end still holds records of an earlier window.
TEST_F(CacheGapTest, WholeRecordsPastTheEndAreZeroToo) {
    const std::string file = File("records.dat");
    WriteFileBytes(file, "AAAABBBBCCCCDDDD");
    {
        CACHE cache(file.c_str(), OpenUpdate, 4, 3, nullptr, HALT_ON_FAILURE);
        char record[4];
        ASSERT_EQ(cache.ReadRecord(record, 0), 1);  // window 0..2
        ASSERT_EQ(cache.ReadRecord(record, 3), 1);  // window 3..5, of which 4 and 5 are past the end
        ASSERT_EQ(cache.WriteRecord("FFFF", 5), 1);
        ASSERT_EQ(cache.ReadRecord(record, 4), 1);
        EXPECT_EQ(std::string(record, 4), std::string(4, '\0'));
    }
    EXPECT_EQ(ReadFileBytes(file), std::string("AAAABBBBCCCCDDDD") + std::string(4, '\0') + "FFFF");
}

TEST_F(CacheGapTest, AScratchCacheEmptiesAndRewindsAsAnyOther) {
    const std::string file = File("scratch.txt");
    TEXT_CACHE cache(file.c_str(), OpenCreateUpdate, 512, nullptr, HALT_ON_FAILURE);
    cache.MarkScratch();
    cache.PutString("old line\n");
    ASSERT_EQ(cache.Empty(), 0);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(cache.Position(), 0);
    cache.PutString("new\n");
    cache.Rewind();
    char line[16];
    ASSERT_NE(cache.GetLine(line, sizeof line, 1), nullptr);
    EXPECT_STREQ(line, "new");
    EXPECT_EQ(cache.Dump(), 0);
    EXPECT_EQ(ReadFileBytes(file), "new\r\n");
}

}  // namespace
