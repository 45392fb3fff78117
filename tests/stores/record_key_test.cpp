// The record-identity key forms: each key parses back to the space, number and body it was made of, no text
// belongs to two spaces whatever the identifiers spell, and a text that no format writes is refused.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <tuple>

#include "foundation/index/sxref.h"
#include "stores/record_key.h"

namespace {

const std::string DIGEST = "0123456789abcdef00000000ffffffff";

std::string Format(RECORD_KEY_SPACE space, uint32_t number, const std::string& body) {
    char out[256];
    EXPECT_TRUE(FormatRecordKey(out, sizeof out, {space, number, body.c_str()})) << body;
    return out;
}

std::string Identity(const char* facility, const char* patient, const char* day = "41123.427083") {
    char body[256];
    EXPECT_TRUE(FormatIdentityBody(body, sizeof body, facility, patient, day));
    return body;
}

TEST(RecordKeyTest, EachFormParsesBackToWhatMadeIt) {
    const struct {
        RECORD_KEY_SPACE space;
        uint32_t number;
        std::string body;
        std::string text;
    } cases[] = {
        {RecordKeyPlain, 0, "FAC:P1:41123.427083", "RECORD_ID_CHECK.FAC:P1:41123.427083"},
        {RecordKeyBatch, 0x0b, "X:P:41123.427083", "RECORD_ID_BATCH.0000000b.X:P:41123.427083"},
        {RecordKeyBatch, 0xffffffffU, "X:P:1.0", "RECORD_ID_BATCH.ffffffff.X:P:1.0"},
        // A batch's identity that itself looks like a mark.
        {RecordKeyBatch, 1, "0000000b.X:P:1.0", "RECORD_ID_BATCH.00000001.0000000b.X:P:1.0"},
        {RecordKeyLong, 0, DIGEST, "RECORD_ID_LONG." + DIGEST + ".0"},
        {RecordKeyLong, 4294967295U, DIGEST, "RECORD_ID_LONG." + DIGEST + ".4294967295"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Format(c.space, c.number, c.body), c.text);
        RECORD_KEY parsed{};
        ASSERT_TRUE(ParseRecordKey(c.text.c_str(), &parsed)) << c.text;
        EXPECT_EQ(parsed.space, c.space) << c.text;
        EXPECT_EQ(parsed.number, c.number) << c.text;
        EXPECT_EQ(Format(parsed.space, parsed.number, parsed.body), c.text) << "formatted again";
    }
}

// The fault this guards: a plain key whose FacilityId begins with a batch mark spelled the numbered key of
// another identity, so that an identity seen once was reported as repeated.
TEST(RecordKeyTest, NoPlainKeySpellsANumberedOne) {
    const struct {
        const char* name;
        std::string plainFacility;
        uint32_t batch;
        std::string batchFacility;
    } cases[] = {
        {"a mark before the FacilityId", "0000000b.X", 0x0b, "X"},
        {"the numbered prefix and a mark", "RECORD_ID_BATCH.0000000b.X", 0x0b, "X"},
        {"batch 0", "00000000.F", 0, "F"},
    };
    for (const auto& c : cases) {
        const std::string plain = Format(RecordKeyPlain, 0, Identity(c.plainFacility.c_str(), "P"));
        const std::string numbered = Format(RecordKeyBatch, c.batch, Identity(c.batchFacility.c_str(), "P"));
        EXPECT_NE(plain, numbered) << c.name;
        RECORD_KEY parsed{};
        ASSERT_TRUE(ParseRecordKey(plain.c_str(), &parsed));
        EXPECT_EQ(parsed.space, RecordKeyPlain) << c.name;
        EXPECT_EQ(std::string(parsed.body), Identity(c.plainFacility.c_str(), "P")) << c.name;
    }
}

// Keys of every space, with bodies built to look like the other spaces' marks: texts are equal exactly when
// space, number and body are.
TEST(RecordKeyTest, TextsAreOneOnlyWhenTheirPartsAre) {
    std::mt19937 random(20261215);
    const char* pieces[] = {"0000000b.", "RECORD_ID_BATCH.", "RECORD_ID_CHECK.", "RECORD_ID_LONG.", ".", ":",
                            "\\", "0", "b", "X", DIGEST.c_str()};
    std::map<std::string, std::tuple<int, uint32_t, std::string>> seen;
    for (int i = 0; i < 20000; ++i) {
        std::string facility;
        for (int n = static_cast<int>(random() % 4); n > 0; --n) facility += pieces[random() % std::size(pieces)];
        const auto space = static_cast<RECORD_KEY_SPACE>(random() % 3);
        const uint32_t number = space == RecordKeyPlain ? 0 : static_cast<uint32_t>(random() % 16);
        const std::string body = space == RecordKeyLong ? DIGEST : Identity(facility.c_str(), "P");
        const std::string text = Format(space, number, body);
        const auto parts = std::make_tuple(static_cast<int>(space), number, body);
        const auto [at, added] = seen.emplace(text, parts);
        ASSERT_EQ(at->second, parts) << text << " made of two different keys";
    }
}

TEST(RecordKeyTest, TextsNoFormWritesAreRefused) {
    const std::string refused[] = {
        "",
        "RECORD_ID_CHECK",
        "OTHER.X:P:1.0",
        "RECORD_ID_BATCH.0000000B.X:P:1.0",  // upper-case hex
        "RECORD_ID_BATCH.000b.X:P:1.0",      // short mark
        "RECORD_ID_BATCH.0000000bX:P:1.0",   // no point after the mark
        "RECORD_ID_BATCH.0000000b",
        "RECORD_ID_LONG." + DIGEST.substr(1) + ".0",
        "RECORD_ID_LONG." + DIGEST,
        "RECORD_ID_LONG." + DIGEST + ".",
        "RECORD_ID_LONG." + DIGEST + ".01",
        "RECORD_ID_LONG." + DIGEST + ".4294967296",
        "RECORD_ID_LONG." + DIGEST + ".1x",
    };
    for (const std::string& text : refused) {
        RECORD_KEY parsed{};
        EXPECT_FALSE(ParseRecordKey(text.c_str(), &parsed)) << text;
    }
}

TEST(RecordKeyTest, FormattingIsBoundedAndEscapesTheIdentifiers) {
    char out[24];
    EXPECT_FALSE(FormatRecordKey(out, sizeof out, {RecordKeyBatch, 1, "FAC0001:P1:41123.427083"}));
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(FormatRecordKey(out, sizeof out, {RecordKeyLong, 0, "not a digest"}));
    EXPECT_FALSE(FormatIdentityBody(out, sizeof out, "FAC0001", "P1234567890", "41123.427083"));
    EXPECT_STREQ(out, "");

    EXPECT_EQ(Identity("F:X", "Y"), "F\\:X:Y:41123.427083");
    EXPECT_NE(Identity("F:X", "Y"), Identity("F", "X:Y"));
    EXPECT_NE(Identity("F\\", "X:Y"), Identity("F:X\\", "Y"));

    // The numbered form is the longest: 16 + 9 characters before the identity, two NULs after it.
    for (const size_t length : {69u, 70u}) {
        const std::string body(length, 'x');
        EXPECT_EQ(IdentityFitsEntry(body.c_str(), SXREF_MAX_ENTRY), length + 27 <= 96u) << length;
    }
}

}  // namespace
