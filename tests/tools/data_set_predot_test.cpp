// The AIS predot lookup of every data set whose edition reads one, as the build compiles it: every entry has
// the key form the predot checker looks for, and the lookup holds the codes that the predot and file-level
// tests are written about, with codes of one coding only and of both.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "support/data_sets.h"

namespace {

class DataSetPredotTest : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { delete lookup; }
    POOL pool{1 << 16};
    SXREF* lookup = new (&pool) SXREF((DataSetDir(GetParam()) + "/PDOTLKUP.IDX").c_str(), 3, 0, 0);
};

// Code number -> the codings it is a code of ("1998", "2005", "1998+2005"), from a walk over the index.
std::map<int, std::string> ReadCodings(BTREE* btree) {
    std::map<int, std::string> codings;
    btree->Find("", BtreeFindFirst, nullptr);
    for (const char* entry = btree->GetKey(); entry != nullptr && btree->GetValue() >= 0; entry = btree->GetKey()) {
        const std::string key = entry;
        const std::string value = entry + key.size() + 1;
        EXPECT_FALSE(value.empty()) << key;
        char coding[8] = "";
        int code = 0;
        char suffix[4] = "";
        const bool parsed = std::sscanf(key.c_str(), "%4[0-9].%d.%3s", coding, &code, suffix) == 3;
        // The checker formats the code with "%d": a key with a leading zero or a sign could never be found.
        EXPECT_TRUE(parsed && key == std::string(coding) + "." + std::to_string(code) + ".1" && code > 0) << key;
        EXPECT_TRUE(std::string(coding) == "1998" || std::string(coding) == "2005") << key;
        std::string& of = codings[code];
        of = of.empty() ? coding : of + "+" + coding;
        if (btree->Next() < 0) break;
    }
    return codings;
}

TEST_P(DataSetPredotTest, EveryKeyHasTheFormTheCheckerLooksFor) {
    const std::map<int, std::string> codings = ReadCodings(lookup->Btree());
    int only1998 = 0, only2005 = 0, both = 0;
    for (const auto& [code, of] : codings) {
        if (of == "1998") ++only1998;
        else if (of == "2005") ++only2005;
        else if (of == "1998+2005") ++both;
        else ADD_FAILURE() << code << " listed twice in one coding: " << of;
    }
    EXPECT_GE(only1998, 5);
    EXPECT_GE(only2005, 5);
    EXPECT_GE(both, 5);
}

TEST_P(DataSetPredotTest, CodesTheTestsRelyOnArePresent) {
    struct EXPECTED {
        const char* code;
        bool in1998;
        bool in2005;
    };
    // 161002 and 450201 are the clean sample record's codes: the 2005 coding's only.
    const EXPECTED expected[] = {
        {"110099", true, false}, {"161002", false, true}, {"450201", false, true},
        {"450203", true, true},  {"999999", false, false},
    };
    char value[96];
    for (const EXPECTED& e : expected) {
        EXPECT_EQ(lookup->Lookup(value, sizeof value, (std::string("1998.") + e.code + ".1").c_str()) != nullptr,
                  e.in1998)
            << e.code;
        EXPECT_EQ(lookup->Lookup(value, sizeof value, (std::string("2005.") + e.code + ".1").c_str()) != nullptr,
                  e.in2005)
            << e.code;
    }
}

INSTANTIATE_TEST_SUITE_P(Editions, DataSetPredotTest,
                         ::testing::ValuesIn(DataSetEditionsReading(DATA_FILE_PREDOT_LOOKUP)), EditionTestName);

}  // namespace
