// Message handlers: counting, indentation, the file writers and the trace log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "foundation/messages/message_handler.h"
#include "support/temp_dir.h"

namespace {

// Keeps what is written, so the tests see exactly what a handler emits.
class CAPTURE_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    void WriteText(const char* text) override { written += text; }
    void EndMessage() override { written += "|"; }
    std::string written;
};

class MessageHandlerTest : public testing::Test {
protected:
    POOL pool{4096};
    CAPTURE_HANDLER* handler = new (&pool) CAPTURE_HANDLER;
    void TearDown() override { delete handler; }
};

TEST_F(MessageHandlerTest, IndentIsFourSpacesALevelUpToSixtyFour) {
    struct INDENT_CASE {
        uint16_t level;
        size_t spaces;
    };
    for (const INDENT_CASE& c : {INDENT_CASE{0, 0}, {3, 12}, {64, 256}, {1000, 256}, {65535, 256}}) {
        SCOPED_TRACE(c.level);
        handler->written.clear();
        handler->SetIndent(c.level);
        EXPECT_EQ(handler->GetIndent(), c.level);
        MessageInfo(handler, "x%d\n", 1);
        EXPECT_EQ(handler->written, std::string(c.spaces, ' ') + "x1\n|");
    }
}

TEST_F(MessageHandlerTest, PiecesMakeOneMessageCountedOnce) {
    handler->SetIndent(1);
    handler->BeginMessage(KIND_ERROR);
    MessageText(handler, "a");
    MessageText(handler, "%s", "b");
    MessageText(handler, "%d\n", 3);
    handler->EndMessage();
    EXPECT_EQ(handler->written, "    ab3\n|");
    EXPECT_EQ(handler->Errors(), 1);
    EXPECT_EQ(handler->Warnings(), 0);
    EXPECT_EQ(handler->Messages(), 1);
}

TEST_F(MessageHandlerTest, CountersByKindAndReset) {
    MessageWarning(handler, "w\n");
    EXPECT_EQ(handler->Warnings(), 1);
    EXPECT_EQ(handler->Messages(), 1);
    MessageInfo(handler, "i\n");
    EXPECT_EQ(handler->Errors(), 0);
    EXPECT_EQ(handler->Warnings(), 1);
    EXPECT_EQ(handler->Messages(), 2);
    MessageError(handler, "e\n");
    EXPECT_EQ(handler->Errors(), 1);
    handler->SetIndent(5);
    handler->Reset();
    EXPECT_EQ(handler->Errors() + handler->Warnings() + handler->Messages(), 0);
    EXPECT_EQ(handler->GetIndent(), 0);
}

TEST_F(MessageHandlerTest, FormattingIsBoundedAndANullHandlerIsIgnored) {
    MessageInfo(handler, "%s", std::string(3000, 'y').c_str());
    EXPECT_EQ(handler->written, std::string(MESSAGE_FORMAT_SIZE - 1, 'y') + "|");
    MessageInfo(nullptr, "nothing %d\n", 1);
    MessageText(nullptr, "nothing\n");
}

// A load message is one message of its kind, which a handler without a load-message write of its own
// writes as any text.
TEST_F(MessageHandlerTest, ALoadMessageIsAMessageOfItsKindWrittenAsText) {
    handler->SetIndent(1);
    MessageLoad(handler, KIND_WARNING, "%s;%s\n", "Field", std::string(3000, 'y').c_str());
    EXPECT_EQ(handler->written, "    Field;" + std::string(MESSAGE_FORMAT_SIZE - 7, 'y') + "|");
    EXPECT_EQ(handler->Warnings(), 1);
    EXPECT_EQ(handler->Messages(), 1);
    MessageLoad(nullptr, KIND_ERROR, "nothing;%d\n", 1);
}

class MessageHandlerFileTest : public TempDirTest {
protected:
    POOL pool{4096};
};

TEST_F(MessageHandlerFileTest, FileHandlerTruncatesAndWritesCrLf) {
    WriteFileBytes(File("out.txt"), "old content");
    const int32_t before = pool.Used();
    MESSAGE_HANDLER* handler = new (&pool) FILE_BASED_MESSAGE_HANDLER("out.txt");
    EXPECT_EQ(ReadFileBytes(File("out.txt")), "");
    handler->SetIndent(2);
    MessageError(handler, "line %d\n", 1);
    MessageText(handler, "tail\n");
    delete handler;
    EXPECT_EQ(pool.Used(), before);
    EXPECT_EQ(ReadFileBytes(File("out.txt")), "        line 1\r\ntail\r\n");
}

TEST_F(MessageHandlerFileTest, FileThatCannotBeCreatedIsFatal) {
    EXPECT_EXIT(new (&pool) FILE_BASED_MESSAGE_HANDLER("no/dir/out.txt"), testing::ExitedWithCode(1),
                "^FATAL ERROR: Can not create \"no/dir/out.txt\"\n$");
}

TEST_F(MessageHandlerFileTest, DebugTraceLogIsCreatedEmptyAndWrittenThroughPerMessage) {
    WriteFileBytes(File("ruza204.LOG"), "from the last run\r\n");
    CreateDebugTraceHandler(&pool, "ruza204.LOG");
    ASSERT_NE(TraceMessageHandler, nullptr);
    EXPECT_EQ(ReadFileBytes(File("ruza204.LOG")), "");
    MessageInfo(TraceMessageHandler, "LastNonblankRow\n");
    EXPECT_EQ(ReadFileBytes(File("ruza204.LOG")), "LastNonblankRow\r\n");  // on disk before the handler goes
    MessageInfo(TraceMessageHandler, "add prop\n");
    DeleteTraceHandler();
    EXPECT_EQ(TraceMessageHandler, nullptr);
    EXPECT_EQ(ReadFileBytes(File("ruza204.LOG")), "LastNonblankRow\r\nadd prop\r\n");
    EXPECT_EQ(pool.Used(), 0);
}

// The debug log lies in a current directory that others may share: it is made or emptied only as a plain
// file at its name. Anything else there ends the process as a log that cannot be created, and is never
// opened, followed or emptied: a link to a file of the host's (or to none, which is not made), a second
// link to it, a pipe with a reader (which gets nothing), a device, a directory.
TEST_F(MessageHandlerFileTest, ADebugLogNameThatIsNoPlainFileIsFatal) {
    const char* log = "ruza204.LOG";
    const struct {
        const char* what;
        std::function<bool()> plant;  // false: this kind cannot be made here
    } cases[] = {
        {"a symbolic link", [&] { return symlink("victim", log) == 0; }},
        {"a symbolic link to nothing", [&] { return symlink("missing", log) == 0; }},
        {"a second link", [&] { return link("victim", log) == 0; }},
        {"a pipe with a reader", [&] { return mkfifo(log, 0600) == 0; }},
        {"a device", [&] { return mknod(log, S_IFCHR | 0600, makedev(1, 3)) == 0; }},
        {"a directory", [&] { return mkdir(log, 0700) == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("victim", "the host's\n");
        if (!c.plant()) {
            EXPECT_EQ(std::string(c.what), "a device") << "only a device needs a privilege to be made";
            continue;
        }
        struct stat planted {};
        ASSERT_EQ(lstat(log, &planted), 0);
        const int reader = S_ISFIFO(planted.st_mode) ? open(log, O_RDONLY | O_NONBLOCK) : -1;
        EXPECT_EXIT(CreateDebugTraceHandler(&pool, log), testing::ExitedWithCode(1),
                    "^FATAL ERROR: Can not create \"ruza204\\.LOG\"\n$");
        EXPECT_EQ(ReadFileBytes("victim"), "the host's\n");
        EXPECT_FALSE(FileExists("missing"));
        if (reader >= 0) {
            char byte;
            EXPECT_LE(read(reader, &byte, 1), 0) << "nothing was written into the pipe";
            close(reader);
        }
        std::filesystem::remove_all(log);
    }
}

TEST_F(MessageHandlerFileTest, NoTraceHandlerDiscardsAndCreatesNothing) {
    CreateNoTraceHandler(&pool);
    ASSERT_NE(TraceMessageHandler, nullptr);
    TraceMessageHandler->SetIndent(3);
    MessageInfo(TraceMessageHandler, "LastNonblankRow\n");
    EXPECT_EQ(TraceMessageHandler->Messages(), 1);
    // Choosing again replaces the handler instead of leaking it.
    CreateNoTraceHandler(&pool);
    DeleteTraceHandler();
    DeleteTraceHandler();
    EXPECT_EQ(pool.Used(), 0);
    EXPECT_TRUE(std::filesystem::is_empty(Dir()));
}

}  // namespace
