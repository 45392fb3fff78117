// The field-table tool run on the compiled data set: its table must be the one the schema source describes,
// worked out here from the source text alone (members in order, a list counted once by its current item),
// and it must report a missing schema file and wrong usage by its exit status.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::string DATA_DIR = RAVOK_DATA_DIR;
const std::string SCHEMA_SOURCE = std::string(RAVOK_SOURCE_DIR) + "/data/2012.1.5/schema.txt";

struct SOURCE_NODE {
    int depth;
    std::string kind;
    std::string name;
};

// The nodes of the schema source below its table, in order: depth from the indentation (4 spaces a level),
// kind and name the first two words.
std::vector<SOURCE_NODE> ReadSourceNodes() {
    std::vector<SOURCE_NODE> nodes;
    std::istringstream text(ReadFileBytes(SCHEMA_SOURCE));
    for (std::string line; std::getline(text, line);) {
        const size_t first = line.find_first_not_of(' ');
        if (first == std::string::npos || line[first] == '#' || line[first] == '[') continue;
        std::istringstream words(line.substr(first));
        SOURCE_NODE node{static_cast<int>(first / 4), "", ""};
        words >> node.kind >> node.name;
        if (node.depth > 0) nodes.push_back(node);
    }
    return nodes;
}

// The table's lines ("number kind path") as the source describes them. The data set has value fields,
// lists and aggregates only; anything else fails here, so that this model is extended with the data set.
std::vector<std::string> ExpectedLines() {
    std::vector<std::string> lines;
    std::vector<std::string> paths;   // path of the node open at each depth
    std::vector<std::string> kinds;
    for (const SOURCE_NODE& node : ReadSourceNodes()) {
        EXPECT_TRUE(node.kind != "array" && node.kind != "listarray" && node.kind != "link" && node.kind != "union")
            << node.kind << " " << node.name;
        paths.resize(node.depth);
        kinds.resize(node.depth);
        std::string path = node.name;
        if (node.depth > 1) path = kinds[node.depth - 1] == "list" ? paths[node.depth - 1] + "[]"
                                                                   : paths[node.depth - 1] + "." + node.name;
        paths.push_back(path);
        kinds.push_back(node.kind);
        char number[16];
        snprintf(number, sizeof number, "%5zu  ", lines.size());
        std::string kind = node.kind;
        kind.resize(9, ' ');
        lines.push_back(number + kind + "  " + path);
    }
    return lines;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

class VudeFieldsToolTest : public TempDirTest {
protected:
    PROGRAM_RUN Run(const std::string& arguments) { return RunProgram(VUDE_FIELDS_TOOL, arguments); }
};

TEST_F(VudeFieldsToolTest, PrintsTheDataSetsFieldTable) {
    const PROGRAM_RUN run = Run("'" + DATA_DIR + "'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::vector<std::string> lines = Lines(run.out);
    const std::vector<std::string> expected = ExpectedLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "# " + std::to_string(expected.size()) + " numbered fields");
    lines.erase(lines.begin());
    EXPECT_EQ(lines, expected);

    // A few lines as a reader checks them by hand.
    EXPECT_EQ(lines.at(0), "    0  string     FacilityId");
    EXPECT_EQ(lines.at(7), "    7  list       Races");
    EXPECT_EQ(lines.at(8), "    8  aggregate  Races[]");
    EXPECT_EQ(lines.at(9), "    9  byte       Races[].Race");
    EXPECT_NE(run.out.find("  byte       AisCodes[].AisSeverity\n"), std::string::npos);
}

// The tool only reads: a directory with the schema file alone gets no property index.
TEST_F(VudeFieldsToolTest, PrintsPropertyIdentifiersOnRequest) {
    WriteFileBytes(File("VUDE.PAX"), ReadFileBytes(DATA_DIR + "/VUDE.PAX"));
    const PROGRAM_RUN run = Run("--ids --table 0 '" + Dir() + "/'");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("    9  byte       Races[].Race  VudeRecord_Races_CURRENT_Race\n"), std::string::npos);
    EXPECT_FALSE(FileExists(File("VUDE.IDX")));
}

TEST_F(VudeFieldsToolTest, ReportsAMissingSchemaAndWrongUsage) {
    PROGRAM_RUN run = Run("'" + Dir() + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("VUDE.PAX not found"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    for (const char* arguments : {"", "--table", "--table x dir", "--bogus dir", "one two"}) {
        run = Run(arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments;
        EXPECT_NE(run.err.find("usage:"), std::string::npos) << arguments;
    }
}

}  // namespace
