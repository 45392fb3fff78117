// The message store: the level filter and the counts, reading back by number from 1, the sizes of the
// outputs, and messages whose tag or text hold the characters the line layout uses, read back exactly.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool.h"
#include "stores/message_processor.h"
#include "support/stored_messages.h"
#include "support/temp_dir.h"

namespace {

class MessageProcessorTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        SetTempDirectory(Dir().c_str());
    }
    void TearDown() override {
        delete store;
        SetTempDirectory(nullptr);
        TempDirTest::TearDown();
    }

    KAV_MESSAGE_PROCESSOR* Make(uint16_t maxLevel) {
        store = new (&pool) KAV_MESSAGE_PROCESSOR(maxLevel);
        EXPECT_TRUE(store->IsReady());
        return store;
    }

    // The start of the store's text file (the scratch file whose lines start with a number). The store
    // writes a line back when its window moves on, so a long line is added first.
    std::string TextFileStart() {
        store->AddMessage(1, 0, "Filler", std::string(MESSAGE_TEXT_LIMIT, 'f').c_str());
        for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
            const std::string bytes = ReadFileBytes(entry.path().string());
            if (!bytes.empty() && bytes[0] == '0') return bytes.substr(0, bytes.find("Filler"));
        }
        return "";
    }

    POOL pool{1 << 16};
    KAV_MESSAGE_PROCESSOR* store = nullptr;
};

TEST_F(MessageProcessorTest, KeepsLevelsUpToItsMaximumAndCountsThem) {
    Make(2);
    for (int32_t level : {1, 2, 3, 2, -1}) store->AddMessage(level, 100 + level, "T", "x");
    EXPECT_EQ(store->Total(), 3u);
    EXPECT_EQ(store->CountOf(1), 1u);
    EXPECT_EQ(store->CountOf(2), 2u);
    EXPECT_EQ(store->CountOf(3), 0u);
    EXPECT_EQ(ReadMessages(store),
              (std::vector<STORED_MESSAGE>{{1, 101, "T", "x"}, {2, 102, "T", "x"}, {2, 102, "T", "x"}}));
}

TEST_F(MessageProcessorTest, LevelsOutsideOneToFiveCountOnlyInTheTotal) {
    Make(65535);
    store->AddMessage(0, 1, "T", "zero");
    store->AddMessage(7, 2, "T", "seven");
    store->AddMessage(-1, 3, "T", "negative is always dropped");
    EXPECT_EQ(store->Total(), 2u);
    for (int32_t level = 1; level <= 5; ++level) EXPECT_EQ(store->CountOf(level), 0u) << level;
    EXPECT_EQ(ReadMessages(store), (std::vector<STORED_MESSAGE>{{0, 1, "T", "zero"}, {7, 2, "T", "seven"}}));
}

TEST_F(MessageProcessorTest, ReadsByNumberFromOneAndWritesNothingForOtherNumbers) {
    Make(65535);
    store->AddMessage(1, 10, "A", "first");
    store->AddMessage(2, 20, "B", "second");
    store->AddMessage(3, -5, "C", "third");
    int32_t level = 0, rule = 0;
    char tag[16] = "", text[16] = "";
    ASSERT_EQ(store->GetEntry(3, &level, 0, &rule, tag, sizeof tag, text, sizeof text), 0);
    EXPECT_EQ(level, 3);
    EXPECT_EQ(rule, -5);
    EXPECT_STREQ(tag, "C");
    EXPECT_STREQ(text, "third");
    for (uint32_t missing : {0u, 4u, 0xFFFFFFFFu}) {
        int32_t l = 77, r = 77;
        char t[8] = "keep", x[8] = "keep";
        EXPECT_EQ(store->GetEntry(missing, &l, 0, &r, t, sizeof t, x, sizeof x), -1) << missing;
        EXPECT_EQ(l, 77);
        EXPECT_EQ(r, 77);
        EXPECT_STREQ(t, "keep");
        EXPECT_STREQ(x, "keep");
    }
}

TEST_F(MessageProcessorTest, OutputsAreCutToTheirSizes) {
    Make(65535);
    store->AddMessage(1, 1, "LongTag", "a long text");
    int32_t level = 0, rule = 0;
    char tag[8], text[8];
    memset(tag, 'z', sizeof tag);
    memset(text, 'z', sizeof text);
    ASSERT_EQ(store->GetEntry(1, &level, 0, &rule, tag, 4, text, 6), 0);
    EXPECT_STREQ(tag, "Lon");
    EXPECT_STREQ(text, "a lon");
    EXPECT_EQ(tag[4], 'z');
    EXPECT_EQ(text[6], 'z');
    // A buffer of no size receives nothing.
    char untouched[4] = "abc";
    ASSERT_EQ(store->GetEntry(1, &level, 0, &rule, untouched, 0, text, 1), 0);
    EXPECT_STREQ(untouched, "abc");
    EXPECT_STREQ(text, "");
}

// Element names from a file may hold ":", texts may hold line ends, and the "%" and ESC of the escaped
// form: every message reads back as it was added (a text's trailing blanks are trimmed, as for any line).
TEST_F(MessageProcessorTest, TagsAndTextsWithLineCharactersReadBackExactly) {
    Make(65535);
    const std::vector<STORED_MESSAGE> messages = {
        {1, 1, "T", "a:b:c"},
        {1, 2, "ns:Element", "Unknown tag name (ns:Element)"},
        {1, 3, "T", "line one\nline two\r\nthree"},
        {1, 4, "100%:x", "50% and \x1b escape and \x1a end"},
        {1, 5, "\x1b" "mark", "%41 stays"},
        {2, 6, "", ""},
        {3, 7, "T", "  leading kept, trailing cut   "},
    };
    for (const STORED_MESSAGE& m : messages) store->AddMessage(m.level, m.rule, m.tag.c_str(), m.text.c_str());
    std::vector<STORED_MESSAGE> expected = messages;
    expected.back().text = "  leading kept, trailing cut";
    EXPECT_EQ(ReadMessages(store), expected);
}

// Lines without those characters keep the plain layout "number:level:rule:tag:text" and CR LF on disk.
TEST_F(MessageProcessorTest, PlainMessagesKeepThePlainLineLayout) {
    Make(65535);
    store->AddMessage(2, 707, "Age", "Out of range: 200");
    store->AddMessage(1, -1, "A", "b");
    EXPECT_EQ(TextFileStart(), "0:2:707:Age:Out of range: 200\r\n1:1:4294967295:A:b\r\n2:1:0:");
}

TEST_F(MessageProcessorTest, ClearRestartsTheNumberingAndAddsAfterReadsAppend) {
    Make(65535);
    store->AddMessage(1, 1, "A", "one");
    store->AddMessage(1, 2, "B", "two");
    ASSERT_EQ(store->Clear(), 0);
    EXPECT_EQ(store->Total(), 0u);
    EXPECT_EQ(store->CountOf(1), 0u);
    store->AddMessage(2, 3, "C", "three");
    EXPECT_EQ(ReadMessages(store), (std::vector<STORED_MESSAGE>{{2, 3, "C", "three"}}));
    // A read leaves the position inside the file; the next message still goes after the last line.
    store->AddMessage(3, 4, "D", "four");
    EXPECT_EQ(ReadMessages(store), (std::vector<STORED_MESSAGE>{{2, 3, "C", "three"}, {3, 4, "D", "four"}}));
    // Nothing of the cleared messages is left in the file.
    EXPECT_EQ(TextFileStart(), "0:2:3:C:three\r\n1:3:4:D:four\r\n2:1:0:");
}

TEST_F(MessageProcessorTest, OverLongTagsAndTextsAreCut) {
    Make(65535);
    const std::string tag(400, 't'), text(900, 'x');
    store->AddMessage(1, 1, tag.c_str(), text.c_str());
    store->AddMessage(1, 2, (tag + ":").c_str(), (text + "\n").c_str());
    char tagOut[1024], textOut[1024];
    int32_t level = 0, rule = 0;
    for (uint32_t i = 1; i <= 2; ++i) {
        ASSERT_EQ(store->GetEntry(i, &level, 0, &rule, tagOut, sizeof tagOut, textOut, sizeof textOut), 0);
        EXPECT_EQ(std::string(tagOut), tag.substr(0, MESSAGE_TAG_LIMIT)) << i;
        EXPECT_EQ(std::string(textOut), text.substr(0, MESSAGE_TEXT_LIMIT)) << i;
    }
}

// The store's files are the run's own: one that cannot be written (past a file-size limit, as on a full
// device) fails the store, and it stays failed when a Clear empties the file (which clears the cache's own
// error flag): it keeps and gives nothing more, and the process goes on.
TEST_F(MessageProcessorTest, AFileThatCannotBeWrittenFailsTheStoreForGood) {
    Make(65535);
    const auto fill = [&] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2048, 2048};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string text(400, 'm');
        for (int i = 0; i < 100 && !store->HasFailed(); ++i) store->AddMessage(1, i, "T", text.c_str());
        const bool failed = store->HasFailed();
        const bool cleared = store->Clear() == -1 && store->HasFailed() && store->Total() == 0;
        store->AddMessage(1, 1, "T", "after");
        int32_t level = 0, rule = 0;
        char tag[8], out[8];
        const bool empty =
            store->Total() == 0 && store->GetEntry(1, &level, 0, &rule, tag, sizeof tag, out, sizeof out) == -1;
        std::_Exit(failed && cleared && empty ? 0 : 2);
    };
    EXPECT_EXIT(fill(), testing::ExitedWithCode(0), "");
}

TEST_F(MessageProcessorTest, ADirectoryThatTakesNoFileLeavesTheStoreNotReady) {
    SetTempDirectory((Dir() + "/missing").c_str());
    const int32_t mark = pool.Used();
    store = new (&pool) KAV_MESSAGE_PROCESSOR(65535);
    EXPECT_FALSE(store->IsReady());
    store->AddMessage(1, 1, "T", "lost");
    EXPECT_EQ(store->Total(), 0u);
    int32_t level = 0, rule = 0;
    char tag[8], text[8];
    EXPECT_EQ(store->GetEntry(1, &level, 0, &rule, tag, sizeof tag, text, sizeof text), -1);
    EXPECT_EQ(store->Clear(), -1);
    delete store;
    store = nullptr;
    EXPECT_EQ(pool.Used(), mark);
}

}  // namespace
