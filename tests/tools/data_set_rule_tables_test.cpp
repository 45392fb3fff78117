// The eleven rule tables of every edition's data set: CSV files with CR LF line ends and a header line,
// copied unchanged into the compiled data directory, that the library loads; every row has the columns its
// table has in the edition (the length-of-stay table of 2009.1.1 has no time columns), a rule id of the
// tables' own block, a field path the edition's record resolves for every path column, conditions in the
// words the edition's condition languages know, and bounds and values that load into the field they test,
// so that the row can fire.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "checks/parameter_server.h"
#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "foundation/port/c_locale.h"
#include "schema/field_info.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "support/data_sets.h"
#include "support/temp_dir.h"

namespace {

// What the checks read from a row of each table.
struct TABLE_LAYOUT {
    const char* file;
    uint16_t columns;               // the text is the last
    std::vector<uint16_t> paths;    // field columns besides column 0
    std::vector<uint16_t> conditions;
    bool groups;                    // column 1 names a list the row runs over
    enum { NONE, YEARS, INTEGERS } bounds;  // columns 5 and 6
    int language = 0;               // the condition language of the condition columns (1 to 3)
};

const TABLE_LAYOUT CURRENT_LAYOUTS[] = {
    {"DTEARLY.CSV", 8, {5}, {}, true, TABLE_LAYOUT::NONE},
    {"DTLATER.CSV", 8, {5}, {}, true, TABLE_LAYOUT::NONE},
    {"DTRANGE.CSV", 8, {}, {}, true, TABLE_LAYOUT::YEARS},
    {"IFVALUE1.CSV", 7, {}, {5}, true, TABLE_LAYOUT::NONE, 1},
    {"IFVALUE2.CSV", 11, {6}, {5, 9}, true, TABLE_LAYOUT::NONE, 2},
    {"IFVALUE3.CSV", 12, {6}, {5, 8, 9, 10}, false, TABLE_LAYOUT::NONE, 3},
    {"LOSDIFF.CSV", 14, {5, 7, 9, 11}, {}, false, TABLE_LAYOUT::NONE},
    {"SDTERLTM.CSV", 12, {5, 7, 9}, {}, true, TABLE_LAYOUT::NONE},
    {"SDTLTRTM.CSV", 12, {5, 7, 9}, {}, true, TABLE_LAYOUT::NONE},
    {"INTRANGE.CSV", 8, {}, {}, true, TABLE_LAYOUT::INTEGERS},
    {"TOTALLOS.CSV", 9, {5}, {}, false, TABLE_LAYOUT::NONE},
};

// The length-of-stay rows without times: start date and end date only.
const TABLE_LAYOUT LOSDIFF_WITHOUT_TIMES = {"LOSDIFF.CSV", 10, {5, 7}, {}, false, TABLE_LAYOUT::NONE};

// The tables as the edition reads them.
std::vector<TABLE_LAYOUT> LayoutsOf(const EDITION_PROFILE& profile) {
    std::vector<TABLE_LAYOUT> layouts(std::begin(CURRENT_LAYOUTS), std::end(CURRENT_LAYOUTS));
    if (!profile.losDiffWithTimes)
        for (TABLE_LAYOUT& layout : layouts)
            if (std::string(layout.file) == LOSDIFF_WITHOUT_TIMES.file) layout = LOSDIFF_WITHOUT_TIMES;
    return layouts;
}

// The keywords of each condition language in the edition; a condition in angle brackets that is none of them
// is read as a number (0) by languages 1 and 2 and never holds in language 3: a row that cannot mean it.
std::set<std::string> KeywordsOf(int language, const EDITION_PROFILE& profile) {
    switch (language) {
    case 1:
        return {"<Blank>", "<Not Recorded>", "<Not Known>", "<849.x>", "<Not Applicable>", "<Not Blank>",
                "<prior to 1993>"};
    case 2:
        if (profile.ifValue2NotKnown) return {"<Blank>", "<Not Blank>", "<Not Biu =1>", "<Not Applicable>", "<Not Known>"};
        return {"<Blank>", "<Not Blank>", "<Not Biu =1>", "<Not Applicable>"};
    default:
        return {"<Blank>", "<Not Recorded>", "<Not Applicable>", "<Not Known>"};
    }
}

// The values a condition that is no keyword names: one number (above it for "> n"), or the parts of a list,
// bare or after "<> ".
std::vector<std::string> ValuesThatHold(const std::string& condition) {
    if (condition.rfind("> ", 0) == 0) return {std::to_string(ParseLong32(condition.c_str() + 2) + 1)};
    const std::string list = condition.rfind("<> ", 0) == 0 ? condition.substr(3) : condition;
    std::vector<std::string> values;
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        values.push_back(list.substr(at, end - at));
        at = end + 1;
    }
    return values;
}

class DataSetRuleTablesTest : public TempDirTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        record = new (&pool) PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT((DATA_DIR + "/VUDE.PAX").c_str(), 0,
                                                                   (DATA_DIR + "/VUDE.IDX").c_str());
    }

    const std::string DATA_DIR = DataSetDir(GetParam());
    const std::string SOURCE_DIR = DataSetSourceDir(GetParam());
    const std::vector<TABLE_LAYOUT> LAYOUTS = LayoutsOf(DataSetProfile(GetParam()));
    void TearDown() override {
        delete record;
        TempDirTest::TearDown();
    }

    // Every row of a compiled table after its header, as its fields.
    std::vector<std::vector<std::string>> Rows(const char* file) {
        POOL tablePool(16384);
        KAV_PARAMETER_SERVER* table = new (&tablePool) KAV_PARAMETER_SERVER();
        table->Open((DATA_DIR + "/" + file).c_str());
        std::vector<std::vector<std::string>> rows;
        table->NextRow();
        while (table->NextRow() == 0) {
            std::vector<std::string> row;
            for (char* token : table->current->token)
                if (token != nullptr) row.push_back(token);
            rows.push_back(row);
        }
        delete table;
        return rows;
    }

    // Whether text loads into the field at path (which is left blank again).
    bool Loads(const std::string& path, const std::string& text) {
        SCHEMA_FIELD* field = record->FindField(path.c_str());
        if (field == nullptr) return false;
        const bool loads = field->SetText(text.c_str()) == 0;
        field->SetBlank();
        return loads;
    }

    uint16_t TypeAt(const std::string& path) {
        SCHEMA_FIELD* field = record->FindField(path.c_str());
        return field != nullptr ? field->GetInfo()->GetType() : 0xFFFF;
    }

    POOL pool{RECORD_POOL_SIZE};
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record = nullptr;
};

TEST_P(DataSetRuleTablesTest, TablesAreCsvWithCrLfAndAHeaderAndAreCopiedUnchanged) {
    for (const TABLE_LAYOUT& layout : LAYOUTS) {
        const std::string source = ReadFileBytes(SOURCE_DIR + "/" + layout.file);
        EXPECT_EQ(ReadFileBytes(DATA_DIR + "/" + layout.file), source) << layout.file;
        EXPECT_EQ(source.rfind("Field,Group,RuleId,Level,Unused,", 0), 0u) << layout.file;
        ASSERT_GE(source.size(), 2u) << layout.file;
        EXPECT_EQ(source.substr(source.size() - 2), "\r\n") << layout.file;
        for (size_t at = source.find('\n'); at != std::string::npos; at = source.find('\n', at + 1))
            EXPECT_EQ(source[at - 1], '\r') << layout.file << " at byte " << at;
    }
}

TEST_P(DataSetRuleTablesTest, EveryRowHasItsTableColumnsAndAnOwnRuleId) {
    std::set<int32_t> rules;
    for (const TABLE_LAYOUT& layout : LAYOUTS) {
        const std::vector<std::vector<std::string>> rows = Rows(layout.file);
        EXPECT_FALSE(rows.empty()) << layout.file;
        for (const std::vector<std::string>& row : rows) {
            ASSERT_EQ(row.size(), layout.columns) << layout.file << ": " << row[0];
            const int32_t rule = ParseLong32(row[2].c_str());
            EXPECT_TRUE(rule >= 12000 && rule <= 12999) << layout.file << ": " << row[2];
            EXPECT_TRUE(rules.insert(rule).second) << "rule " << rule << " twice";
            const int32_t level = ParseLong32(row[3].c_str());
            EXPECT_TRUE(level >= 1 && level <= 4) << rule;
            EXPECT_FALSE(row.back().empty()) << rule << " has no text";
        }
    }
}

TEST_P(DataSetRuleTablesTest, EveryPathResolvesAndEveryGroupIsAList) {
    for (const TABLE_LAYOUT& layout : LAYOUTS) {
        for (const std::vector<std::string>& row : Rows(layout.file)) {
            EXPECT_NE(record->FindField(row[0].c_str()), nullptr) << layout.file << ": " << row[0];
            for (uint16_t column : layout.paths)
                EXPECT_NE(record->FindField(row[column].c_str()), nullptr) << row[2] << ": " << row[column];
            if (!row[1].empty()) {
                EXPECT_TRUE(layout.groups) << row[2] << ": a group the table ignores";
                EXPECT_EQ(TypeAt(row[1]), MDM_LIST) << row[2] << ": " << row[1];
                EXPECT_EQ(row[0].rfind(row[1] + "[].", 0), 0u) << row[2] << ": the field is not in its group";
            }
        }
    }
}

// A row must be able to fire: a value outside its bounds, or the value its condition names, loads.
TEST_P(DataSetRuleTablesTest, TheValuesARowTestsLoadIntoItsField) {
    static const std::set<std::string> KEYWORDS = {"<Blank>",          "<Not Blank>",  "<Not Recorded>",
                                                   "<Not Applicable>", "<Not Known>",  "<849.x>",
                                                   "<prior to 1993>",  "<Not Biu =1>", ""};
    for (const TABLE_LAYOUT& layout : LAYOUTS) {
        for (const std::vector<std::string>& row : Rows(layout.file)) {
            if (layout.bounds == TABLE_LAYOUT::YEARS) {
                const uint16_t type = TypeAt(row[0]);
                EXPECT_TRUE(type == MDM_DATE || type == MDM_DATE_TIME) << row[2];
                EXPECT_LE(ParseLong32(row[5].c_str()), ParseLong32(row[6].c_str())) << row[2];
            } else if (layout.bounds == TABLE_LAYOUT::INTEGERS) {
                const int32_t minimum = ParseLong32(row[5].c_str()), maximum = ParseLong32(row[6].c_str());
                EXPECT_TRUE(minimum >= 0 && minimum <= maximum && maximum <= 65535) << row[2];
                EXPECT_TRUE(Loads(row[0], std::to_string(minimum - 1)) || Loads(row[0], std::to_string(maximum + 1)))
                    << row[2] << ": no value outside " << minimum << " to " << maximum << " loads into " << row[0];
            }
            for (uint16_t column : layout.conditions) {
                const std::string& condition = row[column];
                if (KEYWORDS.count(condition) != 0) continue;
                const std::string& path = column == 5 ? row[0] : row[6];
                for (const std::string& value : ValuesThatHold(condition))
                    EXPECT_TRUE(Loads(path, value)) << row[2] << ": " << value << " does not load into " << path;
            }
        }
    }
}

// Every condition in angle brackets is a keyword of its language in the edition: "<Not Known>" in
// IFVALUE2.CSV, for one, means nothing to the editions before 2012.1.5.
TEST_P(DataSetRuleTablesTest, ConditionsUseOnlyTheWordsTheEditionKnows) {
    for (const TABLE_LAYOUT& layout : LAYOUTS) {
        if (layout.language == 0) continue;
        const std::set<std::string> keywords = KeywordsOf(layout.language, DataSetProfile(GetParam()));
        for (const std::vector<std::string>& row : Rows(layout.file)) {
            for (uint16_t column : layout.conditions) {
                const std::string& condition = row[column];
                if (condition.empty() || condition[0] != '<' || condition.rfind("<>", 0) == 0) {
                    EXPECT_TRUE(layout.language != 3 || condition.empty())
                        << row[2] << ": IFVALUE3 conditions are keywords, not " << condition;
                    continue;
                }
                EXPECT_EQ(keywords.count(condition), 1u) << layout.file << " " << row[2] << ": " << condition;
            }
        }
    }
}

INSTANTIATE_FOR_EVERY_DATA_SET(DataSetRuleTablesTest);

}  // namespace
