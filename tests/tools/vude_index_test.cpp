// The index tool, run as a program: making key/value indexes from text, dumping and checking index files,
// and refusing bad sources and damaged files with a message and a non-zero exit, never a crash.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "support/index_bytes.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the index tool on files written here; Lookup reads a made file back through SXREF2 instead
// of the tool, so what create writes is checked by a second reader.
class VudeIndexTest : public TempDirTest {
protected:
    static PROGRAM_RUN Run(const std::string& arguments) { return RunProgram(VUDE_INDEX_TOOL, arguments); }

    // Opens the index for reading in its own 256 KiB pool and returns the value stored under the
    // key, or "(null)" when Lookup finds none, so a missing key compares as a plain string.
    std::string Lookup(const char* index, const char* key) {
        POOL pool(256 * 1024);
        auto* sxref = new (&pool) SXREF2(index, 4, OpenRead);
        char value[64];
        const char* found = sxref->Lookup(value, sizeof value, key);
        std::string result = found != nullptr ? found : "(null)";
        delete sxref;
        return result;
    }
};

TEST_F(VudeIndexTest, CreateThenDumpGivesTheEntriesInKeyOrder) {
    // The source mixes a CR LF line end, an empty value, a blank line, a value with a TAB inside
    // and keys out of order; each shows up in the dump below.
    WriteFileBytes("rules.txt", "R2\tsecond rule\r\nA\t\n\nR10\ttab\tinside\nR1\tfirst\n");
    const PROGRAM_RUN made = Run("create RULEID.IDX rules.txt");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string bytes = ReadFileBytes("RULEID.IDX");
    // Only the first 12 bytes are compared: block size, maximum key length, free-list head and
    // check word, in the order the dump header prints them; the root number at offset 12 is left
    // out.
    EXPECT_EQ(bytes.substr(0, 12), IndexHeaderBlock(512, 96, 0, 1).substr(0, 12));
    EXPECT_EQ(Lookup("RULEID.IDX", "R10"), "tab\tinside");
    // Lookup matches the whole key: "R" begins three stored keys but is not one.
    EXPECT_EQ(Lookup("RULEID.IDX", "R"), "(null)");

    const PROGRAM_RUN dumped = Run("dump --no-header RULEID.IDX");
    ASSERT_EQ(dumped.exitCode, 0) << dumped.err;
    // Keys come out in byte order, so R10 sorts before R2; the CR is gone from "second rule", the
    // blank line made no entry, and only the first TAB split key from value.
    EXPECT_EQ(dumped.out, "A\t\nR1\tfirst\nR10\ttab\tinside\nR2\tsecond rule\n");
    // The dump is a source again.
    WriteFileBytes("again.txt", dumped.out);
    ASSERT_EQ(Run("create again.idx again.txt").exitCode, 0);
    EXPECT_EQ(ReadFileBytes("again.idx").size() % 512, 0u);
    // Dumping the rebuilt file gives the same text again, so dump and create round trip.
    EXPECT_EQ(Run("dump --no-header again.idx").out, dumped.out);

    const PROGRAM_RUN withHeader = Run("dump RULEID.IDX");
    // The header lines are everything before the first entry, "A\t"; the entry count is looked for
    // on its own below.
    EXPECT_EQ(withHeader.out.substr(0, withHeader.out.find("A\t")),
              "# block size: 512\n# maximum key length: 96\n# free-list head: 0\n# check: 17\n# root: 1\n");
    EXPECT_NE(withHeader.out.find("# entries: 4\n"), std::string::npos);
    const PROGRAM_RUN checked = Run("check RULEID.IDX");
    EXPECT_EQ(checked.exitCode, 0);
    // Four short entries fit in the root alone, hence one node.
    EXPECT_NE(checked.out.find("sound: key/value entries, 4 in 1 nodes"), std::string::npos) << checked.out;
}

// Without options the sizes differ by file name: RULEID.IDX above got 512-byte blocks and 96-byte
// keys, VUDE.IDX gets 2048 and 500; a chosen block size or key length sets the other, as 1024
// gives 247 and a 40-byte key gives 256-byte blocks.
TEST_F(VudeIndexTest, KindsAndSizes) {
    WriteFileBytes("props.txt", "Patient.Label\tPatient\n");
    ASSERT_EQ(Run("create VUDE.IDX props.txt").exitCode, 0);
    EXPECT_EQ(ReadFileBytes("VUDE.IDX").substr(0, 4), IndexHeaderBlock(2048, 500, 0, 0).substr(0, 4));
    ASSERT_EQ(Run("create --kind property p.idx props.txt").exitCode, 0);
    // With --kind property a file of one entry is two 2048-byte blocks.
    EXPECT_EQ(ReadFileBytes("p.idx").size(), 2u * 2048);
    ASSERT_EQ(Run("create --block-size 1024 b.idx props.txt").exitCode, 0);
    EXPECT_EQ(ReadFileBytes("b.idx").substr(0, 4), IndexHeaderBlock(1024, 247, 0, 0).substr(0, 4));
    ASSERT_EQ(Run("create --max-key 40 k.idx props.txt").exitCode, 0);
    EXPECT_EQ(ReadFileBytes("k.idx").substr(0, 4), IndexHeaderBlock(256, 40, 0, 0).substr(0, 4));

    // Each is refused as usage with exit 2 and no x.idx: an unknown kind, a 39-byte block, a
    // 120-byte key in 512-byte blocks (above the 96 chosen for that size), a missing source name,
    // a 2048-byte key, an unknown command and no arguments.
    const char* refused[] = {"create --kind other x.idx props.txt", "create --block-size 39 x.idx props.txt",
                             "create --block-size 512 --max-key 120 x.idx props.txt", "create x.idx",
                             "create --max-key 2048 x.idx props.txt", "frobnicate x.idx", ""};
    for (const char* arguments : refused) {
        SCOPED_TRACE(arguments);
        const PROGRAM_RUN run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("usage:"), std::string::npos);
        EXPECT_FALSE(FileExists("x.idx"));
    }
}

TEST_F(VudeIndexTest, BadSourcesAreRefusedNamingTheLine) {
    const std::string tooLong = "K\t" + std::string(94, 'v') + "\n";  // 97 bytes with the two NULs
    // The NUL stays in the string because the constructor is given the length 5; a plain literal
    // would end at the NUL.
    WriteFileBytes("bad.txt", "A\t1\nno tab here\nA\t2\n" + tooLong + std::string("N\t\0x\n", 5) + "B\t3\n");
    // An existing output file shows that a refused source leaves it as it was.
    WriteFileBytes("x.idx", "old");
    const PROGRAM_RUN run = Run("create x.idx bad.txt");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad.txt:2: no TAB between key and value"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("bad.txt:3: duplicate key \"A\" (first on line 1)"), std::string::npos);
    EXPECT_NE(run.err.find("bad.txt:4: entry of 97 bytes"), std::string::npos);
    EXPECT_NE(run.err.find("bad.txt:5: the line holds a NUL byte"), std::string::npos);
    EXPECT_EQ(run.err.find("bad.txt:6"), std::string::npos);
    EXPECT_EQ(ReadFileBytes("x.idx"), "old");  // nothing made

    // An unreadable source is a failure with exit 1, not a usage error.
    const PROGRAM_RUN missing = Run("create x.idx missing.txt");
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("cannot read missing.txt"), std::string::npos);
}

// A file made straight through BTREE holds plain keys with numbers rather than key/value text, and
// the tool tells the two kinds apart.
TEST_F(VudeIndexTest, PlainKeyFilesAreRecognised) {
    {
        POOL pool(256 * 1024);
        ASSERT_EQ(BTREE::Create(&pool, "msg.idx", 128, 0, HALT_ON_FAILURE), 0);
        auto* btree = new (&pool) BTREE(&pool, "msg.idx", OpenUpdate, 4, HALT_ON_FAILURE);
        btree->Insert("b", 7, 2);
        btree->Insert("a\x01", 12, 2);
        delete btree;
    }
    const PROGRAM_RUN run = Run("dump --no-header msg.idx");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The key byte 0x01 is dumped escaped as \x01, and the keys, inserted b first, come out in
    // byte order.
    EXPECT_EQ(run.out, "a\\x01\t12\nb\t7\n");
    EXPECT_NE(Run("check msg.idx").out.find("sound: plain entries, 2 in 1 nodes"), std::string::npos);
    // --kv demands key/value entries, so the plain file fails the check.
    EXPECT_EQ(Run("check --kv msg.idx").exitCode, 1);
}

TEST_F(VudeIndexTest, DamagedFilesAreReportedNotFollowed) {
    std::string source;
    // 300 entries in 128-byte blocks with 23-byte keys need many nodes, so the root has children
    // to damage.
    for (int i = 0; i < 300; ++i) source += "key" + std::to_string(i) + "\tvalue " + std::to_string(i * 7) + "\n";
    WriteFileBytes("src.txt", source);
    ASSERT_EQ(Run("create --block-size 128 --max-key 23 good.idx src.txt").exitCode, 0);
    const std::string good = ReadFileBytes("good.idx");
    // The root's block number is read from offset 12 of the header; each copy below changes one
    // field of the good file.
    const int32_t root = static_cast<int32_t>(GetLittleEndian(good, 12, 4));
    std::string badCheck = good;
    PutLittleEndian(&badCheck, 8, 99, 4);
    std::string selfChild = good;  // the root's first child is the root itself
    // Node fields are written from the root block's start: the first child number at offset 2 here
    // and in farChild, the 2-byte used count at offset 0 in bigUsed.
    PutLittleEndian(&selfChild, static_cast<size_t>(root) * 128 + 2, static_cast<uint32_t>(root), 4);
    std::string farChild = good;
    PutLittleEndian(&farChild, static_cast<size_t>(root) * 128 + 2, 100000, 4);
    std::string bigUsed = good;
    PutLittleEndian(&bigUsed, static_cast<size_t>(root) * 128, 126, 2);
    // A free block is appended as number good.size()/128, just past the good file's last block,
    // and the header's free-list head at offset 4 is pointed at it.
    std::string freeCycle = good + IndexFreeBlock(128, static_cast<int32_t>(good.size() / 128));
    PutLittleEndian(&freeCycle, 4, static_cast<uint32_t>(good.size() / 128), 4);
    // The check word at offset 8 becomes head + root + 16, the sum that gives the 17 dumped for
    // RULEID.IDX (head 0, root 1), so the file is refused for the cycle rather than its check
    // word.
    PutLittleEndian(&freeCycle, 8, static_cast<uint32_t>(good.size() / 128 + root + 16), 4);

    struct CASE {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Each case names the fault check must report, and dump must refuse the same bytes; cutting
    // 100 bytes leaves no multiple of 128, and 0xFF 0xFF read little-endian is block size 65535.
    const CASE cases[] = {
        {"check word", badCheck, "check word 99"},
        {"child is its own parent", selfChild, "reached a second time"},
        {"child outside the file", farChild, "outside the file"},
        {"used past the block", bigUsed, "does not fit the block"},
        {"free list cycle", freeCycle, "comes round again"},
        {"cut short", good.substr(0, good.size() - 100), "not a whole number of 128-byte blocks"},
        {"empty", "", "too short to hold a block size"},
        {"huge block size", std::string("\xFF\xFF", 2) + good.substr(2), "block size 65535 is outside"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("bad.idx", c.bytes);
        const PROGRAM_RUN checked = Run("check bad.idx");
        EXPECT_EQ(checked.exitCode, 1);
        EXPECT_NE(checked.err.find(c.message), std::string::npos) << checked.err;
        const PROGRAM_RUN dumped = Run("dump bad.idx");
        EXPECT_EQ(dumped.exitCode, 1);
        EXPECT_NE(dumped.err.find("entries not dumped"), std::string::npos) << dumped.err;
    }
    EXPECT_EQ(Run("check missing.idx").exitCode, 1);

    // Whatever bytes are damaged, the tool ends by itself with 0 or 1.
    std::mt19937 rng(7);
    // The fixed seed makes the rounds repeatable; each round writes 4 random bytes at random
    // offsets, and any exit other than 0 or 1 fails the round.
    for (int round = 0; round < 25; ++round) {
        std::string bytes = good;
        for (int flips = 0; flips < 4; ++flips) bytes[rng() % bytes.size()] = static_cast<char>(rng());
        WriteFileBytes("bad.idx", bytes);
        for (const char* command : {"check bad.idx", "dump bad.idx"}) {
            const PROGRAM_RUN run = Run(command);
            EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << command << " round " << round << ": " << run.err;
        }
    }
}

}  // namespace
