// The record interface by field number: values and states, types and sizes, commands, paths to numbers, the
// answers for numbers outside the record, and the walk that reports each change from the field upwards.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "record_test_support.h"
#include "repeating_test_support.h"
#include "schema/repeating_fields.h"

namespace {

// A host sees the record through the public header's SCHEMA on a stand-in base: the same shape, a table of
// operations and the one sender pointer.
static_assert(sizeof(SCHEMA) == 2 * sizeof(void*));
static_assert(std::is_polymorphic_v<VIRTUAL_NEW_VIA_POOL> && std::is_empty_v<NEW_VIA_POOL>);

using RecordTest = SchemaRecordTest;

struct VALUE_CASE {
    const char* path;
    const char* text;
    int16_t status;
    const char* value;  // GetValue afterwards
};

TEST_F(RecordTest, SetsAndGetsValuesAsText) {
    Make(RECORD_SCHEMA);
    const VALUE_CASE cases[] = {
        {"Name", "Smith", 0, "Smith"},
        {"Name", "", 0, ""},
        {"Name", "ElevenChars", -1, ""},
        {"Code", "12a", -1, ""},
        {"Alive", "Y", 0, "True"},
        {"Alive", "", 0, ""},        // the empty text blanks also kinds that refuse it themselves
        {"Count", "12", 0, "12"},
        {"Count", "", 0, ""},
        {"Count", "abc", -1, ""},
        {"Score", "21", -1, ""},
        {"Weight", "7.5", 0, "7.50"},
        {"Born", "20120305", 0, "20120305"},
        {"Photo", "bytes", 0, "BLOB"},  // a blob shows its kind, not its bytes
        {"Injuries[].Icd", "850.0", 0, "850.0"},
        {"Slots[1]", "7", 0, "7"},
    };
    for (const VALUE_CASE& c : cases) {
        const uint16_t n = N(c.path);
        EXPECT_EQ(record->SetValue(n, c.text), c.status) << c.path << " " << c.text;
        EXPECT_EQ(Value(n), c.value) << c.path << " " << c.text;
    }
    EXPECT_EQ(record->SetValue(N("Name"), nullptr), -1);
}

TEST_F(RecordTest, StatesReadAsEmptyValues) {
    Make(RECORD_SCHEMA);
    const uint16_t name = N("Name");
    ASSERT_EQ(record->SetValue(name, "Smith"), 0);
    EXPECT_EQ(record->SetUnknown(name), 0);
    EXPECT_EQ(record->IsUnknown(name), 1);
    EXPECT_EQ(Value(name), "");
    EXPECT_EQ(record->SetInappropriate(name), 0);
    EXPECT_EQ(record->IsInappropriate(name), 1);
    EXPECT_EQ(record->IsUnknown(name), 0);
    EXPECT_EQ(Value(name), "");
    const uint16_t doctor = N("Doctor.DoctorName");
    EXPECT_EQ(record->SetUnknown(doctor), -1) << "the field does not allow Unknown";
    EXPECT_EQ(record->SetInappropriate(doctor), -1);

    char buffer[8] = "keep";
    EXPECT_EQ(record->GetValue(name, buffer, 0), -1);
    EXPECT_STREQ(buffer, "keep");
}

TEST_F(RecordTest, MemoValuesMustFitTheBuffer) {
    Make(RECORD_SCHEMA);
    const uint16_t notes = N("Notes");
    ASSERT_EQ(record->SetValue(notes, "abcde"), 0);
    char buffer[8] = "keep";
    EXPECT_EQ(record->GetValue(notes, buffer, 4), -1) << "longer than the buffer";
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(record->GetValue(notes, buffer, 5), 0);
    EXPECT_STREQ(buffer, "abcd") << "exactly as long as the buffer: the last byte gives way to the terminator";
    EXPECT_EQ(record->GetValue(notes, buffer, 6), 0);
    EXPECT_STREQ(buffer, "abcde");
}

struct TYPE_CASE {
    const char* path;
    int16_t type;
    int32_t size;
};

TEST_F(RecordTest, ReportsHostTypesAndSizes) {
    Make(RECORD_SCHEMA);
    const TYPE_CASE cases[] = {
        {"Name", HOST_TYPE_STRING, 10},     {"Phone", HOST_TYPE_MASKED, 14},  {"Picture", HOST_TYPE_STRING, 64},
        {"Alive", HOST_TYPE_BOOL, 1},       {"Score", HOST_TYPE_INTEGER, 3},  {"Count", HOST_TYPE_INTEGER, 10},
        {"Weight", HOST_TYPE_FLOAT, 32},    {"Height", HOST_TYPE_FIXED, 32},  {"Born", HOST_TYPE_DATE, 8},
        {"Arrived", HOST_TYPE_TIME, 6},     {"Left", HOST_TYPE_DATE_TIME, 14},
        {"Notes", HOST_TYPE_MEMO, 64000},   // 100000 bytes allowed, 64000 reported
        {"Short", HOST_TYPE_MEMO, 0},       // no limit
        {"Photo", HOST_TYPE_BLOB, 10},      {"Slots", HOST_TYPE_NONE, 0},     {"Injuries", HOST_TYPE_LIST, 0},
        {"Scores", HOST_TYPE_LIST, 0},      {"Doctor", HOST_TYPE_NONE, 0},    {"Address", HOST_TYPE_NONE, 0},
    };
    for (const TYPE_CASE& c : cases) {
        EXPECT_EQ(record->GetFieldType(N(c.path)), c.type) << c.path;
        EXPECT_EQ(record->GetFieldSize(N(c.path)), c.size) << c.path;
    }
}

TEST_F(RecordTest, NumbersFieldsByPath) {
    Make(RECORD_SCHEMA);
    EXPECT_EQ(record->GetFieldCount(), RECORD_FIELD_COUNT);
    EXPECT_EQ(record->GetFieldIndex("Name"), 0);
    EXPECT_EQ(record->GetFieldIndex("Slots[2]"), 20);
    EXPECT_EQ(record->GetFieldIndex("Injuries"), 21);
    EXPECT_EQ(record->GetFieldIndex("Injuries[]"), 22) << "the list's current item";
    EXPECT_EQ(record->GetFieldIndex("Injuries.injury"), 22);
    EXPECT_EQ(record->GetFieldIndex("Injuries[].Severity"), 24);
    EXPECT_EQ(record->GetFieldIndex("Scores[]"), 26);
    EXPECT_EQ(record->GetFieldIndex("Scores[1]"), 28);
    EXPECT_EQ(record->GetFieldIndex("Address.Street"), RECORD_FIELD_COUNT - 1);
    EXPECT_EQ(record->GetFieldIndex("Nothing"), RAVOK_NO_FIELD);
    EXPECT_EQ(record->GetFieldIndex("Slots[3]"), RAVOK_NO_FIELD);
    EXPECT_EQ(record->GetFieldIndex(nullptr), RAVOK_NO_FIELD);
    EXPECT_EQ(record->GetField("Doctor.DoctorName"), record->FieldAt(30));
    EXPECT_EQ(record->GetRootField(), record->rootField);
}

TEST_F(RecordTest, NumbersOutsideTheRecordAnswerAsMissingFields) {
    Make(RECORD_SCHEMA);
    for (const uint16_t n : {RECORD_FIELD_COUNT, uint16_t(0x7FFF), uint16_t(0xFFFE), RAVOK_NO_FIELD}) {
        SCOPED_TRACE(n);
        char buffer[16] = "keep";
        EXPECT_EQ(record->SetValue(n, "1"), -1);
        EXPECT_EQ(record->GetValue(n, buffer, sizeof buffer), -1);
        EXPECT_STREQ(buffer, "keep");
        EXPECT_EQ(record->IsUnknown(n), 0);
        EXPECT_EQ(record->IsInappropriate(n), 0);
        EXPECT_EQ(record->SetUnknown(n), -1);
        EXPECT_EQ(record->SetInappropriate(n), -1);
        EXPECT_EQ(record->GetFieldType(n), HOST_TYPE_NONE);
        EXPECT_EQ(record->GetFieldSize(n), 0);
        EXPECT_EQ(record->DoCommand(n, "SaveToFile\0out.txt"), -1);
        if (n == RAVOK_NO_FIELD) continue;  // the record itself has properties and takes "Clear"
        EXPECT_EQ(record->GetProperty(n, "Name", buffer, sizeof buffer), -1);
        EXPECT_STREQ(buffer, "keep");
        EXPECT_EQ(record->GetIntProperty(n, "MDMType"), 0);
        EXPECT_EQ(record->GetFloatProperty(n, "Value"), 0.0);
        EXPECT_EQ(record->GetBoolProperty(n, "SupportsIU"), 0);
        EXPECT_EQ(record->DoCommand(n, "Clear"), -1);
        EXPECT_EQ(record->DoCommand(n, "MarkAsModified"), -1);
    }
}

struct COMMAND_CASE {
    const char* command;
    int16_t result;
};

TEST_F(RecordTest, AnswersCommandsByName) {
    Make(RECORD_SCHEMA);
    const uint16_t name = N("Name");
    ASSERT_EQ(record->SetValue(name, "Smith"), 0);
    ASSERT_EQ(record->SetValue(N("Injuries[].Icd"), "850.0"), 0);
    const COMMAND_CASE cases[] = {
        {"DeriveAll", 0}, {"calcall", 0}, {"savetofile", -1}, {"Unknown", -1}, {"", -1}, {"Clea", -1},
    };
    for (const COMMAND_CASE& c : cases) EXPECT_EQ(record->DoCommand(name, c.command), c.result) << c.command;
    EXPECT_EQ(Value(name), "Smith") << "nothing above changed a value";

    EXPECT_EQ(record->DoCommand(name, "MarkAsUnmodified"), 0);
    EXPECT_EQ(record->GetBoolProperty(name, "IsModified"), 0);
    EXPECT_EQ(record->DoCommand(name, "markasmodified"), 0);
    EXPECT_NE(record->GetBoolProperty(name, "IsModified"), 0);
    EXPECT_EQ(record->DoCommand(RAVOK_NO_FIELD, "MarkAsUnmodified"), 0);
    EXPECT_EQ(record->GetBoolProperty(name, "IsModified"), 0) << "lowering the root lowers every field";

    EXPECT_EQ(record->DoCommand(RAVOK_NO_FIELD, "CLEAR"), 0);
    EXPECT_EQ(record->GetBoolProperty(RAVOK_NO_FIELD, "IsValued"), 0) << "the whole record is blank";
    EXPECT_EQ(Value(name), "");
    ASSERT_EQ(record->SetValue(name, "Jones"), 0);
    EXPECT_EQ(record->DoCommand(name, "clear"), 0);
    EXPECT_EQ(record->GetBoolProperty(name, "IsValued"), 0);
}

// A host that no exception may pass through (one written in C): an exception that tried would end it with
// an abort.
int32_t ReadAsAHostWithoutExceptions(SCHEMA* record, uint16_t n) noexcept {
    char buffer[512];
    return record->GetValue(n, buffer, sizeof buffer);
}

// Memory that cannot be had in an operation of the record interface, which a host calls on the record rather
// than as an export, is the fatal exit there as well, never an exception into the host. The heap is used up
// under an address-space limit, and a decimal this long is written out on the heap.
TEST_F(RecordTest, MemoryRefusedInARecordOperationIsTheFatalExit) {
    if (ADDRESS_SANITIZER)
        GTEST_SKIP() << "the sanitizer's allocator does not run out under an address-space limit";
    Make(RECORD_SCHEMA);
    const uint16_t height = N("Height");
    ASSERT_EQ(record->SetValue(height, "1000000000000000000000"), 0);
    const auto readWithTheHeapUsedUp = [&] {
        // Every size down to the smallest, so that no free piece of any size is left to the heap's caches;
        // kept in a volatile, so that the compiler cannot leave out allocations never used.
        [[maybe_unused]] void* volatile kept = nullptr;
        for (size_t size = 4096; size >= 16; size -= 16)
            for (void* piece = malloc(size); piece != nullptr; piece = malloc(size)) kept = piece;
        ReadAsAHostWithoutExceptions(record, height);
    };
    EXPECT_EXIT(StoreUnderMemoryLimit(readWithTheHeapUsedUp), testing::ExitedWithCode(1),
                "^FATAL ERROR: Out of main memory\n$");
}

TEST_F(RecordTest, SavesAndLoadsMemosAndBlobsThroughFiles) {
    Make(RECORD_SCHEMA);
    const uint16_t notes = N("Notes");
    ASSERT_EQ(record->SetValue(notes, "line one\r\nline two"), 0);
    const std::string save = std::string("SaveToFile") + '\0' + File("notes.txt") + '\0';
    EXPECT_EQ(record->DoCommand(notes, save.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(File("notes.txt")), "line one\r\nline two");

    ASSERT_EQ(record->DoCommand(notes, "Clear"), 0);
    const std::string load = std::string("LoadFromFile") + '\0' + File("notes.txt") + '\0';
    EXPECT_EQ(record->DoCommand(notes, load.c_str()), 0);
    EXPECT_EQ(Value(notes), "line one\r\nline two");

    WriteFileBytes(File("photo.bin"), std::string("\x01\x02\x03", 3));
    const std::string loadPhoto = std::string("LoadFromFile") + '\0' + File("photo.bin") + '\0';
    EXPECT_EQ(record->DoCommand(N("Photo"), loadPhoto.c_str()), 0);
    EXPECT_EQ(record->GetIntProperty(N("Photo"), "CurrentSize"), 3);

    EXPECT_EQ(record->DoCommand(N("Name"), save.c_str()), -1) << "not a memo or blob";
    EXPECT_EQ(record->DoCommand(RAVOK_NO_FIELD, save.c_str()), -1);
    EXPECT_EQ(record->DoCommand(notes, std::string("SaveToFile\0\0", 12).c_str()), -1) << "an empty path";
    const std::string longer = std::string("SaveToFileX") + '\0' + File("x.txt") + '\0';
    EXPECT_EQ(record->DoCommand(notes, longer.c_str()), -1);
    const std::string lower = std::string("savetofile") + '\0' + File("x.txt") + '\0';
    EXPECT_EQ(record->DoCommand(notes, lower.c_str()), -1) << "the file commands match case-sensitively";
    EXPECT_FALSE(FileExists(File("x.txt")));
}

// Logs the field numbers the change walk reports.
class WATCHED_RECORD : public PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT {
public:
    using PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT::PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT;
    void FieldChanged(SCHEMA_FIELD* field) override {
        reported.push_back(NumberOf(field));
        PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT::FieldChanged(field);
    }
    std::vector<int32_t> reported;
};

struct CHANGE_CASE {
    const char* path;
    const char* text;
    std::vector<int32_t> reported;  // the root, reported last, has no number (-1)
};

TEST_F(RecordTest, ReportsEachChangeUpToTheNearestList) {
    auto* watched = Make<WATCHED_RECORD>(RECORD_SCHEMA);
    const CHANGE_CASE cases[] = {
        {"Name", "Smith", {0, -1}},
        {"Slots[1]", "4", {19, 17, -1}},
        {"Injuries[].Icd", "850.0", {23, 22}},      // the item and its member, not the list or above
        {"Scores[]", "3", {26}},                   // a list-array's buffer: not the list-array
        {"Scores[0]", "5", {27, 25, -1}},          // its elements do reach it
        {"Doctor.DoctorName", "Who", {30, 29, -1}},
    };
    for (const CHANGE_CASE& c : cases) {
        watched->reported.clear();
        ASSERT_EQ(watched->SetValue(N(c.path), c.text), 0) << c.path;
        EXPECT_EQ(watched->reported, c.reported) << c.path;
    }

    EXPECT_EQ(watched->DoCommand(RAVOK_NO_FIELD, "DisableChangeNotification"), 0);
    watched->reported.clear();
    ASSERT_EQ(watched->SetValue(N("Name"), "Jones"), 0);
    ASSERT_EQ(watched->DoCommand(RAVOK_NO_FIELD, "Clear"), 0);
    EXPECT_TRUE(watched->reported.empty());
    EXPECT_EQ(watched->DoCommand(RAVOK_NO_FIELD, "EnableChangeNotification"), 0);
    ASSERT_EQ(watched->SetValue(N("Name"), "Jones"), 0);
    EXPECT_EQ(watched->reported, (std::vector<int32_t>{0, -1}));
}

using RecordDeathTest = SchemaRecordTest;

TEST_F(RecordDeathTest, PathsTheLibraryNamesMustExist) {
    Make(RECORD_SCHEMA);
    EXPECT_DEATH(record->GetField("Injuries[].Nothing"), "FATAL ERROR: Unknown field name Injuries\\[\\].Nothing");
}

}  // namespace
