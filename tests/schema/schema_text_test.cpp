// The text form of schema files: exact bytes, dumps that compile back to the same bytes, errors by line.
#include <string>

#include "schema_test_support.h"

namespace {

std::string Dump(const std::string& bytes) {
    std::string text, error;
    EXPECT_TRUE(DumpPaxFile(bytes, &text, &error)) << error;
    return text;
}

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char byte : bytes) {
        hex.push_back(digits[byte >> 4]);
        hex.push_back(digits[byte & 15]);
    }
    return hex;
}

// Every record code and every raw feature of the form.
const char EVERYTHING[] = R"(# a comment line
magic "PAX2"
tables 8
[0]
table "Patient Record"   # a quoted name
    string Plain length=10
    string Text length=11 kind=text biu
    string Alpha length=12 kind=alpha
    string AlphaNum length=13 kind=alphanum
    string AlphaDash length=14 kind=alphadash
    string Id length=15 kind=id
    string Digits length=16 kind=numeric flags=0x81
    masked Phone mask="(999) \"999\"-9999\x01" option biu
    filename Picture length=64 must-exist overwrite-warning
    dirname Folder length=65 overwrite-warning
    byte Score min=1 max=200
    short Delta min=-5 max=0 flags=0x7d
    long Age max=120 biu end=3
    float Weight decimals=2 min=-1.5 max=1e300
    fixed Height decimals=3 min=raw:7ff8000000000001
    bool Alive
    date Born biu
    time Arrived
    datetime Left
    memo Notes size=4000 line-length=80 lines=50 biu
    blob Photo size=-1
    array Slots dimension=4 keep-positions flags=0x80
        long Slot
    listarray Rows dimension=3
        short Row
        short Extra
    list Injuries max=20
        aggregate Injury
            string Code length=8 kind=numeric
            link Source
                bool Known
    list Free max=0
        date Day
    list Unlimited count=2
        date Day
    record 7
data 0001020304
data ff
[1] like=0
[2] offset=5
[3]
union Either
    member 0
    member 4 end=9
[4]
record 30
[5]
[6]
table Empty
[7] offset=4000000000
)";

// The header is 12 bytes and each directory entry 4, so table 0 starts at 12 + 2 * 4 = 20; its 2 +
// 2 + 1 + 1 + 2 = 8 bytes put table 1 at 28. Numbers are little-endian, so min=-2 is written as
// feffffff.
TEST(SchemaTextTest, SmallTableHasTheDocumentedBytes) {
    const std::string bytes = CompileOrFail("[0]\nbool B biu\n[1]\nlong N min=-2 max=7\n");
    EXPECT_EQ(Hex(bytes),
              "50415832" "02000000" "0c000000"  // magic, two tables, directory at 12
              "14000000" "1c000000"             // tables at 20 and 28
              "1e00" "0100" "42" "80" "0000"    // bool "B", biu, end
              "1600" "0100" "4e" "03" "feffffff" "07000000" "0000");  // long "N", both bounds
}

// The file is compiled, dumped and compiled again, and the bytes must match. The second dump must
// also match the first, so one pass reaches a fixed point for every record kind and raw feature in
// EVERYTHING.
TEST(SchemaTextTest, DumpOfACompiledFileCompilesToTheSameBytes) {
    const std::string bytes = CompileOrFail(EVERYTHING);
    const std::string text = Dump(bytes);
    EXPECT_EQ(CompileOrFail(text), bytes) << text;
    EXPECT_EQ(Dump(CompileOrFail(text)), text);
}

// The input is already in the dump's own spelling, so the dump must give it back character for
// character. "bool biu" is a name that is also an attribute word, and "bool \"\"" has an empty
// name.
TEST(SchemaTextTest, DumpSpellsRecordsAsWritten) {
    const std::string text = "[0]\n"
                             "table T\n"
                             "    string Name length=10 kind=alpha biu\n"
                             "    byte B min=3 max=9 flags=0x01\n"
                             "    bool biu\n"  // a name that is also a word
                             "    bool \"\" biu\n"
                             "    list L max=5\n"
                             "        masked M mask=\"99-99\" option\n"
                             "    union U\n"
                             "        member 2\n"
                             "\n"
                             "[1] like=0\n";
    EXPECT_EQ(Dump(CompileOrFail(text)), text);
}

TEST(SchemaTextTest, UnreadableRecordsAreKeptAsRawData) {
    // A table cut inside a record, and a record code the format does not know, inside a list.
    std::string bytes = CompileOrFail("[0]\ntable T\n    bool A\n    list L\n        record 99\n    long B\n");
    // Dropping the last 3 bytes ends the table inside the record of long B, so the dumper must
    // stop parsing there and keep the rest as raw data.
    const std::string cut = bytes.substr(0, bytes.size() - 3);
    const std::string text = Dump(cut);
    // The unknown code 99 inside the list must still appear as a record line rather than being
    // skipped.
    EXPECT_NE(text.find("record 99"), std::string::npos) << text;
    EXPECT_NE(text.find("count=3"), std::string::npos) << text;
    // Compiling the dump of the cut file must give exactly the cut bytes, so nothing is dropped or
    // completed.
    EXPECT_EQ(CompileOrFail(text), cut);
    // The whole file, with the unknown code but no cut, round-trips as well.
    EXPECT_EQ(CompileOrFail(Dump(bytes)), bytes);
}

TEST(SchemaTextTest, DumpRefusesAFileWithoutCompleteHeaderOrDirectory) {
    std::string text, error;
    // Five bytes cannot hold the 12-byte header.
    EXPECT_FALSE(DumpPaxFile("PAX2\x01", &text, &error));
    EXPECT_EQ(error, "the file ends inside its header");
    // The explicit length keeps the embedded zero bytes. The header announces 2 tables with the
    // directory at 12, which needs 8 bytes up to offset 20, but the string ends at 16.
    EXPECT_FALSE(DumpPaxFile(std::string("PAX2\x02\x00\x00\x00\x0c\x00\x00\x00\x10\x00\x00\x00", 16), &text, &error));
    EXPECT_EQ(error, "the file ends inside its table directory");
    // Any four magic bytes are accepted, including a zero byte, which the dump escapes as \x00.
    // With a table count of 0, the magic line is the whole dump.
    EXPECT_TRUE(DumpPaxFile(std::string("XY\0Z\x00\x00\x00\x00\x0c\x00\x00\x00", 12), &text, &error));
    EXPECT_EQ(text, "magic \"XY\\x00Z\"\n");
}

// One bad text and the exact message for its first error, with the line counted from 1.
struct ERROR_CASE {
    const char* text;
    const char* error;
};

// The indentation cases show the rules: a child under a leaf is refused at any depth, a dedent
// must land on an open record's column, and siblings must share one column.
const ERROR_CASE ERROR_CASES[] = {
    {"bool B\n", "line 1: records follow a table section such as [0]; before it only magic and tables may stand"},
    {"[0]\ntable T\n    bool A\n      bool B\n", "line 4: a bool line has no children"},
    {"[0]\n  table T\n    bool A\nbool B\n", "line 4: the indentation matches no open record"},
    {"[0]\ntable T\n    bool A\n        bool B\n", "line 4: a bool line has no children"},
    {"[0]\ntable T\n    bool A\n     bool B\n", "line 4: a bool line has no children"},
    {"[0]\naggregate A\n    bool X\n   bool Y\n", "line 4: the indentation differs from the record's other children"},
    {"[0]\n\tbool B\n", "line 2: indent with spaces, not tabs"},
    {"[0]\nwidget W\n", "line 2: unknown record kind 'widget'"},
    {"[0]\nstring S\n", "line 2: a string record needs length="},
    {"[0]\nstring S length=70000\n", "line 2: length needs a whole number from 0 to 65535"},
    {"[0]\nstring S length=3 kind=greek\n",
     "line 2: unknown string kind 'greek' (plain, text, alpha, alphanum, alphadash, id or numeric)"},
    {"[0]\nbyte B min=256\n", "line 2: min needs a whole number from 0 to 255"},
    {"[0]\nshort S max=40000\n", "line 2: max needs a whole number from -32768 to 32767"},
    {"[0]\nfloat F min=abc\n", "line 2: min needs a number"},
    {"[0]\nbool B colour=red\n", "line 2: 'colour' is not an attribute of a bool record"},
    {"[0]\ntable T biu\n", "line 2: 'biu' is not an attribute of a table record"},
    {"[0]\nbool\n", "line 2: a bool record needs a name"},
    {"[0]\nmember\n", "line 2: a member record needs a number"},
    {"[0]\nmasked M mask=\"abc\n", "line 2: quoted text is not closed"},
    {"[0]\nmasked M mask=\"a\\qb\"\n", "line 2: unknown escape in quoted text (use \\\\, \\\" or \\xHH)"},
    {"[0]\ntable T\n    data 00\n", "line 3: data lines stand at the top of a section, not inside a record"},
    {"[0]\ndata 0\n", "line 2: data needs pairs of hexadecimal digits"},
    {"[0]\nrecord 70000\n", "line 2: record needs one record code from 0 to 65535"},
    {"[0]\n[0]\n", "line 2: table 0 is given twice"},
    {"[x]\n", "line 1: a section is written [N] with a table number from 0 to 1048575"},
    {"[0] offset=5\nbool B\n", "line 2: a section with offset= or like= holds no records"},
    {"[0] like=1\n[1] offset=20\n", "line 1: like= names a table that has records of its own"},
    {"tables 1\n[0]\nbool A\n[1]\nbool B\n", "line 4: table 1 is beyond the table count"},
    {"magic \"PAX\"\n", "line 1: magic needs exactly four bytes, e.g. magic \"PAX2\""},
};

// Each text must fail, and the message is compared in full, so any change of wording breaks the
// test.
TEST(SchemaTextTest, ErrorsNameTheLine) {
    for (const ERROR_CASE& c : ERROR_CASES) {
        std::string bytes, error;
        EXPECT_FALSE(CompilePaxText(c.text, &bytes, &error)) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    std::string bytes, error;
    // A 70000-byte name is read but cannot be stored, since written texts are limited to 65535
    // bytes. The text is built here because it is too long to spell in the table.
    EXPECT_FALSE(CompilePaxText("[0]\nstring " + std::string(70000, 'x') + " length=1\n", &bytes, &error));
    EXPECT_EQ(error, "line 2: a text longer than 65535 bytes cannot be written");
}

}  // namespace
