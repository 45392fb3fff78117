// Record properties: the fixed vocabulary answered from the field and its descriptor, in any letter case, and
// every other question (and every vocabulary name on a type it does not apply to) answered by the property
// index under the field's "Level1Id", with the missing answers when neither knows it.
#include <gtest/gtest.h>

#include <string>

#include "record_test_support.h"
#include "schema/repeating_fields.h"

namespace {

// Index entries are keyed "<Level1Id>.<property>", and the bare "Patient" key serves the record
// itself. Several entries also name a vocabulary word on purpose: Weight's integer "Min" reads 42
// here while its floating "Min" comes from the descriptor as 0.5.
const KEY_VALUES PROPERTIES = {
    {"Patient_Name.Mask", "AAAA"},
    {"Patient_Name.Custom", "hello"},
    {"Patient_Name.contains:mi", "T"},
    {"Patient_Injuries_CURRENT_Icd.Popup", "Icd9"},
    {"Patient_Phone.SubType", "5"},
    {"Patient_Weight.Min", "42"},
    {"Patient_Score.Min", "7.5"},
    {"Patient_Arrived.HasRange", "Y"},
    {"Patient.Popup", "Records"},
};

class RecordPropertiesTest : public SchemaRecordTest {
protected:
    // Every test starts from the same filled record. "Smith" gives Name a CurrentSize of 5 and the
    // substring "mit". "four" makes Notes valued, with a CurrentSize of 4.
    void SetUp() override {
        SchemaRecordTest::SetUp();
        Make(RECORD_SCHEMA, &PROPERTIES);
        ASSERT_EQ(record->SetValue(N("Name"), "Smith"), 0);
        ASSERT_EQ(record->SetValue(N("Notes"), "four"), 0);
    }
};

struct TEXT_PROPERTY_CASE {
    // The loop turns a null path into RAVOK_NO_FIELD, so the same table also asks the record-level
    // questions.
    const char* path;  // null: the record itself (0xFFFF)
    const char* name;
    int16_t status;
    const char* answer;
};

TEST_F(RecordPropertiesTest, AnswersTextProperties) {
    // Where a case expects status -1, its answer is "(untouched)", meaning the lookup failed.
    // Index keys match exactly, so "popup" misses although the vocabulary's "NAME" matches.
    const TEXT_PROPERTY_CASE cases[] = {
        {"Injuries[].Icd", "Name", 0, "Injuries[].Icd"},
        {"Injuries[].Icd", "NAME", 0, "Injuries[].Icd"},
        {"Injuries[].Icd", "fullname", 0, "Patient.Injuries[].Icd"},
        {"Injuries[].Icd", "Id", 0, "Patient_Injuries_CURRENT_Icd"},
        {"Injuries[].Icd", "Level1Id", 0, "Patient_Injuries_CURRENT_Icd"},
        {"Injuries[].Icd", "Popup", 0, "Icd9"},
        {"Injuries[].Icd", "popup", -1, "(untouched)"},  // index keys are case-sensitive
        {"Phone", "Mask", 0, "(999) 999-9999"},
        {"Name", "Mask", 0, "AAAA"},                 // not a masked field: the index
        {"Code", "Mask", -1, "(untouched)"},
        {"Name", "Value", 0, "Smith"},
        {"Code", "Value", 0, ""},
        {"Notes", "Value", 0, "MEMO"},
        {"Name", "Custom", 0, "hello"},
        {nullptr, "FullName", 0, "Patient"},
        {nullptr, "Popup", 0, "Records"},
    };
    for (const TEXT_PROPERTY_CASE& c : cases) {
        const uint16_t n = c.path != nullptr ? N(c.path) : RAVOK_NO_FIELD;
        EXPECT_EQ(Text(n, c.name, c.status), c.answer) << (c.path ? c.path : "(record)") << " " << c.name;
    }
    // The buffer starts as "keep" so that a call which fails can be told from one that writes.
    char out[8] = "keep";
    // A size of 6 leaves room for five characters and the terminator, so "Patient" is cut to
    // "Patie" and the call still answers 0.
    EXPECT_EQ(record->GetProperty(N("Name"), "FullName", out, 6), 0);
    EXPECT_STREQ(out, "Patie") << "cut to the buffer";
    EXPECT_EQ(record->GetProperty(N("Name"), "FullName", out, 0), -1) << "no room even for the terminator";
    EXPECT_EQ(record->GetProperty(N("Name"), nullptr, out, sizeof out), -1);
}

struct INT_PROPERTY_CASE {
    const char* path;
    const char* name;
    int32_t answer;
};

TEST_F(RecordPropertiesTest, AnswersIntegerProperties) {
    for (int i = 0; i < 3; ++i) {
        // Each round appends an item, sets its Icd, then commits it, so three items make Injuries'
        // NumItems equal 3.
        auto* injuries = static_cast<SCHEMA_LIST_FIELD*>(record->FieldAt(N("Injuries")));
        ASSERT_EQ(injuries->AppendItem(), 0);
        ASSERT_EQ(record->SetValue(N("Injuries[].Icd"), "850.0"), 0);
        ASSERT_EQ(injuries->Commit(), 0);
    }
    // A vocabulary word that does not apply to the type falls through to the index. Weight's
    // integer Min is 42 from "Patient_Weight.Min", and Phone's SubType is 5 from its key. Slots
    // reports its fixed dimension as NumItems, and a plain field counts as one item.
    const INT_PROPERTY_CASE cases[] = {
        {"Score", "Min", 1},         {"Score", "maxvalue", 20},    {"Delta", "MinValue", -5},
        {"Count", "Max", 1000},      {"Weight", "Decimal", 2},     {"Height", "Precision", 1},
        {"Weight", "Min", 42},       // the integer bounds are those of integers: a float asks the index
        {"Notes", "MaxLines", 50},   {"Notes", "MaxColumns", 80},  {"Name", "MaxLines", 0},
        {"Name", "SubType", 0},      {"Code", "SubType", 6},       {"Picture", "SubType", 7},
        {"Folder", "SubType", 8},    {"Phone", "SubType", 5},      // masked fields: the index
        {"Alive", "NumFields", RECORD_FIELD_COUNT},
        {"Alive", "MDMType", MDM_BOOL}, {"Code", "MDMSubType", MDM_SUBTYPE_NUMERIC},
        {"Slots", "MaxItems", 3},    {"Injuries", "MaxItems", 20}, {"Scores", "MaxItems", 2},
        {"Name", "MaxSize", 10},     {"Notes", "MaxSize", 100000}, {"Photo", "MaxSize", 10},
        {"Name", "CurrentSize", 5},  {"Notes", "CurrentSize", 4},  {"Code", "CurrentSize", 0},
        {"Name", "NumItems", 1},     {"Injuries", "NumItems", 3},  {"Slots", "NumItems", 3},
        {"Slots[0]", "Value", 0},    {"Name", "Unheard", 0},
    };
    for (const INT_PROPERTY_CASE& c : cases)
        EXPECT_EQ(record->GetIntProperty(N(c.path), c.name), c.answer) << c.path << " " << c.name;
    ASSERT_EQ(record->SetValue(N("Count"), "77"), 0);
    // "VALUE" in capitals still reaches the vocabulary, and it reads the 77 just set.
    EXPECT_EQ(record->GetIntProperty(N("Count"), "VALUE"), 77);
    EXPECT_EQ(record->GetIntProperty(RAVOK_NO_FIELD, "NumFields"), RECORD_FIELD_COUNT);
}

struct FLOAT_PROPERTY_CASE {
    const char* path;
    const char* name;
    double answer;
};

TEST_F(RecordPropertiesTest, AnswersFloatingProperties) {
    // Height must hold 1.5 before its "Value" case can read it back.
    ASSERT_EQ(record->SetValue(N("Height"), "1.5"), 0);
    const FLOAT_PROPERTY_CASE cases[] = {
        {"Weight", "Min", 0.5},  {"Weight", "MaxValue", 500.0}, {"Height", "Value", 1.5},
        {"Born", "Min", 0.0},    {"Score", "Min", 7.5},          // a byte's bounds: the index
        {"Count", "Max", 0.0},   {"Name", "Unheard", 0.0},
    };
    for (const FLOAT_PROPERTY_CASE& c : cases)
        EXPECT_DOUBLE_EQ(record->GetFloatProperty(N(c.path), c.name), c.answer) << c.path << " " << c.name;
}

struct BOOL_PROPERTY_CASE {
    const char* path;
    const char* name;
    int16_t answer;
};

TEST_F(RecordPropertiesTest, AnswersBooleanProperties) {
    const BOOL_PROPERTY_CASE cases[] = {
        {"Name", "Contains:mit", 1},  {"Name", "Contains:MIT", 0},  {"Name", "Contains:", 1},
        {"Code", "Contains:", 0},     // a blank field contains nothing
        {"Name", "contains:mi", 1},   // not the prefix: the index
        {"Name", "contains:xx", 0},
        {"Score", "HasRange", 1},     {"Delta", "HasMin", 1},       {"Delta", "HasMax", 0},
        {"Born", "HasRange", 0},      {"Arrived", "HasRange", 1},   // a time has no range: the index
        {"Name", "SupportsIU", 1},    {"Doctor.DoctorName", "SupportsIU", 0},
        {"Name", "IsValued", 1},      {"Code", "isvalued", 0},      {"Notes", "IsValued", 1},
        {"Picture", "MustExist", 1},  {"Folder", "MustExist", 0},   {"Folder", "OverwriteWarning", 1},
        {"Name", "MustExist", 0},     {"Alive", "Value", 0},        {"Name", "Unheard", 0},
    };
    for (const BOOL_PROPERTY_CASE& c : cases)
        EXPECT_EQ(record->GetBoolProperty(N(c.path), c.name), c.answer) << c.path << " " << c.name;
    // A value field hands back its raw modified flag (128 here), not a normalised 1; the record
    // itself answers 1.
    EXPECT_EQ(record->GetBoolProperty(N("Name"), "IsModified"), 128) << "a value field's flag as it is";
    EXPECT_EQ(record->GetBoolProperty(RAVOK_NO_FIELD, "IsModified"), 1);
}

using RecordWithoutIndexTest = SchemaRecordTest;

TEST_F(RecordWithoutIndexTest, MissingAnswersWithoutAnIndex) {
    // Without a property index, each getter gives its missing answer: untouched text, 0, 0.0 or
    // false. Level1Id is still built from the path, since it needs no index.
    Make(RECORD_SCHEMA);
    EXPECT_EQ(Text(N("Injuries[].Icd"), "Popup", -1), "(untouched)");
    EXPECT_EQ(record->GetIntProperty(N("Injuries[].Icd"), "Popup"), 0);
    EXPECT_EQ(record->GetFloatProperty(N("Score"), "Min"), 0.0);
    EXPECT_EQ(record->GetBoolProperty(N("Name"), "Mask"), 0);
    EXPECT_EQ(Text(N("Name"), "Level1Id"), "Patient_Name");
}

// An identifier longer than its key buffer would be cut, and the cut one could be another field's: such a
// field finds nothing in the index.
TEST_F(RecordWithoutIndexTest, AnIdentifierTooLongForItsKeyFindsNothing) {
    const std::string outer(120, 'A');
    const std::string inner(140, 'B');
    const std::string schema = "[0]\ntable Patient\n    aggregate " + outer + "\n        string " + inner +
                               " length=5\n    string Short length=5\n";
    // The joined identifier runs to 8 + 120 + 1 + 140 = 269 characters. The test stores a property
    // under that identifier cut to the key buffer, so a lookup that silently cut the key would
    // find it.
    const std::string cut = ("Patient_" + outer + "_" + inner).substr(0, PROPERTY_OBJECT_SIZE - 1);
    const KEY_VALUES properties = {{cut + ".Popup", "Wrong"}, {"Patient_Short.Popup", "Right"}};
    Make(schema.c_str(), &properties);
    // Field 1 is the long-named string inside the aggregate, which is field 0. It must miss the
    // key under its cut name, while Short, field 2, still finds its own.
    EXPECT_EQ(Text(1, "Popup", -1), "(untouched)");
    EXPECT_EQ(Text(2, "Popup"), "Right");
}

}  // namespace
