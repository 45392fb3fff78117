// A rule table in memory: every line a row keyed by its line number, read back with a cursor; the faults of a
// table file that end the process; a table larger than one pool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/parameter_server.h"
#include "foundation/memory/pool.h"
#include "support/temp_dir.h"

namespace {

class ParameterServerTest : public TempDirTest {
protected:
    void TearDown() override {
        delete server;
        server = nullptr;
        EXPECT_EQ(pool.Used(), 0) << "a closed table gives everything back";
        TempDirTest::TearDown();
    }

    // Writes text as a table file and loads it.
    void Load(const std::string& text) {
        const std::string path = File("table.csv");
        WriteFileBytes(path, text);
        delete server;
        server = new (&pool) KAV_PARAMETER_SERVER();
        ASSERT_EQ(server->Open(path.c_str()), 0);
    }

    // Every row from the first, each as its key and fields up to the last it has.
    std::vector<std::vector<std::string>> Rows() {
        std::vector<std::vector<std::string>> rows;
        for (TOKEN_LIST* row = server->rows; row != nullptr; row = row->next) {
            std::vector<std::string> fields = {row->key};
            int last = -1;
            for (int i = 0; i < TOKEN_LIST_FIELDS; ++i)
                if (row->token[i] != nullptr) last = i;
            for (int i = 0; i <= last; ++i) fields.push_back(row->token[i] != nullptr ? row->token[i] : "(null)");
            rows.push_back(fields);
        }
        return rows;
    }

    std::string Token(uint16_t index, uint16_t size = 256) {
        char out[600] = "untouched";
        const int16_t result = server->GetToken(index, out, size);
        return result == 0 ? std::string(out) : "-1 " + std::string(out);
    }

    POOL pool{16384};
    KAV_PARAMETER_SERVER* server = nullptr;
};

TEST_F(ParameterServerTest, EveryLineIsARowKeyedByItsLineNumber) {
    Load("Field,Group,Rule\r\nSex,,12\r\n\r\n\"a,b\",\"say \"\"hi\"\"\",x,\r\n");
    EXPECT_EQ(Rows(), (std::vector<std::vector<std::string>>{
                          {"00000000", "Field", "Group", "Rule"},
                          {"00000001", "Sex", "", "12"},
                          {"00000002"},
                          {"00000003", "a,b", "say \"hi\"", "x", ""},
                      }));
}

TEST_F(ParameterServerTest, TheCursorWalksTheRowsAndStaysPastTheEnd) {
    Load("h\r\nr1,a,b\r\n");
    EXPECT_EQ(Token(0), "-1 untouched") << "no row is current before the first NextRow";
    EXPECT_EQ(server->NextRow(), 0);
    EXPECT_EQ(server->currentIndex, 0);
    EXPECT_EQ(Token(0), "h");
    EXPECT_EQ(server->NextRow(), 0);
    EXPECT_EQ(Token(2), "b");
    EXPECT_EQ(Token(15), "") << "a field the row does not have";
    EXPECT_EQ(Token(16), "-1 untouched");
    EXPECT_EQ(Token(0, 0), "-1 untouched");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(server->NextRow(), -1);
    EXPECT_EQ(Token(0), "-1 untouched");
    server->Rewind();
    EXPECT_EQ(server->currentIndex, -1);
    EXPECT_EQ(server->NextRow(), 0);
    EXPECT_EQ(Token(0), "h");
}

// The table keeps 511 characters of a field; a run reads at most the size of its buffer less one.
TEST_F(ParameterServerTest, LongFieldsAreKeptTo511AndReadToTheBuffersSize) {
    Load(std::string(600, 'x') + ",y\r\n");
    ASSERT_EQ(server->NextRow(), 0);
    EXPECT_EQ(std::string(server->current->token[0]), std::string(511, 'x'));
    EXPECT_EQ(server->current->token[1], std::string("y"));
    EXPECT_EQ(Token(0), std::string(255, 'x'));
    EXPECT_EQ(Token(0, 4), "xxx");
}

TEST_F(ParameterServerTest, AnEmptyFileHasNoRows) {
    Load("");
    EXPECT_EQ(server->rows, nullptr);
    EXPECT_EQ(server->NextRow(), -1);
    EXPECT_EQ(server->NextRow(), -1);
}

TEST_F(ParameterServerTest, SixteenFieldsLoadAndSeventeenEndTheProcess) {
    const std::string sixteen = "0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15";
    Load("h\r\n" + sixteen + "\r\n");
    ASSERT_EQ(Rows().size(), 2u);
    EXPECT_EQ(Rows()[1].size(), 17u);
    delete server;
    server = nullptr;
    // A trailing comma is one more, empty, field.
    const std::string path = File("long.csv");
    for (const std::string& line : {sixteen + ",16", sixteen + ","}) {
        WriteFileBytes(path, "h\r\nh\r\n" + line + "\r\n");
        EXPECT_EXIT(
            (new (&pool) KAV_PARAMETER_SERVER())->Open(path.c_str()),
            testing::ExitedWithCode(1), "FATAL ERROR: Invalid Item \\(00000002\\)")
            << line;
    }
}

TEST_F(ParameterServerTest, OpeningALoadedTableOrAMissingFileEndsTheProcess) {
    Load("h\r\n");
    const std::string path = File("table.csv");
    EXPECT_EXIT(server->Open(path.c_str()), testing::ExitedWithCode(1), "FATAL ERROR: Parameter Server Already Open");
    // An empty file loads no rows, but the table is open all the same.
    Load("");
    EXPECT_EXIT(server->Open(path.c_str()), testing::ExitedWithCode(1), "FATAL ERROR: Parameter Server Already Open");
    KAV_PARAMETER_SERVER* missing = new (&pool) KAV_PARAMETER_SERVER();
    EXPECT_EXIT(missing->Open(File("none.csv").c_str()), testing::ExitedWithCode(1), "FATAL ERROR: ");
    delete missing;
}

TEST_F(ParameterServerTest, CloseForgetsTheRowsAndTheTableCanBeOpenedAgain) {
    Load("a\r\nb\r\n");
    server->Close();
    EXPECT_EQ(server->rows, nullptr);
    EXPECT_EQ(server->NextRow(), -1);
    ASSERT_EQ(server->Open(File("table.csv").c_str()), 0);
    EXPECT_EQ(Rows().size(), 2u);
}

// A table larger than one pool is a valid file: further pools of the same size are chained, and every row
// and field stays intact.
TEST_F(ParameterServerTest, ATableLargerThanItsPoolChainsFurtherPools) {
    TOKEN_LIST_MANAGER* manager = new (&pool) TOKEN_LIST_MANAGER(1000);
    TOKEN_LIST* head = nullptr;
    TOKEN_LIST* tail = nullptr;
    const std::string longText(700, 'z');
    for (int i = 0; i < 50; ++i) {
        TOKEN_LIST* row = manager->AppendRow(std::to_string(i).c_str(), &head, &tail);
        ASSERT_EQ(manager->SetToken(row, 0, ("field " + std::to_string(i)).c_str()), 0);
        ASSERT_EQ(manager->SetToken(row, 15, longText.c_str()), 0);
    }
    EXPECT_GT(manager->PoolCount(), 10);
    int i = 0;
    for (TOKEN_LIST* row = head; row != nullptr; row = row->next, ++i) {
        EXPECT_EQ(std::string(row->key), std::to_string(i));
        EXPECT_EQ(std::string(row->token[0]), "field " + std::to_string(i));
        EXPECT_EQ(std::string(row->token[15]), longText);
    }
    EXPECT_EQ(i, 50);
    EXPECT_EQ(manager->SetToken(nullptr, 0, "x"), -1);
    EXPECT_EQ(manager->SetToken(head, 16, "x"), -1);
    delete manager;
}

// Rows are found by exact key; an unknown key is linked at the end of the chain.
TEST_F(ParameterServerTest, FindOrAddRowFindsByExactKeyOrAppends) {
    TOKEN_LIST_MANAGER* manager = new (&pool) TOKEN_LIST_MANAGER(4096);
    TOKEN_LIST* head = nullptr;
    TOKEN_LIST* a = manager->FindOrAddRow("a", &head);
    EXPECT_EQ(head, a);
    TOKEN_LIST* b = manager->FindOrAddRow("b", &head);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(manager->FindOrAddRow("a", &head), a);
    EXPECT_NE(manager->FindOrAddRow("A", &head), a);
    EXPECT_EQ(b->next->key, std::string("A"));
    delete manager;
}

}  // namespace
