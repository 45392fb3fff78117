// The order of the host's calls: the per-run exports with no open run (none started, after a stop, after a
// failed start, after a detach) answer their failure value and touch nothing; a start over an open run ends
// it first; edition 2009.1.1 has no file-level checks behind its aggregate exports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "checks/aggregate_checks_runner.h"
#include "include/ravok.h"
#include "run_fixture.h"
#include "stores/field_flag_store.h"
#include "validator/validator.h"
#include "validator/validator_processor.h"

namespace {

constexpr int32_t UNTOUCHED = 77;
const char* const SENTINEL = "sentinel";

const SAMPLE_RECORD& OverLimit() {
    static const SAMPLE_RECORD sample = WithItems(CleanRecord(), "Races", "Race", "1", 3);
    return sample;
}

class ExportRunStateTest : public RunTest {
protected:
    // Every per-run export, as a host would call it with no run open.
    void ExpectNoRun() {
        EXPECT_EQ(CurrentValidator, nullptr);
        EXPECT_EQ(FieldFlags, nullptr) << "no run keeps the field-flag store";
        EXPECT_EQ(MainPool->Used(), mainPoolMark) << "nothing of a run stays in the main pool";
        int32_t level = UNTOUCHED, rule = UNTOUCHED;
        char text[16];
        strcpy(text, SENTINEL);
        EXPECT_EQ(NumVudeMessages(0), 0);
        EXPECT_EQ(GetVudeMessageEntry(1, &level, 0, &rule, text, sizeof text), -1);
        EXPECT_EQ(GetVudeMessageEntryTagName(1, text, sizeof text), -1);
        EXPECT_EQ(ValidateVudeFieldValue(""), 0);
        EXPECT_EQ(GetVudeFieldValue("FacilityId", text, sizeof text), -1);
        EXPECT_EQ(VudeSchema(), nullptr);
        GetVudeSchemaXml("no-run.xml");
        EXPECT_FALSE(FileExists("no-run.xml"));
        EXPECT_EQ(ValidateMdmVudeRecord(host->Fill(CleanRecord())), -1);
        StopMdmVudeValidating();
        EXPECT_EQ(StartVudeAggregateComputing(0), -1);
        StopVudeAggregateComputing();
        EXPECT_EQ(ClearVudeAggregateData(), -1);
        EXPECT_EQ(NumVudeAggregateMessages(0), 0);
        EXPECT_EQ(GetVudeAggregateMessageEntry(1, &level, 0, &rule, text, sizeof text), -1);
        EXPECT_EQ(level, UNTOUCHED);
        EXPECT_EQ(rule, UNTOUCHED);
        EXPECT_STREQ(text, SENTINEL);
    }
};

TEST_F(ExportRunStateTest, NoRunStarted) {
    ExpectNoRun();
}

TEST_F(ExportRunStateTest, AfterAStop) {
    Start();
    Validate(OverLimit());
    ASSERT_EQ(NumVudeMessages(2), 1);
    StopMdmVudeValidating();
    ExpectNoRun();
    StopMdmVudeValidating();  // a second stop finds nothing to stop
    ExpectNoRun();
}

TEST_F(ExportRunStateTest, AfterAFailedStart) {
    // The temporary directory takes no scratch file: the start fails and leaves nothing behind.
    for (const std::string& temp : {File("missing"), File("plain-file")}) {
        SCOPED_TRACE(temp);
        WriteFileBytes(File("plain-file"), "x");
        ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, temp.c_str()), 0);
        EXPECT_EQ(StartMdmVudeValidating(5), -1);
        ExpectNoRun();
    }
    // A failed start over an open run still ends that run.
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, Dir().c_str()), 0);
    Start();
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, File("missing").c_str()), 0);
    EXPECT_EQ(StartMdmVudeValidating(5), -1);
    ExpectNoRun();
    // And the library is usable again once the directory is.
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, Dir().c_str()), 0);
    Start();
    Validate(OverLimit());
    EXPECT_EQ(NumVudeMessages(2), 1);
}

TEST_F(ExportRunStateTest, AStartOverAnOpenRunEndsItFirst) {
    Start();
    Validate(OverLimit());
    const int32_t oneRun = MainPool->Used();
    for (int i = 0; i < 3; ++i) {
        Start();
        EXPECT_EQ(MainPool->Used(), oneRun) << "the open run was released, not abandoned";
        EXPECT_EQ(NumVudeMessages(0), 0) << "the new run has no messages yet";
        Validate(OverLimit());
        EXPECT_EQ(NumVudeMessages(2), 1);
    }
}

TEST_F(ExportRunStateTest, DetachEndsTheOpenRun) {
    Start();
    Validate(OverLimit());
    host.reset();
    DllEntryPoint(nullptr, 0, nullptr);
    EXPECT_EQ(CurrentValidator, nullptr);
    EXPECT_EQ(FieldFlags, nullptr);
    DllEntryPoint(nullptr, 1, nullptr);
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, Dir().c_str()), 0);
    mainPoolMark = MainPool->Used();
    host = std::make_unique<HOST_RECORD>();
    ExpectNoRun();
}

TEST_F(ExportRunStateTest, NullRecordIsRefused) {
    Start();
    EXPECT_EQ(ValidateMdmVudeRecord(nullptr), -1);
    Validate(CleanRecord());
    EXPECT_EQ(FieldValue("FacilityId"), "FAC0001");
}

TEST_F(ExportRunStateTest, Edition2009HasNoFileLevelChecks) {
    UseEdition(EDITION_2009_1_1);
    auto expectNothing = [] {
        int32_t level = UNTOUCHED, rule = UNTOUCHED;
        char text[16];
        strcpy(text, SENTINEL);
        EXPECT_EQ(StartVudeAggregateComputing(0), 0);
        StopVudeAggregateComputing();
        EXPECT_EQ(ClearVudeAggregateData(), 0);
        EXPECT_EQ(NumVudeAggregateMessages(0), 0);
        EXPECT_EQ(GetVudeAggregateMessageEntry(1, &level, 0, &rule, text, sizeof text), -1);
        EXPECT_EQ(level, UNTOUCHED) << "nothing is written";
        EXPECT_EQ(rule, UNTOUCHED);
        EXPECT_STREQ(text, SENTINEL);
    };
    expectNothing();
    Start();
    EXPECT_EQ(CurrentValidator->aggregateStore, nullptr);
    EXPECT_EQ(CurrentValidator->processor->aggregateRunner, nullptr);
    expectNothing();
    Validate(OverLimit());
    // The data set's length-of-stay rows carry times, which this edition's table layout does not have, so
    // they report too; the list limit is what shows the record checks run.
    EXPECT_EQ(ValidateVudeFieldValue("Races"), 1) << "the record checks run as in every edition";
    expectNothing();
}

TEST_F(ExportRunStateTest, LaterEditionsSwitchTheFileLevelChecks) {
    for (const EDITION_PROFILE* profile : {&EDITION_2010_1_5, &EDITION_2012_1_5}) {
        SCOPED_TRACE(profile->name);
        UseEdition(*profile);
        Start();
        ASSERT_NE(CurrentValidator->aggregateStore, nullptr);
        ASSERT_NE(CurrentValidator->processor->aggregateRunner, nullptr);
        EXPECT_EQ(StartVudeAggregateComputing(0), 0);
        Validate(CleanRecord());
        StopVudeAggregateComputing();
        EXPECT_EQ(ClearVudeAggregateData(), 0);
        EXPECT_EQ(NumVudeAggregateMessages(0), 0);
        StopMdmVudeValidating();
    }
}

}  // namespace
