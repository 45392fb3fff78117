// CSV reading and writing: the reader's look-ahead, quoting and trailing-comma rules, the writer's quoting
// and row ends, and the round trip between them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/csv/csv.h"
#include "support/temp_dir.h"

namespace {

using ROWS = std::vector<std::vector<std::string>>;

class CsvTest : public TempDirTest {
protected:
    // Every row of a file with the given content, read with fields of at most size - 1 characters.
    ROWS ReadRows(const std::string& content, uint16_t size = 64) {
        WriteFileBytes("in.csv", content);
        auto* reader = new (&pool) CSV_READER("in.csv");
        ROWS rows;
        char field[256];
        while (reader->NextLine() == 0) {
            rows.emplace_back();
            while (reader->NextField(field, size) == 0) rows.back().push_back(field);
        }
        EXPECT_EQ(reader->NextLine(), -1);
        delete reader;
        return rows;
    }

    POOL pool{8192};
};

TEST_F(CsvTest, ReaderRules) {
    struct CASE {
        const char* content;
        ROWS rows;
    } cases[] = {
        {"", {}},
        {"a,b,c\nd", {{"a", "b", "c"}, {"d"}}},                       // a last line without LF is read in full
        {"a\n\nb\n", {{"a"}, {}, {"b"}}},                              // an empty line is a row without fields
        {"a,b,\n,\na,,b\n", {{"a", "b", ""}, {"", ""}, {"a", "", "b"}}},  // trailing and lone commas
        {"\"x,y\",\"\"\"q\"\"\"\n", {{"x,y", "\"q\""}}},               // quoted commas, doubled quotes
        {" \"a\",b\n", {{" \"a\"", "b"}}},                             // a blank first: a plain field
        {"\"a\"b\",c\n", {{"a\"b", "c"}}},                             // a lone inner quote is data
        {"\"open,x\ny\n", {{"open,x"}, {"y"}}},                        // quotes never span lines
        {"a,b\r\nc\rd\r\n\x1a", {{"a", "b"}, {"cd"}}},                 // CR and Ctrl-Z never reach the reader
        {"a,", {{"a", ""}}},
    };
    for (const CASE& c : cases) EXPECT_EQ(ReadRows(c.content), c.rows) << c.content;
}

TEST_F(CsvTest, LongFieldIsCutAndTheNextFieldFollows) {
    EXPECT_EQ(ReadRows("abcdef,\"ghijkl\",x\n", 4), (ROWS{{"abc", "ghi", "x"}}));
    EXPECT_EQ(ReadRows("abc,d\n", 1), (ROWS{{"", ""}}));
}

TEST_F(CsvTest, FieldBeforeTheFirstLineAndRewind) {
    WriteFileBytes("in.csv", "a,b\n");
    auto* reader = new (&pool) CSV_READER("in.csv");
    char field[8] = "keep";
    EXPECT_EQ(reader->NextField(field, sizeof field), -1);
    EXPECT_STREQ(field, "keep");
    EXPECT_EQ(reader->NextLine(), 0);
    EXPECT_EQ(reader->NextField(field, 0), 0);  // size 0: nothing written, the field still taken
    EXPECT_STREQ(field, "keep");
    EXPECT_EQ(reader->NextField(field, sizeof field), 0);
    EXPECT_STREQ(field, "b");
    reader->Rewind();
    EXPECT_EQ(reader->NextLine(), 0);
    EXPECT_EQ(reader->NextField(field, sizeof field), 0);
    EXPECT_STREQ(field, "a");
    delete reader;
}

TEST_F(CsvTest, WriterQuotingNumbersAndRowEnds) {
    auto* writer = new (&pool) CSV_WRITER("out.csv", 0);
    writer->WriteNumber(-42, 0);
    writer->WriteNumber(0, 1);
    writer->WriteNumber(0, 0);
    writer->WriteText(nullptr, 0);
    writer->WriteText("plain", 1);
    writer->WriteText("a,b", 0);
    writer->WriteText("say \"hi\"", 0);
    writer->EndRow();
    writer->WriteText("line\nend", 0);
    writer->WriteText("cr\rhere", 0);
    writer->WriteNumber(2147483647, 1);
    writer->EndRow();
    delete writer;
    EXPECT_EQ(ReadFileBytes("out.csv"),
              "-42,,0,,\"plain\",\"a,b\",\"say \"\"hi\"\"\"\r\n\"line\r\nend\",\"cr\rhere\",2147483647\r\n");
}

TEST_F(CsvTest, AppendKeepsTheRowsAndAMissingFileIsCreated) {
    for (int16_t append : {1, 1}) {
        auto* writer = new (&pool) CSV_WRITER("log.csv", append);
        writer->WriteText("row", 0);
        writer->EndRow();
        delete writer;
    }
    EXPECT_EQ(ReadFileBytes("log.csv"), "row\r\nrow\r\n");
    auto* writer = new (&pool) CSV_WRITER("log.csv", 0);
    writer->WriteText("new", 0);
    delete writer;  // no EndRow: no line end
    EXPECT_EQ(ReadFileBytes("log.csv"), "new");
}

// A row of one empty field is an empty line, which reads back as a row without fields; so it is not here.
TEST_F(CsvTest, WrittenRowsReadBackAsTheSameFields) {
    const ROWS rows = {
        {"1", "", "plain text", "a,b", "\"quoted\"", "x\"\"y", " lead", "\"", ","}, {"", ""}, {"-7", "end,"}};
    auto* writer = new (&pool) CSV_WRITER("trip.csv", 0);
    for (const auto& row : rows) {
        for (const std::string& field : row) writer->WriteText(field.c_str(), 0);
        writer->EndRow();
    }
    delete writer;
    auto* reader = new (&pool) CSV_READER("trip.csv");
    ROWS read;
    char field[64];
    while (reader->NextLine() == 0) {
        read.emplace_back();
        while (reader->NextField(field, sizeof field) == 0) read.back().push_back(field);
    }
    delete reader;
    EXPECT_EQ(read, rows);
}

TEST_F(CsvTest, UnopenableFilesAreFatal) {
    EXPECT_EXIT(new (&pool) CSV_READER("missing.csv"), testing::ExitedWithCode(1), "FATAL ERROR: Can not access");
    EXPECT_EXIT(new (&pool) CSV_WRITER("no/such/dir/out.csv", 0), testing::ExitedWithCode(1),
                "FATAL ERROR: Can not create");
}

}  // namespace
