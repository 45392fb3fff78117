// The schema compiler run as a program: compile, dump and compile again to the same bytes, a file the loader
// reads, and errors reported with the file and line and a non-zero exit.
#include <gtest/gtest.h>

#include <string>

#include "foundation/memory/pool.h"
#include "schema/schema_file.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Runs the schema compiler with the given argument string and returns its exit code and output.
class VudeSchemaToolTest : public TempDirTest {
protected:
    static PROGRAM_RUN Run(const std::string& arguments) { return RunProgram(VUDE_SCHEMA_TOOL, arguments); }
};

// Table 0 is a union whose members are given by table number, 1 and 2; the loader turns them into
// the tables named Patient and Provider.
const char SOURCE[] = R"(# two tables and a union of them
[0]
union Record
    member 1
    member 2
[1]
table Patient
    string PatientId length=10 kind=alphanum biu
    long Age min=0 max=120 biu
    list Injuries max=50
        aggregate Injury
            string Code length=8 kind=numeric
            date Onset
[2]
table Provider
    string Name length=40 kind=text
)";

// compile prints nothing; dump gives the same text on stdout and into a file, and that text
// compiles to identical bytes.
TEST_F(VudeSchemaToolTest, CompiledFileDumpsAndCompilesToTheSameBytes) {
    WriteFileBytes("source.txt", SOURCE);
    PROGRAM_RUN run = Run("compile source.txt VUDE.PAX");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");

    run = Run("dump VUDE.PAX");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string dumped = run.out;
    ASSERT_EQ(Run("dump VUDE.PAX dumped.txt").exitCode, 0);
    EXPECT_EQ(ReadFileBytes("dumped.txt"), dumped);
    ASSERT_EQ(Run("compile dumped.txt AGAIN.PAX").exitCode, 0);
    EXPECT_EQ(ReadFileBytes("AGAIN.PAX"), ReadFileBytes("VUDE.PAX"));

    POOL pool(1 << 16);
    // Loading table 0 gives the union, hence the static_cast; its members come in the order the
    // source lists them.
    SCHEMA_FIELD_INFO* root = LoadSchemaTable(&pool, File("VUDE.PAX").c_str(), 0);
    ASSERT_NE(root, nullptr);
    auto* record = static_cast<SCHEMA_UNION_INFO*>(root);
    ASSERT_EQ(record->memberCount, 2);
    EXPECT_STREQ(record->members[0]->name, "Patient");
    EXPECT_STREQ(record->members[1]->name, "Provider");
    delete root;
}

TEST_F(VudeSchemaToolTest, TextErrorNamesFileAndLine) {
    // 99999999999 is beyond the 32-bit range named in the message; the failed compile must leave
    // no VUDE.PAX.
    WriteFileBytes("bad.txt", "[0]\ntable T\n    long Age min=0 max=99999999999\n");
    const PROGRAM_RUN run = Run("compile bad.txt VUDE.PAX");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vude_schema: bad.txt: line 3: max needs a whole number from -2147483648 to 2147483647\n");
    EXPECT_FALSE(FileExists(File("VUDE.PAX")));
}

TEST_F(VudeSchemaToolTest, UnreadableFilesAndWrongUsage) {
    // Exit 1 is for files that cannot be read or that end inside the header, as the 4-byte "PAX2"
    // does; exit 2 with the usage text is for wrong arguments.
    PROGRAM_RUN run = Run("compile missing.txt VUDE.PAX");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vude_schema: missing.txt: cannot be read\n");
    WriteFileBytes("short.pax", "PAX2");
    run = Run("dump short.pax");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "vude_schema: short.pax: the file ends inside its header\n");
    // Refused as usage: no command, compile without its output name, dump without a file or with
    // three names, and an unknown command.
    for (const char* arguments : {"", "compile only.txt", "dump", "dump a b c", "make a b"}) {
        run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.err.find("usage: vude_schema compile"), std::string::npos) << arguments;
    }
}

}  // namespace
