// The per-record AIS predot checks (7004 to 7006): which coding a record's predot codes belong to,
// compared with its AisVersion, in the current edition and as the earlier editions compare them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/predot_checker.h"
#include "checks_test_support.h"
#include "foundation/files/cache.h"
#include "stores/data_files.h"
#include "support/sample_record.h"

namespace {

// Codes of the data set's predot lookup.
constexpr const char* ONLY_1998 = "110099";
constexpr const char* ONLY_2005 = "161002";
constexpr const char* BOTH = "450203";
constexpr const char* NEITHER = "999999";

const STORED_MESSAGE MESSAGE_7004 = {3, 7004, "AisCodes[].AisPredot",
                                     "AIS PreDot codes are version AIS 2005 but do not match the AIS Version used"};
const STORED_MESSAGE MESSAGE_7005 = {3, 7005, "AisCodes[].AisPredot",
                                     "AIS PreDot codes are version AIS 1998 but do not match the AIS Version used"};
const STORED_MESSAGE MESSAGE_7006 = {4, 7006, "AisCodes[].AisPredot",
                                     "Both AIS 2005 and AIS 1998 versions have been detected in the same record"};

struct PREDOT_CASE {
    const char* name;
    const char* aisVersion;  // "" blank, "<NA>", "<NK>"
    std::vector<const char*> codes;  // "" an item whose predot code is blank
    std::vector<int32_t> current;    // 2012.1.5
    std::vector<int32_t> recordOnly;  // 2011.1.3 and 2012.1.1
};

const PREDOT_CASE PREDOT_CASES[] = {
    {"2005 codes with version 6", "6", {ONLY_2005, "450201"}, {}, {}},
    {"a 1998 code with version 6", "6", {ONLY_1998}, {7005}, {7005}},
    {"a 2005 code with version 3", "3", {ONLY_2005}, {7004}, {}},
    {"a 2005 code with version 5", "5", {ONLY_2005}, {7004}, {7004}},
    {"a 2005 code with version 9", "9", {ONLY_2005}, {7004}, {}},
    {"a code of both codings with version 6", "6", {BOTH}, {7005, 7006}, {7005, 7006}},
    {"a code of both codings with version 3", "3", {BOTH}, {7004, 7006}, {7006}},
    {"a code of both codings with version 5", "5", {BOTH}, {7004, 7006}, {7004, 7006}},
    {"one code of each coding with version 6", "6", {ONLY_1998, NEITHER, ONLY_2005}, {7005, 7006}, {7005, 7006}},
    {"a code of both codings, version blank", "", {BOTH}, {7006}, {7006}},
    {"a 2005 code, version blank", "", {ONLY_2005}, {}, {}},
    {"a 1998 code, version not known", "<NK>", {ONLY_1998}, {}, {}},
    {"a 2005 code, version not applicable", "<NA>", {ONLY_2005}, {}, {}},
    {"no codes", "3", {}, {}, {}},
    {"a code of neither coding", "3", {NEITHER}, {}, {}},
    {"a blank predot code beside a 2005 code", "6", {"", ONLY_2005}, {}, {}},
    {"a blank predot code only", "3", {""}, {}, {}},
};

class PredotChecksTest : public ChecksTest {
protected:
    void Fill(const PREDOT_CASE& c) {
        ResetRecord();
        const std::string version = c.aisVersion;
        if (version == "<NA>") SetNotApplicable("AisVersion");
        else if (version == "<NK>") SetNotKnown("AisVersion");
        else if (!version.empty()) Set("AisVersion", c.aisVersion);
        for (const char* code : c.codes) AddItem("AisCodes", {{"AisCodes[].AisPredot", code}});
    }
    // The predot check alone, so that the other checks' messages stay out of the way.
    std::vector<int32_t> PredotRules() {
        runner->CheckPredotVersions();
        return Rules();
    }
};

TEST_F(PredotChecksTest, RecordCodesAgainstAisVersion) {
    for (const PREDOT_CASE& c : PREDOT_CASES) {
        Fill(c);
        EXPECT_EQ(PredotRules(), c.current) << c.name;
    }
}

TEST_F(PredotChecksTest, EarlierEditionsCompareWithAis98Only) {
    for (const EDITION_PROFILE* profile : {&EDITION_2011_1_3, &EDITION_2012_1_1}) {
        UseEdition(*profile);
        for (const PREDOT_CASE& c : PREDOT_CASES) {
            Fill(c);
            EXPECT_EQ(PredotRules(), c.recordOnly) << profile->name << ": " << c.name;
        }
    }
}

TEST_F(PredotChecksTest, EditionsWithoutPredotChecksNeverReportThem) {
    for (const EDITION_PROFILE* profile : {&EDITION_2009_1_1, &EDITION_2010_1_5}) {
        UseEdition(*profile);
        ASSERT_EQ(runner->predotChecker, nullptr) << profile->name;
        Fill(PREDOT_CASES[6]);
        for (int32_t rule : (runner->CheckRecord(), Rules())) {
            EXPECT_TRUE(rule < 7004 || rule > 7006) << profile->name << ": " << rule;
        }
    }
}

TEST_F(PredotChecksTest, MessagesCarryTheirLevelsTagsAndTextsInOrder) {
    Fill({"", "6", {ONLY_1998, ONLY_2005}, {}, {}});
    runner->CheckPredotVersions();
    EXPECT_EQ(Messages(), (std::vector<STORED_MESSAGE>{MESSAGE_7005, MESSAGE_7006}));
    Fill({"", "2", {BOTH}, {}, {}});
    runner->CheckPredotVersions();
    EXPECT_EQ(Messages(), (std::vector<STORED_MESSAGE>{MESSAGE_7004, MESSAGE_7006}));
}

TEST_F(PredotChecksTest, FlagsOfOneRecordDoNotCarryOverToTheNext) {
    Fill({"", "6", {BOTH}, {}, {}});
    EXPECT_EQ(PredotRules(), (std::vector<int32_t>{7005, 7006}));
    Fill({"", "6", {ONLY_2005}, {}, {}});
    EXPECT_EQ(PredotRules(), std::vector<int32_t>{});
}

TEST_F(PredotChecksTest, CleanRecordCarriesCodesOfThe2005CodingOnly) {
    std::string failed;
    ASSERT_TRUE(FillRecord(record, CleanRecord(), &failed)) << failed;
    EXPECT_EQ(PredotRules(), std::vector<int32_t>{});
    ResetRecord();
    ASSERT_TRUE(FillRecord(record, CleanRecord().With("AisVersion", "5"), &failed)) << failed;
    EXPECT_EQ(PredotRules(), std::vector<int32_t>{7004});
}

// A code is looked up by its number, so a code written with a leading zero is the same code.
TEST_F(PredotChecksTest, CodesAreLookedUpByTheirNumber) {
    ResetRecord();
    Set("AisVersion", "6");
    AddItem("AisCodes", {{"AisCodes[].AisPredot", "450203"}});
    SCHEMA_FIELD* predot = F("AisCodes[].AisPredot");
    int16_t found = 0;
    runner->predotChecker->LookupCode("1998", &found, predot);
    EXPECT_EQ(found, 1);
    ASSERT_EQ(predot->SetText("061002"), 0);
    EXPECT_EQ(predot->GetLong(), 61002);
    found = 5;
    runner->predotChecker->LookupCode("2005", &found, predot);
    EXPECT_EQ(found, 5) << "a miss leaves the flag as it was";
}

// The codings of a code are remembered after the first lookup: over more distinct codes than the checker
// remembers, in two passes of different order, every answer stays the index's own.
TEST_F(PredotChecksTest, RememberedCodingsAreTheIndexsOwn) {
    KAV_PREDOT_CHECKER* checker = runner->predotChecker;
    std::vector<int32_t> codes = {110099, 161002, 450203, 999999, 61002, 0};
    for (int32_t n = 0; n < 3 * PREDOT_CACHE_SIZE; ++n) codes.push_back(100000 + n * 7919 % 800000);
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < codes.size(); ++i) {
            const int32_t code = codes[pass == 0 ? i : codes.size() - 1 - i];
            ResetRecord();
            AddItem("AisCodes", {{"AisCodes[].AisPredot", std::to_string(code).c_str()}});
            int16_t in1998 = 0, in2005 = 0;
            checker->LookupCode("1998", &in1998, F("AisCodes[].AisPredot"));
            checker->LookupCode("2005", &in2005, F("AisCodes[].AisPredot"));
            const uint8_t expected = (in1998 != 0 ? KAV_PREDOT_CHECKER::CODED_1998 : 0) |
                                     (in2005 != 0 ? KAV_PREDOT_CHECKER::CODED_2005 : 0);
            ASSERT_EQ(checker->CodingsOf(code), expected) << code << ", pass " << pass;
        }
    }
    EXPECT_EQ(checker->CodingsOf(450203), KAV_PREDOT_CHECKER::CODED_1998 | KAV_PREDOT_CHECKER::CODED_2005);
    EXPECT_EQ(checker->CodingsOf(999999), 0);
}

// The death-test child is another process: it may read the lookup only while nobody holds it for update.
void ExitWithReadResult(const char* path) {
    CACHE cache(path, OpenRead, 1, 16, nullptr, HALT_NEVER);
    exit(cache.IsOpen() ? 0 : 3);
}

// The lookup is a data file of the installation: every edition only reads it, so that another process
// (another host, or a second run) can read it at the same time.
TEST_F(PredotChecksTest, LookupStaysReadableByOtherProcesses) {
    char path[DATA_PATH_SIZE];
    MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_PREDOT_LOOKUP], path);
    for (const EDITION_PROFILE* profile : {&EDITION_2011_1_3, &EDITION_2012_1_1, &EDITION_2012_1_5}) {
        UseEdition(*profile);
        ASSERT_NE(runner->predotChecker, nullptr);
        EXPECT_EXIT(ExitWithReadResult(path), testing::ExitedWithCode(0), "") << profile->name;
    }
}

}  // namespace
