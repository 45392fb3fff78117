// The schema-built record: made from the compiled data set with every field numbered and reachable by its
// name, torn down to an empty pool; and the "astext" property with its answers (a description, "Unk",
// "n/a", the raw code with -1, or nothing without a code list or a reader).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "record_test_support.h"
#include "schema/repeating_fields.h"

namespace {

const std::string DATA_DIR = RAVOK_DATA_DIR;

std::string DataFile(const char* name) {
    return DATA_DIR + "/" + name;
}

class DataSetRecordTest : public SchemaRecordTest {
protected:
    void MakeFromDataSet() {
        record = new (pool) PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT(DataFile("VUDE.PAX").c_str(), 0,
                                                                   DataFile("VUDE.IDX").c_str());
        reader = new (pool) AS_TEXT_READER(record, DataFile("ASTEXT.IDX").c_str(), 0);
        record->asTextReader = reader;
    }
};

TEST_F(DataSetRecordTest, NumbersEveryFieldOfTheDataSet) {
    MakeFromDataSet();
    const uint16_t count = record->GetFieldCount();
    ASSERT_GT(count, 100);
    EXPECT_EQ(record->GetIntProperty(0, "NumFields"), count);
    EXPECT_EQ(record->GetIntProperty(RAVOK_NO_FIELD, "MDMType"), MDM_TABLE);
    char name[256];
    for (uint16_t n = 0; n < count; ++n) {
        ASSERT_NE(record->FieldAt(n), nullptr) << n;
        ASSERT_EQ(record->GetProperty(n, "Name", name, sizeof name), 0) << n;
        EXPECT_EQ(record->GetFieldIndex(name), n) << name << ": a field's name leads back to its number";
    }
    EXPECT_EQ(record->GetFieldIndex("FacilityId"), 0);
    const uint16_t severity = record->GetFieldIndex("AisCodes[].AisSeverity");
    ASSERT_NE(severity, RAVOK_NO_FIELD);
    EXPECT_EQ(record->GetFieldIndex("AisCodes[]"), severity - 2) << "the item, then its members";
    EXPECT_EQ(record->GetFieldType(record->GetFieldIndex("AisCodes")), HOST_TYPE_LIST);
}

TEST_F(DataSetRecordTest, DescribesCodedValuesFromTheDataSet) {
    MakeFromDataSet();
    const uint16_t units = record->GetFieldIndex("AgeUnits");
    ASSERT_EQ(record->SetValue(units, "4"), 0);
    EXPECT_EQ(Text(units, "Popup"), "AgeUnits");
    EXPECT_EQ(Text(units, "astext"), "Years");
    const uint16_t race = record->GetFieldIndex("Races[].Race");
    ASSERT_EQ(record->SetValue(race, "1"), 0);
    EXPECT_EQ(Text(race, "AsText"), "Asian");
}

TEST_F(DataSetRecordTest, BlanksAndReusesTheRecord) {
    MakeFromDataSet();
    const int32_t used = pool->Used();
    const uint16_t age = record->GetFieldIndex("Age");
    for (int round = 0; round < 3; ++round) {
        record->notificationOff = 1;
        ASSERT_EQ(record->DoCommand(RAVOK_NO_FIELD, "Clear"), 0);
        EXPECT_EQ(record->GetBoolProperty(RAVOK_NO_FIELD, "IsValued"), 0);
        ASSERT_EQ(record->SetValue(age, "42"), 0);
        EXPECT_EQ(record->FindField("Age")->GetLong(), 42);
    }
    EXPECT_EQ(pool->Used(), used) << "blanking and lookups take nothing from the record's pool";
}

const char CODED_SCHEMA[] = R"(
[0]
table Patient
    string Name length=10 biu
    byte Sex biu
    string Icd length=8 biu
)";

const KEY_VALUES CODED_PROPERTIES = {
    {"Patient_Sex.Popup", "Sexes"},
    {"Patient_Icd.Popup", "Icd9"},
};

const KEY_VALUES CODES = {
    {"Sexes:1", "Male"},
    {"Sexes:2", "Female"},
    {"Icd9:850.0", "Concussion"},
};

struct AS_TEXT_CASE {
    const char* path;
    const char* value;  // "?" Unknown, "-" Inappropriate, "" Blank
    int16_t status;
    const char* answer;
};

using AsTextTest = SchemaRecordTest;

TEST_F(AsTextTest, AnswersDescriptionsStateWordsAndRawCodes) {
    Make(CODED_SCHEMA, &CODED_PROPERTIES, &CODES);
    const AS_TEXT_CASE cases[] = {
        {"Sex", "2", 0, "Female"},
        {"Icd", "850.0", 0, "Concussion"},
        {"Icd", "999", -1, "999"},           // a code the list does not hold comes back as it is
        {"Sex", "", -1, ""},                 // a blank field is looked up as "Sexes:"
        {"Sex", "?", 0, "Unk"},
        {"Name", "?", 0, "Unk"},             // even without a code list
        {"Icd", "-", 0, "n/a"},
        {"Name", "Smith", -1, "(untouched)"},  // no code list
    };
    for (const AS_TEXT_CASE& c : cases) {
        const uint16_t n = N(c.path);
        if (c.value[0] == '?') ASSERT_EQ(record->SetUnknown(n), 0);
        else if (c.value[0] == '-') ASSERT_EQ(record->SetInappropriate(n), 0);
        else ASSERT_EQ(record->SetValue(n, c.value), 0);
        EXPECT_EQ(Text(n, "astext", c.status), c.answer) << c.path << " " << c.value;
    }
    ASSERT_EQ(record->SetValue(N("Sex"), "1"), 0);
    EXPECT_EQ(Text(N("Sex"), "ASTEXT"), "Male");
    char one[1] = {'#'};
    EXPECT_EQ(record->GetProperty(N("Sex"), "AsText", one, 1), 0);
    EXPECT_EQ(one[0], '\0');

    // A key too long for the key buffer finds nothing, rather than the description of a cut key.
    char out[128];
    const std::string longList(95, 'L');
    EXPECT_EQ(reader->Lookup(longList.c_str(), "1", out, sizeof out), -1);
    EXPECT_STREQ(out, "1");
    EXPECT_EQ(reader->Lookup("Sexes", "2", out, sizeof out), 0);
    EXPECT_STREQ(out, "Female");

    for (uint16_t n : {uint16_t(0), uint16_t(2), RAVOK_NO_FIELD})
        EXPECT_EQ(record->GetBoolProperty(n, "isschemawithastext"), 1) << n;
    EXPECT_EQ(record->GetBoolProperty(0, "IsValued"), 1) << "other names are the record's own";

    record->asTextReader = nullptr;
    EXPECT_EQ(Text(N("Sex"), "astext", -1), "(untouched)") << "no reader attached";
}

using Pax2PathTest = SchemaRecordTest;

// The record resolves each path once; whatever it keeps must be what a fresh search finds, also after an
// array's cursor or a list's items have moved.
TEST_F(Pax2PathTest, GetFieldFindsWhatAFreshSearchFinds) {
    Make(R"(
[0]
table Rec
    string Name length=10
    aggregate Where
        string City length=10
    array Slots dimension=3
        aggregate Slot
            long Count
    list Items max=4
        aggregate Item
            string Code length=4
)");
    const char* const paths[] = {"Name", "Where.City", "Slots[]", "Slots[].Count", "Slots[2].Count",
                                 "Items[]", "Items[].Code", "Items.Item"};
    auto* slots = static_cast<SCHEMA_REPEATING_FIELD*>(record->FindField("Slots"));
    auto* items = static_cast<SCHEMA_BASE_LIST_FIELD*>(record->FindField("Items"));
    ASSERT_NE(slots, nullptr);
    ASSERT_NE(items, nullptr);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(slots->GoTo(round), 0);
        ASSERT_EQ(items->AppendItem(), 0);
        for (const char* path : paths) {
            SCHEMA_FIELD* fresh = record->FindField(path);
            ASSERT_NE(fresh, nullptr) << path;
            EXPECT_EQ(record->GetField(path), fresh) << path;
        }
    }
    EXPECT_EQ(record->GetField("Slots[].Count"), record->FindField("Slots[2].Count"));
    // What a caller may keep for good: every field but those below the array, whose "[]" follows its cursor.
    for (const char* path : paths) {
        const bool belowArray = strncmp(path, "Slots[", 6) == 0;
        EXPECT_EQ(record->FindLastingField(path), belowArray ? nullptr : record->FindField(path)) << path;
    }
    EXPECT_EQ(record->FindLastingField("Slots"), record->FindField("Slots"));
    EXPECT_EQ(record->FindLastingField("Nothing"), nullptr);
}

using Pax2RecordDeathTest = SchemaRecordTest;

TEST_F(Pax2RecordDeathTest, AnUnknownPathIsFatalAfterKnownOnes) {
    Make(CODED_SCHEMA);
    ASSERT_NE(record->GetField("Sex"), nullptr);
    EXPECT_DEATH(record->GetField("Sexes"), "FATAL ERROR: Unknown field name Sexes");
}

TEST_F(Pax2RecordDeathTest, ATableThatCannotBeLoadedIsFatal) {
    WriteFileBytes(File("VUDE.PAX"), CompileOrFail(CODED_SCHEMA));
    const std::string path = File("VUDE.PAX");
    EXPECT_DEATH(new (pool) PAX2_DEFINED_MEM_DM_SCHEMA(path.c_str(), 3, ""),
                 "FATAL ERROR: Unable to load table 3 from .*VUDE.PAX");
}

}  // namespace
