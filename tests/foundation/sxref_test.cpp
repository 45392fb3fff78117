// Key/value indexes: exact lookups in files laid out by hand, cut values, the key-size limit of SXREF2,
// and the writing operations that only edition 2010.1.5 has.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "editions/edition.h"
#include "foundation/index/sxref.h"
#include "support/index_bytes.h"
#include "support/temp_dir.h"

namespace {

// One leaf of 512-byte blocks, in key order: AB, D (twice), E with an empty value, L with a long value.
std::string DictionaryFixture() {
    // Forty characters is more than the 11-byte buffer that a case below gives for key L.
    const std::string longValue(40, 'v');
    return IndexHeaderBlock(512, 96, 0, 1) +
           IndexNodeBlock(512,
                          {{0, 0, KeyValueKey("AB", "one")},
                           {0, 0, KeyValueKey("D", "first")},
                           {0, 0, KeyValueKey("D", "second")},
                           {0, 0, KeyValueKey("E", "")},
                           {0, 0, KeyValueKey("L", longValue)}},
                          0);
}

// Edition selection is global, so TearDown sets 2012.1.5 back after each test.
class SxrefTest : public TempDirTest {
protected:
    void TearDown() override {
        SelectEdition(EDITION_2012_1_5);
        TempDirTest::TearDown();
    }

    // The lookup's text, "(null)" when it answered null; out starts filled with '#'.
    template <typename DICTIONARY>
    static std::string Lookup(DICTIONARY* dictionary, const char* key, int16_t outSize = 64) {
        char out[64];
        // Filling with '#' shows whether a failed lookup wrote anything.
        memset(out, '#', sizeof out);
        const char* found = dictionary->Lookup(out, outSize, key);
        if (found == nullptr) {
            // A null answer must leave every byte of out untouched.
            EXPECT_EQ(std::string(out, sizeof out), std::string(sizeof out, '#'));
            return "(null)";
        }
        // A hit must return out itself.
        EXPECT_EQ(found, out);
        return out;
    }

    POOL pool{256 * 1024};
};

TEST_F(SxrefTest, LookupMatchesWholeKeysOnly) {
    WriteFileBytes("dict.idx", DictionaryFixture());
    // SXREF and SXREF2 over the same file must give the same answer in every case.
    auto* sxref = new (&pool) SXREF("dict.idx", 3, OpenRead, 0);
    auto* sxref2 = new (&pool) SXREF2("dict.idx", 8, OpenRead);
    struct CASE {
        const char* key;
        int16_t outSize;
        const char* expected;
    };
    // Only whole, case-sensitive keys match; of the two D entries the later one answers; E's empty
    // value is a hit, not null; an outSize of 11 gives 10 characters of L's value, and an outSize
    // of 1 gives the empty string.
    const CASE cases[] = {
        {"AB", 64, "one"},    {"A", 64, "(null)"}, {"ABC", 64, "(null)"},  {"ab", 64, "(null)"},
        {"D", 64, "second"},  {"E", 64, ""},       {"L", 11, "vvvvvvvvvv"}, {"L", 1, ""},
        {"", 64, "(null)"},   {"Z", 64, "(null)"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.key << " size " << c.outSize);
        EXPECT_EQ(Lookup(sxref, c.key, c.outSize), c.expected);
        EXPECT_EQ(Lookup(sxref2, c.key, c.outSize), c.expected);
    }
    EXPECT_EQ(Lookup(sxref, "L"), std::string(40, 'v'));
    delete sxref2;
    delete sxref;
    // Read-only lookups leave the file byte for byte as written.
    EXPECT_EQ(ReadFileBytes("dict.idx"), DictionaryFixture());
}

TEST_F(SxrefTest, CreateReplacesTheFileWithAnEmptyIndex) {
    WriteFileBytes("dict.idx", DictionaryFixture());
    // With the last argument 1, the existing entries are dropped and the file is rebuilt empty.
    auto* sxref = new (&pool) SXREF("dict.idx", 3, OpenUpdate, 1);
    EXPECT_EQ(Lookup(sxref, "AB"), "(null)");
    delete sxref;
    EXPECT_EQ(ReadFileBytes("dict.idx"), IndexHeaderBlock(512, 96, 0, 0));
    // 3 key characters, a NUL, 5 value characters and a NUL make 10.
    EXPECT_EQ(SxrefEntryLength(KeyValueKey("key", "value").c_str()), 10);
    EXPECT_EXIT(new (&pool) SXREF("missing.idx", 3, OpenRead, 0), testing::ExitedWithCode(1),
                "FATAL ERROR: Can not access \"missing.idx\"");
}

TEST_F(SxrefTest, Sxref2RefusesKeysOf2048OrMore) {
    // 2047 is the largest key limit SXREF2 opens; the next file, at 2048, is fatal.
    ASSERT_EQ(BTREE::Create(&pool, "k2047.idx", 8448, 2047, HALT_ON_FAILURE), 0);
    auto* accepted = new (&pool) SXREF2("k2047.idx", 2, OpenRead);
    EXPECT_EQ(accepted->Btree()->MaxKeyLength(), 2047);
    delete accepted;
    ASSERT_EQ(BTREE::Create(&pool, "k2048.idx", 8448, 2048, HALT_ON_FAILURE), 0);
    EXPECT_EXIT(new (&pool) SXREF2("k2048.idx", 2, OpenRead), testing::ExitedWithCode(1),
                "FATAL ERROR: Error: sxref k2048.idx excessive key size \\(2048\\)");
}

TEST_F(SxrefTest, Edition2010WritesAndWalksEntries) {
    SelectEdition(EDITION_2010_1_5);
    auto* sxref = new (&pool) SXREF("keys.idx", 3, OpenUpdate, 1);
    EXPECT_EQ(sxref->Add("R2", "a"), 0);
    EXPECT_EQ(sxref->Add("R1", "b"), 0);
    EXPECT_EQ(sxref->Add("R1", "c"), 0);  // an equal key is kept beside the first
    // Of equal keys, the last one added answers, as with D above.
    EXPECT_EQ(Lookup(sxref, "R1"), "c");
    EXPECT_EQ(sxref->Set("R1", "d"), 0);  // replaces the last R1
    EXPECT_EQ(sxref->Exists("R1"), 1);
    EXPECT_EQ(sxref->Exists("R"), 0);

    char key[8];
    char value[3];
    // Starting from the empty key gives the first entry in key order: R1 with b, the first of the
    // equal keys.
    ASSERT_EQ(sxref->FirstEntryFrom(key, sizeof key, value, sizeof value, ""), 0);
    EXPECT_STREQ(key, "R1");
    EXPECT_STREQ(value, "b");
    // R11 sorts after both R1 entries and before R2, so the walk starts at R2.
    ASSERT_EQ(sxref->FirstEntryFrom(key, 2, value, sizeof value, "R11"), 0);
    EXPECT_STREQ(key, "R");  // "R2", cut to one character
    EXPECT_STREQ(value, "a");
    // No key sorts at or after S, so the answer is -1.
    EXPECT_EQ(sxref->FirstEntryFrom(key, sizeof key, value, sizeof value, "S"), -1);

    // Clearing the way the 2010 file-level checks do.
    std::string seen;
    // Each pass deletes the first entry, so the values come out in key order: b, then d (the R1
    // that Set changed), then a.
    while (sxref->FirstEntryFrom(key, sizeof key, value, sizeof value, "") == 0) {
        seen += value;
        EXPECT_EQ(sxref->DeleteCurrent(), 0);
    }
    EXPECT_EQ(seen, "bda");

    const std::string longest(93, 'k');  // with a one-character value and two NULs: 96 bytes
    EXPECT_EQ(sxref->Add(longest.c_str(), "v"), 0);
    EXPECT_EQ(Lookup(sxref, longest.c_str()), "v");
    // A two-character value makes 97 bytes, one over the limit, and the report quotes the key.
    EXPECT_EXIT(sxref->Add(longest.c_str(), "vv"), testing::ExitedWithCode(1),
                "FATAL ERROR: Invalid SXREF Mapping \\(k+\\)");
    delete sxref;
}

TEST_F(SxrefTest, OtherEditionsRefuseTheWritingOperations) {
    // Every edition except 2010.1.5 answers -1 to each writing call, while lookups still work and
    // the file stays unchanged.
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        if (profile == &EDITION_2010_1_5) continue;
        SCOPED_TRACE(profile->name);
        SelectEdition(*profile);
        WriteFileBytes("dict.idx", DictionaryFixture());
        auto* sxref = new (&pool) SXREF("dict.idx", 3, OpenUpdate, 0);
        char key[8];
        char value[8];
        EXPECT_EQ(sxref->Add("N", "x"), -1);
        EXPECT_EQ(sxref->Set("AB", "x"), -1);
        EXPECT_EQ(sxref->Exists("AB"), -1);
        EXPECT_EQ(sxref->FirstEntryFrom(key, sizeof key, value, sizeof value, ""), -1);
        EXPECT_EQ(sxref->DeleteCurrent(), -1);
        EXPECT_EQ(Lookup(sxref, "AB"), "one");
        delete sxref;
        EXPECT_EQ(ReadFileBytes("dict.idx"), DictionaryFixture());
    }
}

}  // namespace
