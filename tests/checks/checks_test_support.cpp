// The edit-check fixture.
#include "checks_test_support.h"

#include "foundation/memory/pool_sizes.h"
#include "include/ravok.h"
#include "schema/repeating_fields.h"
#include "stores/data_files.h"
#include "stores/field_flag_store.h"

// Indexes a table of runner member functions by which; the table's order must follow RULE_TABLE,
// DTEARLY first and TOTALLOS last, and which must be below RULE_TABLE_COUNT.
int16_t RunRuleTable(KAV_WARNING_CHECKS_RUNNER* runner, RULE_TABLE which) {
    using RUN = int16_t (KAV_WARNING_CHECKS_RUNNER::*)();
    static constexpr RUN RUNS[RULE_TABLE_COUNT] = {
        &KAV_WARNING_CHECKS_RUNNER::RunDtEarlyTable,  &KAV_WARNING_CHECKS_RUNNER::RunDtLaterTable,
        &KAV_WARNING_CHECKS_RUNNER::RunDtRangeTable,  &KAV_WARNING_CHECKS_RUNNER::RunIfValue1Table,
        &KAV_WARNING_CHECKS_RUNNER::RunIfValue2Table, &KAV_WARNING_CHECKS_RUNNER::RunIfValue3Table,
        &KAV_WARNING_CHECKS_RUNNER::RunLosDiffTable,  &KAV_WARNING_CHECKS_RUNNER::RunSdtErlTmTable,
        &KAV_WARNING_CHECKS_RUNNER::RunSdtLtrTmTable, &KAV_WARNING_CHECKS_RUNNER::RunIntRangeTable,
        &KAV_WARNING_CHECKS_RUNNER::RunTotalLosTable,
    };
    return (runner->*RUNS[which])();
}

void ChecksTest::SetUp() {
    TempDirTest::SetUp();
    // The 2012 edition is selected before initialisation so the first Build uses it; DllEntryPoint
    // is called with 1 here and with 0 in TearDown, around everything else.
    SelectEdition(EDITION_2012_1_5);
    DllEntryPoint(nullptr, 1, nullptr);
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, Dir().c_str()), 0);
    Build();
}

void ChecksTest::TearDown() {
    TakeDown();
    DllEntryPoint(nullptr, 0, nullptr);
    // Selecting the default edition again means an edition chosen by UseEdition does not carry
    // into the next test.
    SelectEdition(EDITION_2012_1_5);
    TempDirTest::TearDown();
}

void ChecksTest::Build() {
    // Taken before anything is placed in MainPool, so TakeDown can check that every object built
    // here was given back.
    mainPoolMark = MainPool->Used();
    char path[DATA_PATH_SIZE];
    char properties[DATA_PATH_SIZE];
    recordPool = new POOL(RECORD_POOL_SIZE);
    // The record alone lives in its own pool; the reader, store and runner come from MainPool.
    record = new (recordPool) PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT(
        MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_SCHEMA], path), 0,
        MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_PROPERTIES], properties));
    reader = new (MainPool) AS_TEXT_READER(record, MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_CODE_TEXT], path), 0);
    record->asTextReader = reader;
    ASSERT_EQ(OpenFieldFlags(MainPool), 0);
    store = new (MainPool) KAV_MESSAGE_PROCESSOR(65535);
    ASSERT_TRUE(store->IsReady());
    runner = new (MainPool) KAV_WARNING_CHECKS_RUNNER(record, store);
    ASSERT_TRUE(runner->IsReady());
    ResetRecord();
}

// Runner and store are deleted before the record they were built on, and the pointers are nulled
// before the check that MainPool is back at its mark.
void ChecksTest::TakeDown() {
    delete runner;
    delete store;
    CloseFieldFlags();
    delete reader;
    delete record;
    delete recordPool;
    runner = nullptr;
    store = nullptr;
    reader = nullptr;
    record = nullptr;
    recordPool = nullptr;
    EXPECT_EQ(MainPool->Used(), mainPoolMark) << "everything a run makes goes back to its pool";
}

// The whole fixture is rebuilt, so the record comes back blank and a case must be loaded again
// after switching.
void ChecksTest::UseEdition(const EDITION_PROFILE& profile) {
    TakeDown();
    SelectEdition(profile);
    Build();
}

// Blanks the whole record from its root, clears its modified mark, every field flag and every
// stored message, so each case starts empty.
void ChecksTest::ResetRecord() {
    record->notificationOff = 1;
    SCHEMA_FIELD* root = record->GetRootField();
    root->SetBlank();
    root->SetModified(0);
    ClearFieldFlags();
    store->Clear();
}

// A path not in the schema gives a nonfatal failure naming it and answers null; the setters below
// then do nothing.
SCHEMA_FIELD* ChecksTest::F(const char* path) {
    SCHEMA_FIELD* field = record->FindField(path);
    EXPECT_NE(field, nullptr) << path;
    return field;
}

void ChecksTest::Set(const char* path, const char* text) {
    SCHEMA_FIELD* field = F(path);
    if (field != nullptr) {
        EXPECT_EQ(field->SetText(text), 0) << path << " = " << text;
    }
}

void ChecksTest::SetNotApplicable(const char* path) {
    SCHEMA_FIELD* field = F(path);
    if (field != nullptr) {
        EXPECT_EQ(field->SetInappropriate(), 0) << path;
    }
}

void ChecksTest::SetNotKnown(const char* path) {
    SCHEMA_FIELD* field = F(path);
    if (field != nullptr) {
        EXPECT_EQ(field->SetUnknown(), 0) << path;
    }
}

// Leaves the value as it is and only sets FIELD_FLAG_FAILED to "T".
void ChecksTest::SetFailed(const char* path) {
    SCHEMA_FIELD* field = F(path);
    if (field != nullptr) SetFieldFlag(field, FIELD_FLAG_FAILED, "T");
}

// Unlike Apply, "<NR>" and "<failed>" are not recognised here and go to Set as text.
void ChecksTest::AddItem(const char* list, std::initializer_list<std::pair<const char*, const char*>> members) {
    auto* field = static_cast<SCHEMA_BASE_LIST_FIELD*>(F(list));
    if (field == nullptr) return;
    ASSERT_GE(field->AppendItem(), 0) << list;
    for (const auto& [member, text] : members) {
        const std::string value = text;
        if (value == "<NA>") SetNotApplicable(member);
        else if (value == "<NK>") SetNotKnown(member);
        else if (!value.empty()) Set(member, text);
    }
    ASSERT_GE(field->Commit(), 0) << list;
}

// Just the rule numbers, in the order the messages were stored.
std::vector<int32_t> ChecksTest::Rules() {
    std::vector<int32_t> rules;
    for (const STORED_MESSAGE& message : Messages()) rules.push_back(message.rule);
    return rules;
}

// The whole record check, not only the built-in rules that RunBuiltInRules calls.
std::vector<STORED_MESSAGE> ChecksTest::Check() {
    runner->CheckRecord();
    return Messages();
}
