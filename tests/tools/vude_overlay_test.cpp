// The overlay tool, run as a program: an earlier edition's source is the newer one with the overlay's entries
// replacing, adding and removing by key (field name, index key, rule id), line ends and the untouched lines
// kept byte for byte; an overlay that names what the base does not have, or a table of another layout, is
// refused with the file and the line, and leaves no output behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

class VudeOverlayTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        std::filesystem::create_directory(File("overlay"));
    }
    // Writes the base source and the overlay's files ("" leaves one out), runs the tool and returns the run.
    PROGRAM_RUN Overlay(const std::string& kind, const std::string& name, const std::string& base,
                        const std::string& overlay, const std::string& removals) {
        WriteFileBytes(File(name), base);
        if (!overlay.empty()) WriteFileBytes(File("overlay/" + name), overlay);
        if (!removals.empty()) WriteFileBytes(File("overlay/removed.txt"), removals);
        return RunProgram(VUDE_OVERLAY_TOOL, kind + " " + name + " overlay out.txt");
    }
};

const char SCHEMA[] =
    "[0]\n"
    "table VudeRecord\n"
    "    byte Age min=0 max=999 biu\n"
    "    # ---- Head injury ----\n"
    "    byte HighestGcs min=3 max=15 biu\n"
    "    list Monitors max=6\n"
    "        aggregate MonitorItem\n"
    "            # The monitor's code.\n"
    "            byte Monitor min=1 max=5 biu\n"
    "\n"
    "    list Conditions max=40\n"
    "        aggregate ConditionItem\n"
    "            byte Condition min=1 max=28 biu\n";

TEST_F(VudeOverlayTest, RecordDefinitionFieldsAreReplacedAndRemovedWithTheirBlocks) {
    const PROGRAM_RUN run = Overlay("schema", "schema.txt", SCHEMA,
                                    "# 23 conditions in this edition.\nbyte Condition min=1 max=23 biu\n",
                                    "# no head injury\nschema.txt HighestGcs\nschema.txt Monitors\nother.txt X\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes("out.txt"),
              "[0]\n"
              "table VudeRecord\n"
              "    byte Age min=0 max=999 biu\n"
              "\n"
              "    list Conditions max=40\n"
              "        aggregate ConditionItem\n"
              "            # 23 conditions in this edition.\n"
              "            byte Condition min=1 max=23 biu\n");
}

TEST_F(VudeOverlayTest, IndexEntriesAreReplacedInPlaceAddedAtTheEndAndRemoved) {
    const PROGRAM_RUN run = Overlay("index", "astext.txt", "Units:1\tHours\nUnits:2\tDays\nUnits:3\tMonths\n",
                                    "Units:4\tYears\nUnits:2\tDays of life\n", "astext.txt Units:1\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes("out.txt"), "Units:2\tDays of life\nUnits:3\tMonths\nUnits:4\tYears\n");
}

// Rows are found by their rule id, quoted fields and CR LF line ends included; the overlay's rows take the
// base's line end.
TEST_F(VudeOverlayTest, TableRowsAreFoundByRuleId) {
    const std::string header = "Field,Group,RuleId,Level,Unused,Condition,Message\r\n";
    const PROGRAM_RUN run =
        Overlay("table", "IFVALUE1.CSV",
                header + "Sex,,12304,4,,<Not Known>,Gender is Not Known\r\n"
                         "Age,,12305,2,,\"1,2\",\"Age, in units\"\r\n"
                         "Race,,12306,2,,<Blank>,Race is blank\r\n",
                header + "Age,,12305,3,,\"1,2\",\"Age, in other units\"\nWeight,,12309,2,,<Blank>,Weight is blank\n",
                "IFVALUE1.CSV 12306\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes("out.txt"), header + "Sex,,12304,4,,<Not Known>,Gender is Not Known\r\n"
                                                 "Age,,12305,3,,\"1,2\",\"Age, in other units\"\r\n"
                                                 "Weight,,12309,2,,<Blank>,Weight is blank\r\n");
}

TEST_F(VudeOverlayTest, WithoutAnOverlayTheSourceIsCopied) {
    const std::string base = "Field,Group,RuleId\r\nA,,1\r\nB,,1\r\n";  // even a base the tool could not key
    const PROGRAM_RUN run = Overlay("table", "DTEARLY.CSV", base, "", "IFVALUE1.CSV 12306\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadFileBytes("out.txt"), base);
}

// A stale or wrong overlay fails the build: the tool names the file and the line, and leaves no output.
TEST_F(VudeOverlayTest, OverlaysThatDoNotFitTheirBaseAreRefused) {
    const std::string header = "Field,Group,RuleId,Level\r\n";
    const struct {
        const char* kind;
        const char* name;
        std::string base;
        std::string overlay;
        std::string removals;
        std::string message;
    } cases[] = {
        {"schema", "schema.txt", SCHEMA, "", "schema.txt Weight\n", "removed.txt:1: schema.txt has no Weight to remove"},
        {"schema", "schema.txt", SCHEMA, "byte Weight min=0 max=9\n", "",
         "schema.txt:1: the base has no field Weight to replace"},
        {"schema", "schema.txt", SCHEMA, "byte Age min=0 max=99\n", "schema.txt Age\n",
         "Age is both removed and replaced"},
        {"index", "ruleid.txt", "Age\t20010\n", "", "ruleid.txt Sex\nruleid.txt Sex\n", "removed.txt:2: ruleid.txt Sex "
                                                                                        "is removed twice"},
        {"index", "ruleid.txt", "Age\t20010\n", "Age 20020\n", "", "ruleid.txt:1: not a key<TAB>value line"},
        {"index", "ruleid.txt", "Age\t20010\nAge\t20020\n", "Sex\t20030\n", "", "Age is given twice in the base"},
        {"table", "LOSDIFF.CSV", header + "A,,1,2\r\n", "Field,Group,RuleId,Level,Unused\r\nA,,1,3\r\n", "",
         "LOSDIFF.CSV:1: its header is not the base table's"},
        {"table", "LOSDIFF.CSV", header + "A,,1,2\r\n", header + "A,,\r\n", "", "LOSDIFF.CSV:2: not a row with a rule id"},
        {"table", "LOSDIFF.CSV", header + "A,,1,2\r\n", header + "B,,2,2\r\nC,,2,2\r\n", "", "2 is given twice"},
        {"table", "LOSDIFF.CSV", header + "A,,1,2\r\n", "", "LOSDIFF.CSV\n", "is removed whole"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        std::filesystem::remove_all(File("overlay"));
        std::filesystem::create_directory(File("overlay"));
        WriteFileBytes("out.txt", "from an earlier build");
        const PROGRAM_RUN run = Overlay(c.kind, c.name, c.base, c.overlay, c.removals);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(FileExists("out.txt"));
    }
    EXPECT_EQ(RunProgram(VUDE_OVERLAY_TOOL, "json a overlay out.txt").exitCode, 2);
    EXPECT_EQ(RunProgram(VUDE_OVERLAY_TOOL, "index a overlay").exitCode, 2);
}

}  // namespace
