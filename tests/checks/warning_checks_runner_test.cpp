// The warning runner's life cycle: it loads the data set's tables in every edition, checks a blank record,
// and gives everything back to its pool.
#include <gtest/gtest.h>

#include "checks_test_support.h"
#include "support/sample_record.h"

namespace {

TEST_F(ChecksTest, RunnerLoadsTheDataSetInEveryEdition) {
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        UseEdition(*profile);
        EXPECT_EQ(runner->predotChecker != nullptr, profile->predot != PREDOT_NONE) << profile->name;
        EXPECT_EQ(runner->CheckRecord(), 0) << profile->name;
    }
}

TEST_F(ChecksTest, CleanSampleRecordLoadsAndBreaksNoCheck) {
    std::string failed;
    ASSERT_TRUE(FillRecord(record, CleanRecord(), &failed)) << failed;
    EXPECT_EQ(Check(), std::vector<STORED_MESSAGE>{});
}

}  // namespace
