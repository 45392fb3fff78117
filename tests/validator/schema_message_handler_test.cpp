// The load-message handler: a load message "name;text" becomes a level-1 message with the rule id,
// alternative text and tag of the rule-id index; "Time out of range" takes the next rule id and keeps its
// text; every other text is dropped, whatever it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool.h"
#include "foundation/text/text.h"
#include "schema/record_test_support.h"
#include "stores/message_processor.h"
#include "support/temp_dir.h"
#include "validator/lifetime.h"
#include "validator/schema_message_handler.h"
#include "validator_test_support.h"

namespace {

// A data directory of the test's own, holding only the rule-id index.
class SchemaMessageHandlerTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        SetTempDirectory(Dir().c_str());
        memcpy(savedDataDirectory, DataDirectory, sizeof savedDataDirectory);
        CopyBounded(DataDirectory, (Dir() + "/").c_str(), DIRECTORY_SIZE - 1);
        WriteKeyValueIndex(File("RULEID.IDX"), false,
                           {{"X", "10:Alternative text"},
                            {"X:Field", "T"},
                            {"Y", "700:Y alternative"},
                            {"W", "42"},
                            {"Member", "55"},
                            {"Member:Field", "List[].Member"}});
        store = new (&pool) KAV_MESSAGE_PROCESSOR(65535);
        handler = new (&pool) KAV_SCHEMA_MESSAGE_HANDLER(store);
    }
    void TearDown() override {
        delete handler;
        delete store;
        memcpy(DataDirectory, savedDataDirectory, sizeof savedDataDirectory);
        SetTempDirectory(nullptr);
        TempDirTest::TearDown();
    }

    char savedDataDirectory[DIRECTORY_SIZE];
    POOL pool{1 << 16};
    KAV_MESSAGE_PROCESSOR* store = nullptr;
    KAV_SCHEMA_MESSAGE_HANDLER* handler = nullptr;
};

TEST_F(SchemaMessageHandlerTest, LoadMessagesTakeRuleTextAndTagFromTheIndex) {
    struct CASE {
        const char* written;
        STORED_MESSAGE stored;
    } const cases[] = {
        {"X;Invalid Value", {1, 10, "T", "Alternative text"}},
        {"X;Data truncated", {1, 10, "T", "Alternative text"}},
        {"Y;Time out of range", {1, 701, "Y", "Time out of range"}},
        {"Z;Time out of range", {1, 1, "Z", "Time out of range"}},
        {"Z;Data truncated", {1, 0, "Z", "Data truncated"}},
        {"W;Invalid Value", {1, 42, "W", "Invalid Value"}},
        {"Member;Unable to set to Unknown", {1, 55, "List[].Member", "Unable to set to Unknown"}},
        {"W;a;b: c", {1, 42, "W", "a;b: c"}},
        {";Unknown tag name ()", {1, 0, "", "Unknown tag name ()"}},
        // The handler's closing line end is not kept; one inside the text is.
        {"Z;b) - ignored\n", {1, 0, "Z", "b) - ignored"}},
        {"Z;b) - ignored\r\n\r\n", {1, 0, "Z", "b) - ignored"}},
        {"Z;a\nb\n", {1, 0, "Z", "a\nb"}},
    };
    for (const CASE& c : cases) {
        store->Clear();
        // As the populater writes: one message, an empty indent text and then the formatted load message.
        MessageLoad(handler, KIND_ERROR, "%s", c.written);
        EXPECT_EQ(ReadMessages(store), std::vector<STORED_MESSAGE>{c.stored}) << c.written;
    }
}

// The reader's own notes quote names and values from the file, which may hold ";": only the kind of write
// makes a load message.
TEST_F(SchemaMessageHandlerTest, TextsAreDroppedWhateverTheyHold) {
    for (const char* text : {"", "Error adding item to list Races\n", "Error (line 3): Error starting field x\n",
                             "Warning (line 3): Unknown attribute/value (a=x;y) - ignored\n", "X;Invalid Value"}) {
        MessageError(handler, "%s", text);
        MessageWarning(handler, "%s", text);
    }
    EXPECT_EQ(store->Total(), 0u);
}

// Names from a file have no length limit: the tag is cut, and a name that no index entry can hold is not
// looked up (its cut form must not stand for another key).
TEST_F(SchemaMessageHandlerTest, OverLongNamesAreCutAndNotLookedUp) {
    const std::string name = "X" + std::string(400, 'n');
    MessageLoad(handler, KIND_ERROR, "%s;Unknown tag name (%s)", name.c_str(), name.c_str());
    const std::vector<STORED_MESSAGE> stored = ReadMessages(store);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].rule, 0);
    EXPECT_EQ(stored[0].tag, name.substr(0, MESSAGE_TAG_LIMIT));
    EXPECT_EQ(stored[0].text.substr(0, 19), "Unknown tag name (X");
}

TEST_F(SchemaMessageHandlerTest, AMissingRuleIndexIsFatal) {
    std::remove(File("RULEID.IDX").c_str());
    EXPECT_EXIT(new (&pool) KAV_SCHEMA_MESSAGE_HANDLER(store), testing::ExitedWithCode(1), "FATAL ERROR: Can not access");
}

}  // namespace
