// The result file of a run: one CSV row per message, record rows with the record's identity and number,
// aggregate rows with the fixed identity; a file that cannot be created or written is a failure the run
// sees, never the end of the host. And the first pass over a submission file, whose texts go to a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/csv/csv.h"
#include "include/ravok.h"
#include "run_fixture.h"
#include "stores/message_processor.h"
#include "validator/validator.h"

namespace {

class RunResultRowsTest : public RunTest {
protected:
    // A host-record run on the clean record (with the given identity), its store emptied.
    void StartOn(const SAMPLE_RECORD& sample) {
        Start();
        Validate(sample);
        CurrentValidator->recordStore->Clear();
    }
    // The rows that write produces in a fresh result file.
    template <typename WRITE>
    std::string Rows(WRITE write) {
        const std::string path = File("result.csv");
        CSV_WRITER* writer = KAV_VALIDATOR::OpenResultFile(MainPool, path.c_str());
        EXPECT_NE(writer, nullptr);
        if (writer == nullptr) return "";
        EXPECT_EQ(write(writer), 0);
        EXPECT_EQ(KAV_VALIDATOR::CloseResultFile(writer), 0);
        return ReadFileBytes(path);
    }
};

TEST_F(RunResultRowsTest, RecordRowsCarryTheRecordsIdentityAndAreQuotedWhereNeeded) {
    StartOn(CleanRecord().With("FacilityId", "FAC,01"));
    KAV_MESSAGE_PROCESSOR* store = CurrentValidator->recordStore;
    store->AddMessage(2, 0, "AirbagDeployments", "Too many items");
    store->AddMessage(1, 4501, "Age", "say \"hi\"");
    EXPECT_EQ(Rows([&](CSV_WRITER* writer) { return CurrentValidator->WriteRecordMessages(writer, 1); }),
              "\"FAC,01\",P000123,1,AirbagDeployments,2,0,Too many items\r\n"
              "\"FAC,01\",P000123,1,Age,1,4501,\"say \"\"hi\"\"\"\r\n");

    store->Clear();
    EXPECT_EQ(Rows([&](CSV_WRITER* writer) { return CurrentValidator->WriteRecordMessages(writer, 2); }), "")
        << "a record without messages gives no row";
}

TEST_F(RunResultRowsTest, AggregateRowsCarryTheFixedIdentity) {
    StartOn(CleanRecord());
    CurrentValidator->aggregateStore->AddMessage(1, 9903, "", "More than one facility");
    EXPECT_EQ(Rows([&](CSV_WRITER* writer) { return CurrentValidator->WriteAggregateMessages(writer); }),
              "9999999999,9999999999,99999,,1,9903,More than one facility\r\n");
}

TEST_F(RunResultRowsTest, Edition2009WritesNoAggregateRows) {
    UseEdition(EDITION_2009_1_1);
    StartOn(CleanRecord());
    EXPECT_EQ(Rows([&](CSV_WRITER* writer) { return CurrentValidator->WriteAggregateMessages(writer); }), "");
}

TEST_F(RunResultRowsTest, AResultFileThatCannotBeCreatedIsRefused) {
    StartOn(CleanRecord());
    const int32_t used = MainPool->Used();
    std::filesystem::create_directory(File("dir"));
    for (const char* path : {"missing/result.csv", "dir", ""}) {
        EXPECT_EQ(KAV_VALIDATOR::OpenResultFile(MainPool, path), nullptr) << path;
        EXPECT_EQ(MainPool->Used(), used) << path;
    }
    EXPECT_EQ(KAV_VALIDATOR::OpenResultFile(MainPool, nullptr), nullptr);
    EXPECT_FALSE(FileExists(File("missing")));
}

TEST_F(RunResultRowsTest, AWriteFailureIsAFailureResult) {
    StartOn(CleanRecord());
    CurrentValidator->recordStore->AddMessage(2, 0, "Races", "Too many items");
    ExpectOnFullDevice(1000, [] {
        CSV_WRITER* writer = KAV_VALIDATOR::OpenResultFile(MainPool, "result.csv");
        if (writer == nullptr) return false;
        // The rows outgrow the device: the failure shows once the window is written back, and at the latest
        // when the file is closed.
        for (int32_t record = 1; record <= 100; ++record) CurrentValidator->WriteRecordMessages(writer, record);
        const bool rowsFailed = CurrentValidator->WriteRecordMessages(writer, 101) == -1;
        return KAV_VALIDATOR::CloseResultFile(writer) == -1 && rowsFailed;
    });
}

// ---------------------------------------------------------------- the first pass

TEST_F(RunResultRowsTest, FirstPassWritesItsErrorsToTheFileItIsGiven) {
    WriteFileBytes(File("good.xml"), "<VudeRecords VUDEVersion=\"2.1\"><R><A>1</A></R></VudeRecords>\n");
    WriteFileBytes(File("bad.xml"), "<VudeRecords><R></VudeRecords>\n");
    const std::string errors = File("errors.txt");

    EXPECT_EQ(KAV_VALIDATOR::CheckXmlSyntax(MainPool, File("good.xml").c_str(), errors.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(errors), "");

    EXPECT_LT(KAV_VALIDATOR::CheckXmlSyntax(MainPool, File("bad.xml").c_str(), errors.c_str()), 0);
    EXPECT_NE(ReadFileBytes(errors), "");

    const std::string missing = File("missing.xml");
    EXPECT_LT(KAV_VALIDATOR::CheckXmlSyntax(MainPool, missing.c_str(), errors.c_str()), 0);
    EXPECT_EQ(ReadFileBytes(errors), "Unable to open file " + missing + "\r\n");
    EXPECT_EQ(MainPool->Used(), mainPoolMark);
}

TEST_F(RunResultRowsTest, FirstPassErrorFileThatCannotBeWrittenIsReported) {
    WriteFileBytes(File("good.xml"), "<VudeRecords/>\n");
    std::filesystem::create_directory(File("dir"));
    for (const std::string& errors : {File("missing/errors.txt"), File("dir")}) {
        EXPECT_EQ(KAV_VALIDATOR::CheckXmlSyntax(MainPool, File("good.xml").c_str(), errors.c_str()),
                  SYNTAX_ERROR_FILE_FAILED)
            << errors;
    }
    EXPECT_EQ(KAV_VALIDATOR::CheckXmlSyntax(MainPool, File("good.xml").c_str(), nullptr), SYNTAX_ERROR_FILE_FAILED);
    EXPECT_EQ(MainPool->Used(), mainPoolMark);
    // The text of a missing file cannot reach a full device.
    ExpectOnFullDevice(10, [] {
        return KAV_VALIDATOR::CheckXmlSyntax(MainPool, "missing.xml", "errors.txt") == SYNTAX_ERROR_FILE_FAILED;
    });
}

// A token of megabytes is quoted by its start, so the result file stays small.
TEST_F(RunResultRowsTest, FirstPassQuotesALongTokenByItsStart) {
    WriteFileBytes(File("long.xml"), std::string(2 << 20, 'x') + "<VudeRecords/>\n");
    const std::string errors = File("errors.txt");
    EXPECT_EQ(KAV_VALIDATOR::CheckXmlSyntax(MainPool, File("long.xml").c_str(), errors.c_str()), -2);
    EXPECT_EQ(ReadFileBytes(errors),
              "Error parsing file (line 1, offset 0): Current token = " + std::string(256, 'x') + "...\r\n"
              "    Expected token type: [<], [DocTypeStart], [StartComment], [S], [XmlPI]\r\n"
              "Error parsing " + File("long.xml") + " (Error code 16: SSYacc0105e: Error token failed, no valid token)\r\n");
    EXPECT_EQ(MainPool->Used(), mainPoolMark);
}

}  // namespace
