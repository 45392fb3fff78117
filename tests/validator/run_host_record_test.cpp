// Runs over records filled by the host, end to end through the C interface: each record starts blank, the
// list limits of every edition, and the level filter of a run.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "run_fixture.h"
#include "validator/validator.h"
#include "validator/validator_processor.h"

namespace {

// The list-limit message text, which is matched exactly against message texts.
const char* const TOO_MANY = "Too many items";

// Every list that some edition limits, with a member and a value that loads.
struct LIST_MEMBER {
    const char* list;
    const char* member;
    const char* value;
};
// RecordAtLimits fills each of these lists. Each value is one that loads for its member, so the
// only messages that differ come from list sizes.
const LIST_MEMBER LIMITED_LISTS[] = {
    {"Races", "Race", "1"},
    {"ProtectiveDevices", "ProtectiveDevice", "1"},
    {"AirbagDeployments", "AirbagDeployment", "1"},
    {"OtherTransportModes", "OtherTransportMode", "1"},
    {"GcsQualifiers", "GcsQualifier", "1"},
    {"DrugUseIndicators", "DrugUseIndicator", "1"},
    {"HospitalProcedures", "HospitalProcedure", "87.03"},
    {"ComorbidConditions", "ComorbidCondition", "1"},
    {"InjuryDiagnoses", "InjuryDiagnosis", "850.1"},
    {"AisCodes", "AisPredot", "161002"},
    {"HospitalComplications", "HospitalComplication", "1"},
    {"TbiGcsQualifiers", "TbiGcsQualifier", "1"},
    {"TbiCerebralMonitors", "TbiCerebralMonitor", "5"},
};

using LIMITS = std::vector<std::pair<std::string, int>>;

// The limits each edition checks, in its order.
LIMITS ExpectedLimits(const std::string& edition) {
    // These are the base limits, in the order the validator reports them. The test compares
    // messages in this order. Index 7 is ComorbidConditions.
    LIMITS limits = {{"Races", 2},           {"ProtectiveDevices", 10}, {"AirbagDeployments", 4},
                     {"OtherTransportModes", 5}, {"GcsQualifiers", 3},   {"DrugUseIndicators", 2},
                     {"HospitalProcedures", 200}, {"ComorbidConditions", 23}, {"InjuryDiagnoses", 50},
                     {"AisCodes", 50},          {"HospitalComplications", 25}};
    // The comparison is on strings, so "2012.1.1" and "2012.1.5" pass and "2009.1.1" does not.
    // Those editions raise the ComorbidConditions limit from 23 to 28.
    if (edition >= "2012.1.1") limits[7].second = 28;
    // Only 2012.1.5 limits the two TBI lists, which are appended last and so are also reported
    // last.
    if (edition == "2012.1.5") {
        limits.push_back({"TbiGcsQualifiers", 3});
        limits.push_back({"TbiCerebralMonitors", 4});
    }
    return limits;
}

// The clean record with every limited list at the edition's limit plus extra items (lists that the edition
// does not limit get one item more than the current edition allows).
SAMPLE_RECORD RecordAtLimits(const LIMITS& limits, int extra) {
    // Each list starts at its 2012.1.5 limit plus one. A list the edition does not limit then
    // holds more than any edition allows, which shows that the edition really ignores it. Every
    // LIMITED_LISTS entry appears here, so each count is set before use.
    std::map<std::string, int> count;
    for (const auto& [list, limit] : ExpectedLimits("2012.1.5")) count[list] = limit + 1;
    // The edition's own limits override the start counts. For example, Races has a limit of 2, so
    // extra 0 gives 2 items and extra 1 gives 3.
    for (const auto& [list, limit] : limits) count[list] = limit + extra;
    SAMPLE_RECORD sample = CleanRecord();
    for (const LIST_MEMBER& list : LIMITED_LISTS)
        sample = WithItems(sample, list.list, list.member, list.value, count[list.list]);
    return sample;
}

TEST_F(RunTest, AHostRecordIsCheckedWithItsValues) {
    Start();
    // Filled through the record interface, as a host does.
    MEM_DM_SCHEMA* record = host->Fill(CleanRecord());
    // Setting PatientId after Fill replaces the clean record's value. FieldValue then shows the
    // run read the host's record as it stood at validation.
    ASSERT_EQ(record->SetValue(record->GetFieldIndex("PatientId"), "HOST-7"), 0);
    ASSERT_EQ(ValidateMdmVudeRecord(record), 0);
    EXPECT_EQ(FieldValue("PatientId"), "HOST-7");
    EXPECT_EQ(FieldValue("FacilityId"), "FAC0001");
    EXPECT_EQ(FieldValue("Age"), "41");
    EXPECT_TRUE(MessagesWithText(TOO_MANY).empty());
    // The count for level 2 is zero: the clean record draws no level-2 messages.
    EXPECT_EQ(NumVudeMessages(2), 0);
}

TEST_F(RunTest, EveryHostRecordStartsFromABlankRecord) {
    Start();
    // Five airbag deployments exceed the limit of 4 that every edition sets. This gives one
    // level-2 message with rule 0, tagged with the list name.
    Validate(WithItems(CleanRecord(), "AirbagDeployments", "AirbagDeployment", "1", 5));
    EXPECT_EQ(MessagesWithText(TOO_MANY), (std::vector<HOST_MESSAGE>{{2, 0, "AirbagDeployments", TOO_MANY}}));
    EXPECT_EQ(FieldValue("HomeZip"), "12345");

    // The second record lacks HomeZip and has a normal airbag list. Nothing from the first record
    // may survive into its messages or values.
    Validate(CleanRecord().Without("HomeZip"));
    EXPECT_TRUE(MessagesWithText(TOO_MANY).empty()) << "the first record's messages are gone";
    EXPECT_EQ(FieldValue("HomeZip"), "") << "no value of the first record stays";
    // The list that was over its limit in the first record now checks with 0.
    EXPECT_EQ(ValidateVudeFieldValue("AirbagDeployments"), 0);
}

TEST_F(RunTest, TheRunsOwnRecordIsBlankedBeforeTheCopy) {
    Start();
    // The run's own record is filled and then passed to the run. It is blanked before the copy
    // from itself, so FacilityId reads empty and the three Races are never seen.
    MEM_DM_SCHEMA* own = VudeSchema();
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(FillRecord(own, WithItems(CleanRecord(), "Races", "Race", "1", 3)));
    ASSERT_EQ(ValidateMdmVudeRecord(own), 0);
    EXPECT_EQ(FieldValue("FacilityId"), "");
    EXPECT_TRUE(MessagesWithText(TOO_MANY).empty()) << "a blank record has no list over its limit";
}

TEST_F(RunTest, ListLimitsFollowTheEdition) {
    // Each edition gets its own run, stopped at the end of the loop, so the next UseEdition
    // applies to a fresh Start.
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        SCOPED_TRACE(profile->name);
        UseEdition(*profile);
        Start();
        const LIMITS limits = ExpectedLimits(profile->name);

        Validate(RecordAtLimits(limits, 0));
        EXPECT_TRUE(MessagesWithText(TOO_MANY).empty()) << "a list with exactly its limit passes";

        Validate(RecordAtLimits(limits, 1));
        std::vector<HOST_MESSAGE> expected;
        // The expected list is built in ExpectedLimits order, so a match also proves the messages
        // come in that order.
        for (const auto& [list, limit] : limits) expected.push_back({2, 0, list, TOO_MANY});
        EXPECT_EQ(MessagesWithText(TOO_MANY), expected) << "one more gives one message per list, in order";
        StopMdmVudeValidating();
    }
}

TEST_F(RunTest, MaxLevelDropsMessagesAboveIt) {
    // Three Races exceed the limit of 2 in every edition, which gives a single level-2 message.
    const SAMPLE_RECORD overLimit = WithItems(CleanRecord(), "Races", "Race", "1", 3);
    // With a maximum level of 1, the level-2 message is dropped.
    Start(1);
    Validate(overLimit);
    EXPECT_TRUE(MessagesWithText(TOO_MANY).empty());
    EXPECT_EQ(NumVudeMessages(2), 0);

    // The same record under a maximum level of 2 keeps that message.
    Start(2);
    Validate(overLimit);
    EXPECT_EQ(MessagesWithText(TOO_MANY), (std::vector<HOST_MESSAGE>{{2, 0, "Races", TOO_MANY}}));
    EXPECT_EQ(NumVudeMessages(2), 1);
}

TEST_F(RunTest, AListLimitOnAPathThatIsNoListIsAFaultOfTheDataFiles) {
    Start();
    // CheckListSize is called directly with a field that is not a list and with an unknown name.
    // Each call ends the process with code 1 and the exact fatal text, so each runs inside
    // EXPECT_EXIT.
    KAV_VALIDATOR_PROCESSOR* processor = CurrentValidator->processor;
    EXPECT_EXIT(processor->CheckListSize("FacilityId", 1), testing::ExitedWithCode(1),
                "^FATAL ERROR: Field FacilityId is not a list\n$");
    EXPECT_EXIT(processor->CheckListSize("NoSuchList", 1), testing::ExitedWithCode(1),
                "^FATAL ERROR: Unknown field name NoSuchList\n$");
}

}  // namespace
