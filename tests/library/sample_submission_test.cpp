// Each edition's library, loaded as a host loads it, on its own data set: the clean record is silent and the
// edition's sample submission gives, row by row, the expected result file. The current edition's rows are
// the file kept beside this test (sample_expected.csv), each worked out from the rule that the sample's
// record breaks (the comment before each record in SAMPLE.XML names it); an earlier edition's rows are the
// same with the differences below, each explained by what that edition checks otherwise. A change to the
// checks, a data set or the generator that moves a single row fails here with that row.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "support/data_sets.h"
#include "support/sample_record.h"
#include "support/sample_submission.h"
#include "support/submission_file.h"
#include "support/temp_dir.h"

namespace {

// A row of the current edition's expected file that an earlier edition writes otherwise: for the editions
// from `oldest` to `newest` (inclusive), the row of that record and rule is left out (replacement null) or
// written as the replacement.
struct ROW_DIFFERENCE {
    const char* oldest;
    const char* newest;
    const char* record;  // the record number column ("99999" for a file-level row)
    const char* rule;
    const char* replacement;
    const char* reason;
};

const ROW_DIFFERENCE DIFFERENCES[] = {
    // Head injury and VTE prophylaxis came with 2012.1.5: the earlier records have none of their fields (the
    // sample leaves them out), their table rows go with them, and their built-in rules do not exist.
    {"2009.1.1", "2012.1.1", "6", "12107", nullptr, "the record has no VteProphylaxisDate, nor the table its row"},
    {"2009.1.1", "2012.1.1", "78", "10708", nullptr, "no VTE prophylaxis rule, nor its fields"},
    {"2009.1.1", "2012.1.1", "78", "10808", nullptr, "no VTE prophylaxis rule, nor its fields"},
    {"2009.1.1", "2012.1.1", "126", "10303", nullptr, "no head-injury rules, nor their fields"},
    {"2009.1.1", "2012.1.1", "129", "10003", nullptr, "no head-injury rules, nor their fields"},
    {"2009.1.1", "2012.1.1", "75", "6202", nullptr, "the signs-of-life rule exists only in 2012.1.5"},
    // The AIS predot checks: 7004 only for AisVersion 5 in 2011.1.3 and 2012.1.1 (the record has 2), none at
    // all before 2011.1.3.
    {"2009.1.1", "2012.1.1", "141", "7004", nullptr, "7004 only when AisVersion reads 5 (the record has 2)"},
    {"2009.1.1", "2010.1.5", "138", "7005", nullptr, "no AIS predot checks before 2011.1.3"},
    {"2009.1.1", "2010.1.5", "144", "7005", nullptr, "no AIS predot checks before 2011.1.3"},
    {"2009.1.1", "2010.1.5", "144", "7006", nullptr, "no AIS predot checks before 2011.1.3"},
    // The file-level checks: only the three per record (9901 to 9903) before 2012.1.5, none in 2009.1.1.
    {"2009.1.1", "2012.1.1", "99999", "9904", nullptr, "no file-level checks at the end of a file before 2012.1.5"},
    {"2009.1.1", "2012.1.1", "99999", "9905", nullptr, "no file-level checks at the end of a file before 2012.1.5"},
    {"2009.1.1", "2012.1.1", "99999", "9907", nullptr, "no file-level checks at the end of a file before 2012.1.5"},
    {"2009.1.1", "2009.1.1", "99999", "9901", nullptr, "no file-level checks in 2009.1.1"},
    {"2009.1.1", "2009.1.1", "99999", "9902", nullptr, "no file-level checks in 2009.1.1"},
    {"2009.1.1", "2009.1.1", "99999", "9903", nullptr, "no file-level checks in 2009.1.1"},
    // Built-in rules that came later.
    {"2009.1.1", "2011.1.3", "123", "3801", nullptr, "the respiratory-rate rules exist from 2012.1.1 on"},
    {"2009.1.1", "2010.1.5", "132", "7909", nullptr, "the hospital discharge disposition rule exists from 2011.1.3 on"},
    {"2010.1.5", "2010.1.5", "108", "5704", nullptr, "5704 exists from 2011.1.3 on"},
    {"2010.1.5", "2010.1.5", "99", "1705", nullptr, "in 2010.1.5 an activity code is a valid E-code, never reported"},
    // Rules that 2009.1.1 words, grades or decides otherwise.
    {"2009.1.1", "2009.1.1", "9", "612",
     "FAC0001,P000009,9,DateOfBirth,3,612,Date of Birth + 120 must be less than Ed/Hospital Arrival Date",
     "level 3 and the older text of 612"},
    {"2009.1.1", "2009.1.1", "87", "603",
     "FAC0001,P000087,87,DateOfBirth,3,603,\"Blank, required to complete variables: Age and Age Units if less than "
     "24 hours\"",
     "level 3 and the older text of 603"},
    {"2009.1.1", "2009.1.1", "99", "1705", "FAC0001,P000099,99,PrimaryECode,1,1701,\"Invalid, out of range\"",
     "no activity-code test: 030 lies below 800 and is out of range"},
    {"2009.1.1", "2009.1.1", "108", "5704",
     "FAC0001,P000108,108,TotalGcs,4,5703,\"Initial ED/Hospital GCS - Total does not equal the sum of Initial "
     "ED/Hospital GCS - Eye, Initial ED/Hospital GCS - Verbal, and Initial ED/Hospital GCS - Motor\"",
     "the older GCS test: a total of 15 with the motor part blank is not consistent (and no 5704)"},
    {"2009.1.1", "2009.1.1", "159", "20471",
     "FAC0001,P000159,159,HospitalArrivalTime,1,20470,Hospital arrival time is not a valid time",
     "no HH:MM time form: 25:10 is no time at all (the field's id and text), not a time out of range"},
};

// Editions in the order of their names: "2009.1.1" < "2012.1.1".
bool WithinEditions(const std::string& edition, const ROW_DIFFERENCE& difference) {
    return edition >= difference.oldest && edition <= difference.newest;
}

// The current edition's expected rows with the edition's differences; every difference must find its row.
std::vector<std::string> ExpectedRowsOf(const std::string& edition) {
    std::vector<std::string> rows;
    std::vector<bool> used(std::size(DIFFERENCES), false);
    for (const std::string& row : SampleExpectedRows()) {
        const ROW_DIFFERENCE* found = nullptr;
        for (size_t i = 0; i < std::size(DIFFERENCES); ++i) {
            const ROW_DIFFERENCE& difference = DIFFERENCES[i];
            if (WithinEditions(edition, difference) && ExpectedColumn(row, 2) == difference.record &&
                ExpectedColumn(row, 5) == difference.rule) {
                EXPECT_EQ(found, nullptr) << "two differences for " << row;
                found = &difference;
                used[i] = true;
            }
        }
        if (found == nullptr) rows.push_back(row);
        else if (found->replacement != nullptr) rows.push_back(found->replacement);
    }
    for (size_t i = 0; i < std::size(DIFFERENCES); ++i)
        EXPECT_TRUE(!WithinEditions(edition, DIFFERENCES[i]) || used[i])
            << "no expected row of record " << DIFFERENCES[i].record << " and rule " << DIFFERENCES[i].rule;
    return rows;
}

class SampleSubmissionTest : public TempDirTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        library = dlopen(EditionLibrary(GetParam()).c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        validate = reinterpret_cast<decltype(&ValidateVudeFile)>(dlsym(library, "ValidateVudeFile"));
        validateWithModes = reinterpret_cast<decltype(&ValidateVudeFileWithModeOptions)>(
            dlsym(library, "ValidateVudeFileWithModeOptions"));
        auto initialize = reinterpret_cast<decltype(&InitializeRavok)>(dlsym(library, "InitializeRavok"));
        ASSERT_NE(validate, nullptr);
        ASSERT_NE(validateWithModes, nullptr);
        ASSERT_NE(initialize, nullptr);
        ASSERT_EQ(initialize(DataSetDir(GetParam()).c_str(), Dir().c_str()), 0);
    }
    void TearDown() override {
        if (library != nullptr) dlclose(library);
        TempDirTest::TearDown();
    }

    // The whole-file run with record rows and, where the edition has them, file-level rows (2009.1.1 has no
    // file-level checks and its mode export does nothing): the records read.
    int32_t ValidateAll(const std::string& submission, int16_t maxLevel, int16_t* completed) {
        if (DataSetProfile(GetParam()).aggregate == AGGREGATE_NONE)
            return validate(submission.c_str(), "result.csv", 0, completed, maxLevel);
        return validateWithModes(submission.c_str(), "result.csv", 0, completed, maxLevel, 3);
    }

    void* library = nullptr;
    decltype(&ValidateVudeFile) validate = nullptr;
    decltype(&ValidateVudeFileWithModeOptions) validateWithModes = nullptr;
};

TEST_P(SampleSubmissionTest, ResultFileIsTheExpectedOneRowByRow) {
    const std::vector<std::string> expected = ExpectedRowsOf(GetParam());
    ASSERT_FALSE(expected.empty()) << SampleExpectedPath();
    int16_t completed = 0;
    ASSERT_EQ(ValidateAll(DataSetDir(GetParam()) + "/SAMPLE.XML", 5, &completed), SAMPLE_SUBMISSION_RECORDS);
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
TEST_P(SampleSubmissionTest, LevelOneRecordRowsAreTheExpectedOnes) {
    std::vector<std::string> expected;
    for (const std::string& row : ExpectedRowsOf(GetParam()))
        if (ExpectedColumn(row, 2) != "99999" && ExpectedColumn(row, 4) == "1") expected.push_back(row);
    ASSERT_FALSE(expected.empty());
    int16_t completed = 0;
    ASSERT_EQ(validate((DataSetDir(GetParam()) + "/SAMPLE.XML").c_str(), "result.csv", 0, &completed, 1),
              SAMPLE_SUBMISSION_RECORDS);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(TextLines(ReadFileBytes("result.csv")), expected);
}

// The clean record of the edition (the fields its record has) breaks no rule of the edition's checks and
// data set, alone and twice in one file with the file-level checks on.
TEST_P(SampleSubmissionTest, CleanRecordIsSilent) {
    SAMPLE_RECORD second = CleanRecordOf(GetParam());
    second.With("PatientId", "P000124");
    WriteFileBytes("clean.xml", SubmissionXml({RecordElement(CleanRecordOf(GetParam())), RecordElement(second)}));
    int16_t completed = 0;
    ASSERT_EQ(ValidateAll("clean.xml", 5, &completed), 2);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(ReadFileBytes("result.csv"), "");
}

INSTANTIATE_FOR_EVERY_DATA_SET(SampleSubmissionTest);

}  // namespace
