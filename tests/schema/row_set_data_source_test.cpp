// The row-set list data sources: one column of a host's row set read row by row into texts, the end of the
// rows, and the "Refresh" property of a link data source. The host side is a small test host over the
// data set's record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "record_test_support.h"
#include "schema/row_set_data_source.h"

namespace {

// Directory named by RAVOK_DATA_DIR, from which SetUp opens VUDE.PAX and VUDE.IDX to build the
// record that the rows are loaded into.
const std::string DATA_DIR = RAVOK_DATA_DIR;

// Rows are values of one field; loading a row stores its value in the record ("" leaves the field Blank).
class TEST_ROW_SET : public ROW_SET {
public:
    // The values are taken by value and moved in, and current starts at 0, so a new row set is on
    // its first row without a rewind.
    TEST_ROW_SET(SCHEMA* recordObject, uint16_t fieldNumber, std::vector<std::string> values)
        : record(recordObject), field(fieldNumber), rows(std::move(values)) {}

    SCHEMA* GetRecord() override { return record; }
    // AtEnd answers 1 once current reaches the row count, so a set with no rows is at its end from
    // the start.
    int16_t AtEnd() override { return current >= rows.size() ? 1 : 0; }
    void RewindRows() override { current = 0; }
    // NextRow moves first and checks afterwards: with 3 rows, a call on row 2 makes current 3 and
    // answers -1, which also makes AtEnd true.
    int16_t NextRow() override { return ++current < rows.size() ? 0 : -1; }
    // Refuses when failLoad is set or no row is current; otherwise it stores the row's text in the
    // record's field and turns any negative SetValue result into -1.
    int16_t LoadCurrentRow() override {
        if (failLoad || current >= rows.size()) return -1;
        return record->SetValue(field, rows[current].c_str()) < 0 ? -1 : 0;
    }

    SCHEMA* record;
    uint16_t field;
    std::vector<std::string> rows;
    size_t current = 0;
    // A test sets this to make loads fail without moving the row position.
    bool failLoad = false;
};

// Open answers -5 for "missing" and 0 otherwise, and Close answers 7; the tests below expect
// OpenList to turn -5 into -1 and CloseList to pass 7 on.
class TEST_DATA_SOURCE : public LINK_ROW_SET_LIST_DATA_SOURCE {
public:
    void GoToFirst() override { Rewind(); }
    int16_t Open(const char* name) override { return strcmp(name, "missing") == 0 ? -5 : 0; }
    int16_t Close() override { return 7; }
};

class RowSetDataSourceTest : public SchemaRecordTest {
protected:
    void SetUp() override {
        SchemaRecordTest::SetUp();
        record = new (pool) PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT((DATA_DIR + "/VUDE.PAX").c_str(), 0,
                                                                   (DATA_DIR + "/VUDE.IDX").c_str());
        column = record->GetFieldIndex("PatientId");
        ASSERT_NE(column, RAVOK_NO_FIELD);
    }

    // Reads the column until the data source answers something other than 0.
    std::vector<std::string> ReadAll(TEST_DATA_SOURCE& source, int16_t* last) {
        std::vector<std::string> values;
        char buffer[32];
        while ((*last = source.GetData(buffer, sizeof buffer)) == 0) values.push_back(buffer);
        return values;
    }

    uint16_t column = 0;
};

TEST_F(RowSetDataSourceTest, ReadsTheColumnRowByRowThenAnswersNoRow) {
    TEST_ROW_SET rows(record, column, {"P-1", "", "P-3"});
    TEST_DATA_SOURCE source;
    source.rowSet = &rows;
    source.column = column;
    EXPECT_EQ(source.OpenList("patients"), 0);
    int16_t last = 0;
    EXPECT_EQ(ReadAll(source, &last), (std::vector<std::string>{"P-1", "", "P-3"}));  // a Blank value is ""
    // -3 is the answer once the rows are used up, and further calls keep giving it without writing
    // to the host's buffer.
    EXPECT_EQ(last, -3);
    char untouched[8] = "keep";
    EXPECT_EQ(source.GetData(untouched, sizeof untouched), -3);
    EXPECT_STREQ(untouched, "keep");

    // Rewind answers 0 when there is a row to read again, and the second pass yields all three
    // rows.
    EXPECT_EQ(source.Rewind(), 0);
    EXPECT_EQ(ReadAll(source, &last).size(), 3u);
    EXPECT_EQ(source.CloseList(), 7);
}

TEST_F(RowSetDataSourceTest, EmptyRowSetAndFailures) {
    TEST_ROW_SET rows(record, column, {});
    TEST_DATA_SOURCE source;
    source.rowSet = &rows;
    source.column = column;
    EXPECT_EQ(source.OpenList("missing"), -1);
    // With no rows, Rewind answers 1 instead of 0, and GetData answers -3 just as it does at the
    // end of a list.
    EXPECT_EQ(source.Rewind(), 1);
    char buffer[8];
    EXPECT_EQ(source.GetData(buffer, sizeof buffer), -3);

    // The rows are replaced in place, so after the next rewind the same data source has one row.
    rows.rows = {"P-1"};
    EXPECT_EQ(source.Rewind(), 0);
    rows.failLoad = true;
    // A failed load answers -1 rather than -3: it counts as an error, not as the end of the rows.
    EXPECT_EQ(source.GetData(buffer, sizeof buffer), -1);
    rows.failLoad = false;
    EXPECT_EQ(source.GetData(buffer, 0), -1) << "no room in the host's buffer";
    source.column = 0xFFF0;
    EXPECT_EQ(source.GetData(buffer, sizeof buffer), -1) << "a column the record does not have";
}

TEST_F(RowSetDataSourceTest, RefreshPropertyOfALinkDataSource) {
    // Value-initialized, so entry 0 has a refresh count of 0, and only entry 1 is given 2.
    ROW_SET_LINK_ENTRY entries[2] = {};
    entries[1].refreshCount = 2;
    ROW_SET_LINK_OWNER owner{entries};
    TEST_DATA_SOURCE source;
    source.owner = &owner;
    static_assert(sizeof(ROW_SET_LINK_ENTRY) == 36, "the host's entries are 36 bytes");

    char buffer[8] = "x";
    source.entryIndex = 1;
    // GetProperty answers -1 even when it fills the buffer, and it matches the name without regard
    // to case: entry 1's count of 2 gives "1", and entry 0's count of 0 gives "0".
    EXPECT_EQ(source.GetProperty("refresh", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "1");
    source.entryIndex = 0;
    EXPECT_EQ(source.GetProperty("REFRESH", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "0");

    strcpy(buffer, "x");
    // An unknown name, a negative entry index and a zero-length buffer each answer -1, and the
    // check after them shows the "x" still in place.
    EXPECT_EQ(source.GetProperty("Other", buffer, sizeof buffer), -1);
    source.entryIndex = -1;
    EXPECT_EQ(source.GetProperty("Refresh", buffer, sizeof buffer), -1);
    source.entryIndex = 1;
    EXPECT_EQ(source.GetProperty("Refresh", buffer, 0), -1);
    EXPECT_STREQ(buffer, "x");
    // The base class's own GetProperty does not fill the buffer for Refresh; only the link data
    // source's override does.
    EXPECT_EQ(source.BASE_ROW_SET_LIST_DATA_SOURCE::GetProperty("Refresh", buffer, sizeof buffer), -1);
    EXPECT_STREQ(buffer, "x");
}

}  // namespace
