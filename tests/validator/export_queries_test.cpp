// The message and value queries of an open run, with the edge cases a host meets: indexes outside the
// messages, small and unusable buffers, counts per level, tag counts, field values by path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "include/ravok.h"
#include "run_fixture.h"
#include "stores/message_processor.h"
#include "validator/validator.h"

namespace {

// What a query must leave alone when it answers -1 or refuses.
constexpr int32_t UNTOUCHED = 77;
// Text put into a buffer before a query, so a test can tell whether the query wrote to it.
const char* const SENTINEL = "sentinel";

// A run whose record store holds a known set of messages (the run's own checks found none on the clean
// record, and the store is emptied before the set is added).
class ExportQueriesTest : public RunTest {
protected:
    // The order matters: the run is started and a clean record validated before CurrentValidator's
    // record store is used. The store is then cleared so it holds exactly these six messages.
    // Indexes run from 1 in the order added, so index 1 is level 1 with rule 101 and index 6 is
    // level 4 with "lower-case tag".
    void SetUp() override {
        RunTest::SetUp();
        Start();
        Validate(CleanRecord());
        KAV_MESSAGE_PROCESSOR* store = CurrentValidator->recordStore;
        store->Clear();
        store->AddMessage(1, 101, "FacilityId", "first");
        store->AddMessage(2, 0, "AirbagDeployments", "Too many items");
        store->AddMessage(2, 202, "", "empty tag");
        store->AddMessage(3, 303, "", "second empty tag");
        store->AddMessage(5, 505, "Age", "upper-case tag");
        store->AddMessage(4, 404, "age", "lower-case tag");
    }
};

// The outputs of one GetVudeMessageEntry call, gathered so each test can check what was written.
struct ENTRY_RESULT {
    int32_t result;
    int32_t level;
    int32_t rule;
    std::string text;
};

// Level and rule start as UNTOUCHED and the text as SENTINEL, so a test can see which outputs the
// call changed. textSize may be smaller than the 64-byte array to test cutting, or below 1 to test
// refusal.
ENTRY_RESULT Entry(int32_t index, int16_t textSize = 64) {
    ENTRY_RESULT out{0, UNTOUCHED, UNTOUCHED, ""};
    char text[64];
    strcpy(text, SENTINEL);
    out.result = GetVudeMessageEntry(index, &out.level, 0, &out.rule, text, textSize);
    out.text = text;
    return out;
}

TEST_F(ExportQueriesTest, CountsPerLevel) {
    // Level 0 counts all six messages. Level 2 counts two, from the two messages added at level 2.
    // Levels 6 and -1 match none.
    const std::pair<int16_t, int32_t> cases[] = {{0, 6}, {1, 1}, {2, 2}, {3, 1}, {4, 1}, {5, 1}, {6, 0}, {-1, 0}};
    for (const auto& [level, count] : cases) EXPECT_EQ(NumVudeMessages(level), count) << level;
}

TEST_F(ExportQueriesTest, MessageEntriesAndIndexesOutsideTheMessages) {
    ENTRY_RESULT e = Entry(1);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.level, 1);
    EXPECT_EQ(e.rule, 101);
    EXPECT_EQ(e.text, "first");
    e = Entry(6);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.level, 4);
    EXPECT_EQ(e.text, "lower-case tag");

    // The messages sit at 1 through 6, so 0, 7, -1 and INT32_MIN each fall outside them.
    for (int32_t index : {0, 7, -1, INT32_MIN}) {
        e = Entry(index);
        EXPECT_EQ(e.result, -1) << index;
        EXPECT_EQ(e.level, 0) << "level and rule id are written even for no message";
        EXPECT_EQ(e.rule, 0);
        EXPECT_EQ(e.text, SENTINEL) << "the text is left as it was";
    }
}

TEST_F(ExportQueriesTest, TextsAreCutToTheBuffer) {
    // A size of 1 leaves room only for the terminator, which gives "". A size of 3 gives two
    // characters, "fi".
    ENTRY_RESULT e = Entry(1, 1);
    EXPECT_EQ(e.result, 0);
    EXPECT_EQ(e.text, "");
    EXPECT_EQ(e.level, 1);
    EXPECT_EQ(Entry(1, 3).text, "fi");

    char tag[8];
    // A size of 4 keeps three characters of "AirbagDeployments" plus the terminator.
    ASSERT_EQ(GetVudeMessageEntryTagName(2, tag, 4), 0);
    EXPECT_STREQ(tag, "Air");
    ASSERT_EQ(GetVudeMessageEntryTagName(3, tag, sizeof tag), 0);
    EXPECT_STREQ(tag, "");

    char value[8];
    // The full value is "FAC0001", as FieldValuesByPath shows, so a size of 4 cuts it to "FAC".
    ASSERT_EQ(GetVudeFieldValue("FacilityId", value, 4), 0);
    EXPECT_STREQ(value, "FAC");
    ASSERT_EQ(GetVudeFieldValue("FacilityId", value, 1), 0);
    EXPECT_STREQ(value, "");
}

// Unlike an index outside the messages, a refused call leaves even level and rule at UNTOUCHED.
TEST_F(ExportQueriesTest, UnusableHostArgumentsAreRefusedUntouched) {
    // Buffer sizes below 1 and null pointers: -1, and nothing is written anywhere.
    for (int16_t size : {0, -1, INT16_MIN}) {
        ENTRY_RESULT e = Entry(1, size);
        EXPECT_EQ(e.result, -1) << size;
        EXPECT_EQ(e.level, UNTOUCHED);
        EXPECT_EQ(e.rule, UNTOUCHED);
        EXPECT_EQ(e.text, SENTINEL);
        char buf[16];
        strcpy(buf, SENTINEL);
        EXPECT_EQ(GetVudeMessageEntryTagName(1, buf, size), -1);
        EXPECT_EQ(GetVudeFieldValue("FacilityId", buf, size), -1);
        // This call reuses e's level and rule as its outputs. Only buf is checked after it.
        EXPECT_EQ(GetVudeAggregateMessageEntry(1, &e.level, 0, &e.rule, buf, size), -1);
        EXPECT_STREQ(buf, SENTINEL);
    }
    // Each null case passes valid values for the other arguments, so any refusal comes from that
    // one null.
    int32_t level = UNTOUCHED, rule = UNTOUCHED;
    char text[16] = "x";
    EXPECT_EQ(GetVudeMessageEntry(1, nullptr, 0, &rule, text, sizeof text), -1);
    EXPECT_EQ(GetVudeMessageEntry(1, &level, 0, nullptr, text, sizeof text), -1);
    EXPECT_EQ(GetVudeMessageEntry(1, &level, 0, &rule, nullptr, 16), -1);
    EXPECT_EQ(GetVudeMessageEntryTagName(1, nullptr, 16), -1);
    EXPECT_EQ(GetVudeFieldValue(nullptr, text, sizeof text), -1);
    EXPECT_EQ(GetVudeFieldValue("FacilityId", nullptr, 16), -1);
    EXPECT_EQ(level, UNTOUCHED);
    EXPECT_EQ(rule, UNTOUCHED);
    EXPECT_STREQ(text, "x");
}

TEST_F(ExportQueriesTest, TagNamesOutsideTheMessages) {
    // The tag query answers -1 for indexes outside 1 through 6 and leaves the buffer as it was.
    for (int32_t index : {0, 7}) {
        char tag[16];
        strcpy(tag, SENTINEL);
        EXPECT_EQ(GetVudeMessageEntryTagName(index, tag, sizeof tag), -1) << index;
        EXPECT_STREQ(tag, SENTINEL);
    }
}

TEST_F(ExportQueriesTest, TagCountsMatchExactly) {
    // Matching is exact and case-sensitive. "Age" and "age" each match one message, while "AGE"
    // and the prefix "Ag" match none. The empty tag matches the two messages added with "".
    const std::pair<const char*, int16_t> cases[] = {
        {"", 2}, {"Age", 1}, {"age", 1}, {"AGE", 0}, {"Ag", 0}, {"AirbagDeployments", 1}, {"Nothing", 0},
    };
    for (const auto& [tag, count] : cases) EXPECT_EQ(ValidateVudeFieldValue(tag), count) << tag;
    // A null tag counts as 0 matches rather than being refused with -1.
    EXPECT_EQ(ValidateVudeFieldValue(nullptr), 0);
}

TEST_F(ExportQueriesTest, FieldValuesByPath) {
    EXPECT_EQ(FieldValue("FacilityId"), "FAC0001");
    EXPECT_EQ(FieldValue("Age"), "41");
    EXPECT_EQ(FieldValue("DateOfBirth"), "19700725");
    // Paths that resolve to no field answer -1 and leave the buffer untouched. This includes a
    // child under a leaf field and a child under an array.
    for (const char* path : {"NoSuchField", "", "FacilityId.Nothing", "Races[].Nothing"}) {
        char value[16];
        strcpy(value, SENTINEL);
        EXPECT_EQ(GetVudeFieldValue(path, value, sizeof value), -1) << path;
        EXPECT_STREQ(value, SENTINEL);
    }
}

TEST_F(ExportQueriesTest, AggregateEntries) {
    // The aggregate store is separate from the record store, and its indexes also start at 1.
    KAV_MESSAGE_PROCESSOR* store = CurrentValidator->aggregateStore;
    ASSERT_NE(store, nullptr);
    store->AddMessage(1, 9903, "", "More than one facility");
    store->AddMessage(2, 9901, "HospitalArrivalDate", "More than one year");
    EXPECT_EQ(NumVudeAggregateMessages(0), 2);

    int32_t level = UNTOUCHED, rule = UNTOUCHED;
    char text[64] = "";
    ASSERT_EQ(GetVudeAggregateMessageEntry(2, &level, 0, &rule, text, sizeof text), 0);
    EXPECT_EQ(level, 2);
    EXPECT_EQ(rule, 9901);
    EXPECT_STREQ(text, "More than one year");
    // As with record messages, 0 and one past the last index answer -1. Level and rule are set to
    // 0, and the text is left unchanged.
    for (int32_t index : {0, 3}) {
        level = rule = UNTOUCHED;
        strcpy(text, SENTINEL);
        EXPECT_EQ(GetVudeAggregateMessageEntry(index, &level, 0, &rule, text, sizeof text), -1);
        EXPECT_EQ(level, 0);
        EXPECT_EQ(rule, 0);
        EXPECT_STREQ(text, SENTINEL);
    }
    // Adding aggregate messages leaves the record store's count of six unchanged.
    EXPECT_EQ(NumVudeMessages(0), 6) << "the record's messages are apart from the file's";
}

}  // namespace
