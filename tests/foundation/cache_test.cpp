// Caches: open modes and failures, windows and write-back, byte streams, CR LF text, the 2 GB limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/files/cache.h"
#include "foundation/text/text.h"
#include "support/full_device.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"

namespace {

// Lets the tests see which records the window holds.
class CACHE_PROBE : public CACHE {
public:
    using CACHE::CACHE;
    int32_t First() const { return first; }
    int32_t Last() const { return last; }
};

class CacheTest : public TempDirTest {};

struct OPEN_CASE {
    int16_t mode;
    bool fileExists;
    bool opens;
    const char* contentAfterClose;  // null: the file must not exist
    int32_t count;                  // record count right after opening
};

TEST_F(CacheTest, OpenModesFollowTheCreationRule) {
    const OPEN_CASE cases[] = {
        {OpenRead, true, true, "abc", 3},          {OpenRead, false, false, nullptr, 0},
        {OpenUpdate, true, true, "abc", 3},        {OpenUpdate, false, false, nullptr, 0},
        {OpenCreate, true, true, "", 0},           {OpenCreate, false, true, "", 0},
        {OpenAppend, true, true, "abc", 3},        {OpenAppend, false, true, "", 0},
        {OpenCreateUpdate, true, true, "", 0},     {OpenCreateUpdate, false, true, "", 0},
        {OpenCreateNoLink, true, true, "", 0},     {OpenCreateNoLink, false, true, "", 0},
    };
    for (const OPEN_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.fileExists ? " existing" : " missing"));
        const std::string path = File("f.dat");
        std::filesystem::remove(path);
        if (c.fileExists) WriteFileBytes(path, "abc");
        {
            CACHE cache(path.c_str(), c.mode, 1, 16, nullptr, HALT_NEVER);
            EXPECT_EQ(cache.IsOpen(), c.opens);
            EXPECT_EQ(cache.ErrorFlag(), c.opens ? 0 : 1);
            EXPECT_EQ(cache.Count(), c.count);
        }
        if (c.contentAfterClose == nullptr) EXPECT_FALSE(FileExists(path));
        else EXPECT_EQ(ReadFileBytes(path), c.contentAfterClose);
    }
}

// A symbolic link at the path: the creating modes write through it, except the one that refuses links, which
// leaves the link's target (present or not) as it was.
TEST_F(CacheTest, OnlyTheNoLinkModeRefusesASymbolicLink) {
    const struct {
        int16_t mode;
        bool opens;
    } cases[] = {{OpenCreate, true}, {OpenCreateNoLink, false}};
    for (const auto& c : cases) {
        for (const bool targetExists : {true, false}) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << (targetExists ? " to a file" : " to nothing"));
            std::filesystem::remove(File("target.dat"));
            std::filesystem::remove(File("link.dat"));
            if (targetExists) WriteFileBytes(File("target.dat"), "abc");
            std::filesystem::create_symlink("target.dat", File("link.dat"));
            {
                CACHE cache(File("link.dat").c_str(), c.mode, 1, 16, nullptr, HALT_NEVER);
                EXPECT_EQ(cache.IsOpen(), c.opens);
            }
            if (c.opens) EXPECT_EQ(ReadFileBytes(File("target.dat")), "");
            else if (targetExists) EXPECT_EQ(ReadFileBytes(File("target.dat")), "abc");
            else EXPECT_FALSE(FileExists(File("target.dat")));
        }
    }
}

// The NoLink modes open a plain file only. Whatever else is at the path is refused at once, a pipe with a
// reader or without one (whose open would otherwise wait for ever) included, and nothing is written or
// read through it.
TEST_F(CacheTest, TheNoLinkModesOpenAPlainFileOnly) {
    const std::string path = File("f.dat");
    const auto pipe = [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); };
    const struct {
        const char* what;
        std::function<void()> plant;
        bool held;  // a reader holds the pipe open: an open for writing is then taken
        bool opens;
    } cases[] = {
        {"a plain file", [&] { WriteFileBytes(path, "abc"); }, false, true},
        {"a second link to another file", [&] { ASSERT_EQ(link(File("other.dat").c_str(), path.c_str()), 0); },
         false, false},
        {"a symbolic link", [&] { std::filesystem::create_symlink("other.dat", path); }, false, false},
        {"a pipe", pipe, false, false},
        {"a pipe with a reader", pipe, true, false},
        {"a directory", [&] { std::filesystem::create_directory(path); }, false, false},
    };
    for (const int16_t mode : {OpenCreateNoLink, OpenReadNoLink})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << c.what);
            WriteFileBytes(File("other.dat"), "abc");
            c.plant();
            const int reader = c.held ? open(path.c_str(), O_RDONLY | O_NONBLOCK) : -1;
            ExpectWithinSeconds(20, [&] {
                CACHE cache(path.c_str(), mode, 1, 16, nullptr, HALT_NEVER);
                return cache.IsOpen() == c.opens;
            });
            if (reader >= 0) {
                char byte;
                EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the pipe";
                close(reader);
            }
            EXPECT_EQ(ReadFileBytes(File("other.dat")), "abc");
            const std::string kept = mode == OpenReadNoLink ? "abc" : "";
            if (c.opens) {
                EXPECT_EQ(ReadFileBytes(path), kept);
            }
            std::filesystem::remove(path);
        }
}

TEST_F(CacheTest, AppendWritesAtTheEndOfTheFile) {
    WriteFileBytes(File("log.txt"), "abc");
    {
        POS_CACHE cache("log.txt", OpenAppend, 512, nullptr, HALT_ON_FAILURE);
        EXPECT_EQ(cache.Position(), 3);
        cache.PutChar('d');
    }
    EXPECT_EQ(ReadFileBytes(File("log.txt")), "abcd");
}

TEST_F(CacheTest, OpenFailureIsFatalForHaltFlagsZeroAndOne) {
    EXPECT_EXIT(CACHE("missing.dat", OpenRead, 1, 16, nullptr, 1), testing::ExitedWithCode(1),
                "^FATAL ERROR: Can not access \"missing.dat\"\n$");
    EXPECT_EXIT(CACHE("no/such/dir.dat", OpenCreate, 1, 16, nullptr, 0), testing::ExitedWithCode(1),
                "^FATAL ERROR: Can not create \"no/such/dir.dat\"\n$");
    EXPECT_EXIT(CACHE("missing.dat", OpenUpdate, 1, 16, nullptr, 1), testing::ExitedWithCode(1),
                "Can not access \"missing.dat\"");
    CACHE quiet("missing.dat", OpenRead, 1, 16, nullptr, 2);
    EXPECT_FALSE(quiet.IsOpen());
    EXPECT_EQ(quiet.ErrorFlag(), 1);
    EXPECT_EQ(quiet.Close(), 0);
    EXPECT_EQ(quiet.Flush(), 1);
}

// Caches of the process share a file they read; one that writes is refused while another holds the file,
// as another process's would be, without emptying it, and every other is refused while it writes.
TEST_F(CacheTest, OurOwnCachesShareAFileOnlyToRead) {
    WriteFileBytes(File("shared.dat"), "0123");
    {
        CACHE reader("shared.dat", OpenRead, 1, 16, nullptr, HALT_ON_FAILURE);
        CACHE secondReader("shared.dat", OpenRead, 1, 16, nullptr, HALT_NEVER);
        EXPECT_TRUE(secondReader.IsOpen());
        for (const int16_t mode : {OpenUpdate, OpenCreate, OpenCreateOutput}) {
            CACHE writer("shared.dat", mode, 1, 16, nullptr, HALT_NEVER);
            EXPECT_FALSE(writer.IsOpen()) << "mode " << mode;
        }
        EXPECT_EQ(ReadFileBytes(File("shared.dat")), "0123");
    }
    CACHE updater("shared.dat", OpenUpdate, 1, 16, nullptr, HALT_ON_FAILURE);
    for (const int16_t mode : {OpenRead, OpenUpdate}) {
        CACHE other("shared.dat", mode, 1, 16, nullptr, HALT_NEVER);
        EXPECT_FALSE(other.IsOpen()) << "mode " << mode;
    }
}

// The death-test child is another process: the share words decide whether it may open the file.
void ExitWithOpenResult(const char* path, int16_t mode) {
    CACHE cache(path, mode, 1, 16, nullptr, HALT_NEVER);
    exit(cache.IsOpen() ? 0 : 3);
}

TEST_F(CacheTest, ShareWordsExcludeOtherProcesses) {
    WriteFileBytes(File("shared.dat"), "0123");
    {
        CACHE reader("shared.dat", OpenRead, 1, 16, nullptr, HALT_ON_FAILURE);
        EXPECT_EXIT(ExitWithOpenResult("shared.dat", OpenRead), testing::ExitedWithCode(0), "");
        EXPECT_EXIT(ExitWithOpenResult("shared.dat", OpenUpdate), testing::ExitedWithCode(3), "");
    }
    CACHE updater("shared.dat", OpenUpdate, 1, 16, nullptr, HALT_ON_FAILURE);
    EXPECT_EXIT(ExitWithOpenResult("shared.dat", OpenRead), testing::ExitedWithCode(3), "");
    // Refused without emptying the file that the other process holds.
    EXPECT_EXIT(ExitWithOpenResult("shared.dat", OpenCreate), testing::ExitedWithCode(3), "");
    EXPECT_EQ(ReadFileBytes(File("shared.dat")), "0123");
}

TEST_F(CacheTest, PartialLastRecordIsNotCounted) {
    WriteFileBytes(File("ten.dat"), "0123456789");
    CACHE cache("ten.dat", OpenRead, 4, 8, nullptr, HALT_ON_FAILURE);
    EXPECT_EQ(cache.Count(), 2);
    char record[5] = "....";
    EXPECT_EQ(cache.ReadRecord(record, 2), 0);
    EXPECT_STREQ(record, "....");
    EXPECT_EQ(cache.ReadRecord(record, 1), 1);
    EXPECT_STREQ(record, "4567");
}

TEST_F(CacheTest, WindowStartsAtTheRecordAskedFor) {
    WriteFileBytes(File("digits.dat"), "0123456789");
    CACHE_PROBE cache("digits.dat", OpenRead, 1, 4, nullptr, HALT_ON_FAILURE);
    EXPECT_EQ(cache.Last(), -1);
    char byte = 0;
    ASSERT_EQ(cache.ReadRecord(&byte, 5), 1);
    EXPECT_EQ(byte, '5');
    EXPECT_EQ(cache.First(), 5);
    EXPECT_EQ(cache.Last(), 8);
    ASSERT_EQ(cache.ReadRecord(&byte, 9), 1);  // a window running past the end still serves the last record
    EXPECT_EQ(byte, '9');
    EXPECT_EQ(cache.First(), 9);
}

// Bytes changed on disk behind the cache's back show which bytes the cache wrote back.
TEST_F(CacheTest, OnlyTheDirtyRangeIsWrittenBack) {
    const std::string path = File("data.dat");
    WriteFileBytes(path, "AAAAAAAAAA");
    CACHE cache("data.dat", OpenUpdate, 1, 8, nullptr, HALT_ON_FAILURE);
    char byte = 0;
    ASSERT_EQ(cache.ReadRecord(&byte, 0), 1);
    WriteFileBytes(path, "BBBBBBBBBB");
    ASSERT_EQ(cache.WriteRecord("x", 2), 1);
    ASSERT_EQ(cache.WriteRecord("y", 5), 1);
    ASSERT_EQ(cache.Flush(), 0);
    EXPECT_EQ(ReadFileBytes(path), "BBxAAyBBBB");
    EXPECT_EQ(cache.Flush(), 0);  // clean: nothing more is written
    WriteFileBytes(path, "CCCCCCCCCC");
    EXPECT_EQ(cache.Close(), 0);
    EXPECT_EQ(ReadFileBytes(path), "CCCCCCCCCC");
}

TEST_F(CacheTest, WriteFarPastTheEndWritesOnlyThatRecord) {
    for (uint16_t windowRecords : {1, 4}) {
        SCOPED_TRACE(windowRecords);
        {
            CACHE cache("sparse.dat", OpenCreate, 4, windowRecords, nullptr, HALT_ON_FAILURE);
            ASSERT_EQ(cache.WriteRecord("wxyz", 5), 1);
            EXPECT_EQ(cache.Count(), 6);
            EXPECT_EQ(cache.Close(), 0);
        }
        EXPECT_EQ(ReadFileBytes(File("sparse.dat")), std::string(20, '\0') + "wxyz");
    }
}

TEST_F(CacheTest, RefreshKeepsWritesNotYetWrittenBack) {
    CACHE cache("r.dat", OpenCreateUpdate, 2, 4, nullptr, HALT_ON_FAILURE);
    ASSERT_EQ(cache.WriteRecord("ab", 0), 1);
    ASSERT_EQ(cache.WriteRecord("cd", 1), 1);
    EXPECT_EQ(cache.Refresh(), 0);
    EXPECT_EQ(cache.Count(), 2);
    EXPECT_EQ(ReadFileBytes(File("r.dat")), "abcd");
}

TEST_F(CacheTest, WindowCanComeFromAPool) {
    POOL pool(4096);
    const int32_t before = pool.Used();
    CACHE* cache = new (&pool) CACHE("p.dat", OpenCreateUpdate, 1, 64, &pool, HALT_ON_FAILURE);
    ASSERT_EQ(cache->WriteRecord("q", 0), 1);
    DestroyInPool(cache);
    EXPECT_EQ(pool.Used(), before);
    EXPECT_EQ(ReadFileBytes(File("p.dat")), "q");
}

TEST_F(CacheTest, ChSizeEmptiesTheFileClearsTheErrorAndRewinds) {
    WriteFileBytes(File("c.dat"), "0123456789");
    POS_CACHE cache("c.dat", OpenUpdate, 4, nullptr, HALT_NEVER);
    cache.Seek(0, SeekEnd);
    EXPECT_EQ(cache.GetChar(), -1);
    cache.Seek(-1, SeekStart);
    EXPECT_EQ(cache.GetChar(), -1);  // a negative position cannot be loaded
    EXPECT_EQ(cache.ErrorFlag(), 1);
    EXPECT_EQ(cache.Empty(), 0);
    EXPECT_EQ(cache.ErrorFlag(), 0);
    EXPECT_EQ(cache.Position(), 0);
    EXPECT_EQ(cache.Count(), 0);
    EXPECT_EQ(ReadFileBytes(File("c.dat")), "");
}

TEST_F(CacheTest, EmptyingAScratchFileDropsWhatItHeldAndStartsAfresh) {
    for (const bool pending : {true, false}) {
        SCOPED_TRACE(pending ? "changes pending" : "changes written back");
        POS_CACHE cache("s.dat", OpenCreateUpdate, 8, nullptr, HALT_ON_FAILURE);
        cache.MarkScratch();
        cache.Write("0123456789abc", 1, 13);
        if (!pending) {
            EXPECT_EQ(cache.Flush(), 0);
        }
        EXPECT_EQ(cache.Empty(), 0);
        EXPECT_EQ(cache.Count(), 0);
        EXPECT_EQ(cache.Position(), 0);
        EXPECT_EQ(cache.Empty(), 0);  // empty already
        EXPECT_EQ(cache.GetChar(), -1);
        cache.Write("xy", 1, 2);
        EXPECT_EQ(cache.Flush(), 0);
        EXPECT_EQ(ReadFileBytes(File("s.dat")), "xy");
        // Closed, a scratch file is deleted by its owner: what it has not written yet is dropped.
        cache.Write("z", 1, 1);
        EXPECT_EQ(cache.Close(), 0);
        EXPECT_EQ(ReadFileBytes(File("s.dat")), "xy");
    }
}

class PosCacheTest : public TempDirTest {};

// A file kept whole ends with its last whole piece when a write-back fails, the last one included: at
// Close, and at the destruction of a cache that was never closed. Here the last piece straddles a window's
// end, so that its start reaches the device, and its rest finds the device full.
TEST_F(PosCacheTest, AFileKeptWholeIsCutBackWhenItsLastWriteBackFails) {
    const std::string whole = "piece one\npiece two\npiece 3..\n";
    for (const bool close : {true, false}) {
        SCOPED_TRACE(close ? "closed" : "destroyed without Close");
        ExpectOnFullDevice(40, [&] {
            POS_CACHE cache("whole.dat", OpenCreate, 16, nullptr, HALT_NEVER);
            cache.KeepWhole();
            cache.Write(whole.data(), 1, static_cast<int32_t>(whole.size()));
            cache.MarkWhole();
            cache.Write("a part of a piece", 1, 15);
            return cache.ErrorFlag() == 0 && (!close || cache.Close() == -1);
        });
        EXPECT_EQ(ReadFileBytes(File("whole.dat")), whole);
    }
}

// Reads of a window or more skip the window; every mix of the two ways must give the file's bytes.
TEST_F(PosCacheTest, LongReadsGiveTheSameBytesAsTheWindow) {
    std::string text;
    for (int i = 0; i < 100; ++i) text += static_cast<char>('A' + i % 26);
    struct READ_CASE {
        int32_t from;
        int32_t length;
        int32_t expected;  // bytes read
        uint8_t atEnd;
    };
    const READ_CASE cases[] = {
        {0, 100, 100, 0}, {3, 8, 8, 0},    {3, 50, 50, 0},  {0, 7, 7, 0},
        {90, 20, 10, 1},  {60, 40, 40, 0}, {100, 8, 0, 1},  {95, 3, 3, 0},
    };
    WriteFileBytes(File("r.dat"), text);
    POS_CACHE cache("r.dat", OpenRead, 8, nullptr, HALT_ON_FAILURE);
    for (const READ_CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << "+" << c.length);
        std::string out(static_cast<size_t>(c.length), '\0');
        cache.Seek(c.from, SeekStart);
        EXPECT_EQ(cache.Read(out.data(), 1, c.length), c.expected);
        const auto from = static_cast<size_t>(c.from);
        const auto n = static_cast<size_t>(c.expected);
        EXPECT_EQ(out.substr(0, n), text.substr(from, n));
        EXPECT_EQ(cache.Position(), c.from + c.expected);
        EXPECT_EQ(cache.AtEnd(), c.atEnd);
        // What follows is read through the window again.
        if (c.from + c.expected < 100) {
            EXPECT_EQ(cache.GetChar(), text[static_cast<size_t>(c.from + c.expected)]);
        }
    }
}

TEST_F(PosCacheTest, LongReadSeesChangesStillInTheWindow) {
    WriteFileBytes(File("u.dat"), std::string(40, '.'));
    POS_CACHE cache("u.dat", OpenUpdate, 8, nullptr, HALT_ON_FAILURE);
    cache.Seek(12, SeekStart);
    cache.Write("new", 1, 3);  // in the window, not yet in the file
    cache.Seek(20, SeekStart);
    char skip[4];
    cache.Read(skip, 1, 4);  // the window moves away and writes the change back
    cache.Seek(2, SeekStart);
    cache.Write("abc", 1, 3);  // pending again
    std::string out(40, '\0');
    cache.Seek(0, SeekStart);
    EXPECT_EQ(cache.Read(out.data(), 1, 40), 40);
    EXPECT_EQ(out, ".." + std::string("abc") + "......." + "new" + std::string(25, '.'));
}

TEST_F(PosCacheTest, SeekFromTheEndAndReadPastIt) {
    WriteFileBytes(File("s.dat"), "abcdef");
    POS_CACHE cache("s.dat", OpenRead, 4, nullptr, HALT_ON_FAILURE);
    EXPECT_EQ(cache.Seek(-2, SeekEnd), 0);
    EXPECT_EQ(cache.GetChar(), 'e');
    EXPECT_EQ(cache.GetChar(), 'f');
    EXPECT_EQ(cache.AtEnd(), 0);
    EXPECT_EQ(cache.GetChar(), -1);
    EXPECT_EQ(cache.AtEnd(), 1);
    cache.Seek(-1, SeekCurrent);
    EXPECT_EQ(cache.AtEnd(), 0);
    EXPECT_EQ(cache.GetChar(), 'f');
}

TEST_F(PosCacheTest, ReadsLittleEndianNumbersAndPartialItems) {
    WriteFileBytes(File("n.dat"), std::string("\x34\x12\x78\x56\x34\x12\xff", 7));
    POS_CACHE cache("n.dat", OpenRead, 3, nullptr, HALT_ON_FAILURE);  // small window: items straddle it
    int16_t shortValue = 0;
    int32_t longValue = 0;
    EXPECT_EQ(cache.ReadShort(&shortValue), 1);
    EXPECT_EQ(shortValue, 0x1234);
    EXPECT_EQ(cache.ReadLong(&longValue), 1);
    EXPECT_EQ(longValue, 0x12345678);
    EXPECT_EQ(cache.ReadShort(&shortValue), 0);  // one byte left: not a whole item
    EXPECT_EQ(shortValue, 0x1234);
    EXPECT_EQ(cache.Position(), 7);
    EXPECT_EQ(cache.AtEnd(), 1);
}

TEST_F(PosCacheTest, WriteAndReadBackThroughSmallWindows) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    {
        BIN_CACHE cache("b.dat", OpenCreateUpdate, 7, nullptr, HALT_ON_FAILURE);
        EXPECT_EQ(cache.Write(text.data(), 3, 100), 100);
        cache.Seek(10, SeekStart);
        char part[20] = {};
        EXPECT_EQ(cache.Read(part, 1, 19), 19);
        EXPECT_EQ(std::string(part), text.substr(10, 19));
    }
    EXPECT_EQ(ReadFileBytes(File("b.dat")), text);
}

class TextCacheTest : public TempDirTest {};

TEST_F(TextCacheTest, LineEndsAreCrLfOnDiskAndPlainLfInMemory) {
    {
        TEXT_CACHE out("t.txt", OpenCreate, 512, nullptr, HALT_ON_FAILURE);
        out.PutString("a\nb");
        out.Printf("%d\n", 7);
        const char raw[] = "c\n";
        out.Write(raw, 1, 2);  // the binary path inserts no CR
    }
    EXPECT_EQ(ReadFileBytes(File("t.txt")), "a\r\nb7\r\nc\n");
    WriteFileBytes(File("in.txt"), "a\r\nb\x1a\r");
    TEXT_CACHE in("in.txt", OpenRead, 512, nullptr, HALT_ON_FAILURE);
    EXPECT_EQ(in.GetChar(), 'a');
    EXPECT_EQ(in.GetChar(), '\n');
    EXPECT_EQ(in.GetChar(), 'b');
    EXPECT_EQ(in.GetChar(), -1);
}

TEST_F(TextCacheTest, GetLineSplitsLongLinesAndTrims) {
    WriteFileBytes(File("l.txt"), "abcdef\r\n  pad  \r\nlast");
    TEXT_CACHE in("l.txt", OpenRead, 4, nullptr, HALT_ON_FAILURE);
    char line[16];
    EXPECT_STREQ(in.GetLine(line, 4, TRIM_NONE), "abc");
    EXPECT_STREQ(in.GetLine(line, 4, TRIM_NONE), "def");
    EXPECT_STREQ(in.GetLine(line, 4, TRIM_NONE), "\n");
    EXPECT_STREQ(in.GetLine(line, sizeof line, TRIM_LF_BOTH), "pad");
    EXPECT_STREQ(in.GetLine(line, sizeof line, TRIM_NONE), "last");
    EXPECT_EQ(in.GetLine(line, sizeof line, TRIM_NONE), nullptr);

    WriteFileBytes(File("empty.txt"), "");
    TEXT_CACHE empty("empty.txt", OpenRead, 512, nullptr, HALT_ON_FAILURE);
    EXPECT_EQ(empty.GetLine(line, sizeof line, TRIM_LF), nullptr);
}

TEST_F(TextCacheTest, PrintfIsBoundedToItsBuffer) {
    {
        TEXT_CACHE out("p.txt", OpenCreate, 512, nullptr, HALT_ON_FAILURE);
        out.Printf("%s", std::string(2000, 'x').c_str());
    }
    EXPECT_EQ(ReadFileBytes(File("p.txt")), std::string(TEXT_CACHE::PRINTF_BUFFER_SIZE - 1, 'x'));
}

// /dev/full accepts the open and refuses every write.
class FullDeviceTest : public testing::TestWithParam<int16_t> {};

void WriteToFullDevice(int16_t mode) {
    TEXT_CACHE cache("/dev/full", mode, 512, nullptr, HALT_ON_FAILURE);
    cache.PutString("text\n");
    cache.Flush();
}

TEST_P(FullDeviceTest, FlushFailureIsFatalUnderHaltBitZero) {
    EXPECT_EXIT(WriteToFullDevice(GetParam()), testing::ExitedWithCode(1),
                "^FATAL ERROR: I/O FAILED \\(flush\\): Program Halted\n$");
}

TEST_P(FullDeviceTest, FlushFailureSetsTheErrorFlagOtherwise) {
    TEXT_CACHE cache("/dev/full", GetParam(), 512, nullptr, HALT_NEVER);
    ASSERT_TRUE(cache.IsOpen());
    cache.PutString("text\n");
    EXPECT_EQ(cache.Flush(), -1);
    EXPECT_EQ(cache.ErrorFlag(), 1);
    const int32_t position = cache.Position();
    cache.PutChar('z');  // refused while the error flag stands
    EXPECT_EQ(cache.Position(), position);
    EXPECT_EQ(cache.Write("abc", 1, 3), 0);
    EXPECT_EQ(cache.Dump(), -1);
    EXPECT_EQ(cache.Close(), -1);
    EXPECT_FALSE(cache.IsOpen());
}

INSTANTIATE_TEST_SUITE_P(CreateAndAppend, FullDeviceTest, testing::Values(OpenCreate, OpenAppend));

// Sizes of 2 GB or more are refused, never wrapped negative. The file is sparse, so this is cheap.
class LargeFileCacheTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::error_code failed;
        WriteFileBytes(File("big.dat"), "");
        std::filesystem::resize_file(File("big.dat"), 0x80000000ull, failed);
        if (failed) GTEST_SKIP() << "no sparse 2 GB file here";
    }
};

TEST_F(LargeFileCacheTest, LengthOfTwoGigabytesIsALengthFailure) {
    for (int16_t mode : {OpenRead, OpenUpdate}) {
        CACHE cache("big.dat", mode, 1, 16, nullptr, HALT_NEVER);
        ASSERT_TRUE(cache.IsOpen());
        EXPECT_EQ(cache.Count(), 0);
        EXPECT_EQ(cache.ErrorFlag(), 1);
    }
    EXPECT_EXIT(CACHE("big.dat", OpenRead, 1, 16, nullptr, HALT_ON_FAILURE), testing::ExitedWithCode(1),
                "I/O FAILED \\(filelength\\): Program Halted");
}

TEST_F(CacheTest, RecordsBeyondTwoGigabytesAreRefused) {
    CACHE cache("small.dat", OpenCreateUpdate, 1024, 1, nullptr, HALT_NEVER);
    std::string record(1024, '-');
    EXPECT_EQ(cache.ReadRecord(record.data(), INT32_MAX), 0);  // past the end: nothing to read, no failure
    EXPECT_EQ(cache.ErrorFlag(), 0);
    EXPECT_EQ(cache.WriteRecord(std::string(1024, 'r').data(), 2 * 1024 * 1024), -1);
    EXPECT_EQ(cache.ErrorFlag(), 1);
    EXPECT_EQ(cache.Count(), 0);
    POS_CACHE stream("small2.dat", OpenCreateUpdate, 16, nullptr, HALT_NEVER);
    stream.Seek(INT32_MAX, SeekStart);
    stream.Seek(100, SeekCurrent);  // saturates instead of wrapping
    EXPECT_EQ(stream.Position(), INT32_MAX);
    stream.PutChar('x');
    EXPECT_EQ(stream.Position(), INT32_MAX);
    EXPECT_EQ(stream.ErrorFlag(), 1);
}

}  // namespace
