// The run and export fixture.
#include "run_fixture.h"

#include <algorithm>

#include "foundation/memory/pool_sizes.h"
#include "include/ravok.h"
#include "validator/lifetime.h"
#include "validator/validator.h"

// Prints a message as {level, rule, "tag", "text"}, so that a failed EXPECT_EQ on message vectors
// shows every field of each message.
std::ostream& operator<<(std::ostream& out, const HOST_MESSAGE& message) {
    return out << "{" << message.level << ", " << message.rule << ", \"" << message.tag << "\", \"" << message.text
               << "\"}";
}

// The pool is made first because the record is placed into it with placement new.
HOST_RECORD::HOST_RECORD() : pool(new POOL(RECORD_POOL_SIZE)) {
    // No property index: the host's record needs none to hold values.
    record = new (pool) PAX2_DEFINED_MEM_DM_SCHEMA(RAVOK_DATA_DIR "/VUDE.PAX", 0, "");
}

// The record goes first, while the pool it was placed in still exists.
HOST_RECORD::~HOST_RECORD() {
    delete record;
    delete pool;
}

MEM_DM_SCHEMA* HOST_RECORD::Fill(const SAMPLE_RECORD& sample) {
    // One record object serves every Fill, so blanking the root first keeps values of an earlier
    // sample from staying in it.
    record->GetRootField()->SetBlank();
    std::string failed;
    // EXPECT and not ASSERT: a refused value fails the test, but the record is still returned. The
    // failed string carries the refusal into the failure text.
    EXPECT_TRUE(FillRecord(record, sample, &failed)) << failed;
    return record;
}

// The sample is taken by value, so the caller's copy is left unchanged.
SAMPLE_RECORD WithItems(SAMPLE_RECORD sample, const std::string& list, const std::string& member,
                        const std::string& value, int count) {
    auto& items = sample.items;
    // Removes every item of the given list, whatever members it holds. Items of other lists keep
    // their order.
    items.erase(std::remove_if(items.begin(), items.end(), [&](const SAMPLE_ITEM& item) { return item.list == list; }),
                items.end());
    // Each new item holds one member path. For example, list "Races" and member "Race" give
    // "Races[].Race". A count of 0 leaves the list empty.
    for (int i = 0; i < count; ++i) items.push_back({list, {{list + "[]." + member, value}}});
    return sample;
}

void RunTest::SetUp() {
    TempDirTest::SetUp();
    // The edition is reset before initialisation, so an edition chosen by an earlier test with
    // UseEdition does not carry over.
    SelectEdition(EDITION_2012_1_5);
    // Attaching must come before InitializeRavok and before the host record is made, since the
    // record's files go through the library's file layer.
    DllEntryPoint(nullptr, 1, nullptr);
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, Dir().c_str()), 0);
    // The mark is taken after initialisation, so TearDown compares only what runs take from the
    // main pool.
    mainPoolMark = MainPool->Used();
    host = std::make_unique<HOST_RECORD>();
}

void RunTest::TearDown() {
    // The current run is ended before the pool check; otherwise its allocations would still count
    // as used.
    EndCurrentRun();
    EXPECT_EQ(MainPool->Used(), mainPoolMark) << "a run gives everything back to the main pool";
    // The host record is released while the library is still attached, before the detach call
    // below.
    host.reset();
    DllEntryPoint(nullptr, 0, nullptr);
    SelectEdition(EDITION_2012_1_5);
    TempDirTest::TearDown();
}

void RunTest::Start(int16_t maxLevel) {
    ASSERT_EQ(StartMdmVudeValidating(maxLevel), 0);
}

void RunTest::Validate(const SAMPLE_RECORD& sample) {
    ASSERT_EQ(ValidateMdmVudeRecord(host->Fill(sample)), 0);
}

std::vector<HOST_MESSAGE> RunTest::Messages() {
    std::vector<HOST_MESSAGE> messages;
    // Entries are numbered from 1 to the total that NumVudeMessages(0) returns.
    const int32_t total = NumVudeMessages(0);
    for (int32_t i = 1; i <= total; ++i) {
        // The -1 levels and empty strings stay in place when a read fails, so the failed entry
        // shows up in comparisons.
        int32_t level = -1, rule = -1;
        char text[512] = "";
        char tag[256] = "";
        // A failed read only marks the test as failed with the entry's index; the entry is still
        // pushed with its defaults.
        EXPECT_EQ(GetVudeMessageEntry(i, &level, 0, &rule, text, sizeof text), 0) << i;
        EXPECT_EQ(GetVudeMessageEntryTagName(i, tag, sizeof tag), 0) << i;
        messages.push_back({level, rule, tag, text});
    }
    return messages;
}

std::vector<HOST_MESSAGE> RunTest::MessagesWithText(const std::string& text) {
    std::vector<HOST_MESSAGE> found;
    for (const HOST_MESSAGE& message : Messages())
        if (message.text == text) found.push_back(message);
    return found;
}

std::string RunTest::FieldValue(const char* path) {
    char value[512] = "";
    return GetVudeFieldValue(path, value, sizeof value) == 0 ? value : "<none>";
}
