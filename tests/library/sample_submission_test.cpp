// The sample submission of the data set validated through the current edition's library, loaded as a host
// loads it: its result file must be, row by row, the expected file kept beside this test
// (sample_expected.csv). Each row there was worked out from the rule that the sample's record breaks (the
// comment before each record in SAMPLE.XML names it); a change to the checks, the data set or the
// generator that moves a single row fails here with that row.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "support/sample_submission.h"
#include "support/temp_dir.h"

namespace {

std::string CurrentEditionLibrary() {
    std::stringstream list(RAVOK_EDITION_LIBRARIES);
    for (std::string path; std::getline(list, path, ',');)
        if (path.find("libravok-2012.1.5.so") != std::string::npos) return path;
    return "";
}

class SampleSubmissionTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        library = dlopen(CurrentEditionLibrary().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        validate = reinterpret_cast<decltype(&ValidateVudeFileWithModeOptions)>(
            dlsym(library, "ValidateVudeFileWithModeOptions"));
        auto initialize = reinterpret_cast<decltype(&InitializeRavok)>(dlsym(library, "InitializeRavok"));
        ASSERT_NE(validate, nullptr);
        ASSERT_NE(initialize, nullptr);
        ASSERT_EQ(initialize(RAVOK_DATA_DIR, Dir().c_str()), 0);
    }
    void TearDown() override {
        if (library != nullptr) dlclose(library);
        TempDirTest::TearDown();
    }

    void* library = nullptr;
    decltype(&ValidateVudeFileWithModeOptions) validate = nullptr;
};

TEST_F(SampleSubmissionTest, ResultFileIsTheExpectedOneRowByRow) {
    const std::vector<std::string> expected = SampleExpectedRows();
    ASSERT_FALSE(expected.empty()) << SampleExpectedPath();
    int16_t completed = 0;
    ASSERT_EQ(validate(SampleSubmissionPath().c_str(), "result.csv", 0, &completed, 5, 3), SAMPLE_SUBMISSION_RECORDS);
    EXPECT_EQ(completed, 1);
    const std::string bytes = ReadFileBytes("result.csv");
    const std::vector<std::string> rows = TextLines(bytes);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), std::count(bytes.begin(), bytes.end(), '\r'))
        << "every row ends in CR LF";
    for (size_t i = 0; i < std::max(rows.size(), expected.size()); ++i)
        EXPECT_EQ(i < rows.size() ? rows[i] : "(no row)", i < expected.size() ? expected[i] : "(no row)")
            << "row " << i + 1;
}

// The level filter on a real file: with level 1 kept and record rows only, the rows are exactly the
// expected record rows of level 1, in the same order.
TEST_F(SampleSubmissionTest, LevelOneRecordRowsAreTheExpectedOnes) {
    std::vector<std::string> expected;
    for (const std::string& row : SampleExpectedRows())
        if (ExpectedColumn(row, 2) != "99999" && ExpectedColumn(row, 4) == "1") expected.push_back(row);
    ASSERT_FALSE(expected.empty());
    int16_t completed = 0;
    ASSERT_EQ(validate(SampleSubmissionPath().c_str(), "result.csv", 0, &completed, 1, 1), SAMPLE_SUBMISSION_RECORDS);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(TextLines(ReadFileBytes("result.csv")), expected);
}

}  // namespace
