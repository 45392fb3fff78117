// The library shell: attach and detach, directories, the file-version note, and the version triple.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editions/edition.h"
#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool.h"
#include "foundation/messages/message_handler.h"
#include "include/ravok.h"
#include "support/temp_dir.h"
#include "validator/lifetime.h"

namespace {

// Runs each test attached, in a fresh current directory, with the current edition selected.
class LifetimeTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        SelectEdition(EDITION_2012_1_5);
    }
    void TearDown() override {
        DllEntryPoint(nullptr, 0, nullptr);
        SelectEdition(EDITION_2012_1_5);
        TempDirTest::TearDown();
    }
    void Attach() { DllEntryPoint(nullptr, 1, nullptr); }
    void MakeDataFiles(const std::string& dir, std::initializer_list<const char*> names) {
        std::filesystem::create_directories(dir);
        for (const char* name : names) WriteFileBytes(dir + "/" + name, "x");
    }
};

TEST_F(LifetimeTest, VersionTripleFollowsTheEdition) {
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        SelectEdition(*profile);
        int16_t editionNumber = 0, release = 0, build = 0;
        RavokVersion(&editionNumber, &release, &build);
        char text[32];
        snprintf(text, sizeof text, "%d.%d.%d", editionNumber, release, build);
        EXPECT_STREQ(text, profile->name);
    }
}

TEST_F(LifetimeTest, DataFileTableHasSixteenEntriesBeforeTheLookupFile) {
    EXPECT_EQ(EDITION_2009_1_1.dataFileCount, 16);
    EXPECT_EQ(EDITION_2010_1_5.dataFileCount, 16);
    EXPECT_EQ(EDITION_2011_1_3.dataFileCount, 17);
    EXPECT_EQ(EDITION_2012_1_5.dataFileCount, 17);
    EXPECT_STREQ(DATA_FILE_NAMES[16], "PDOTLKUP.IDX");
}

TEST_F(LifetimeTest, AttachCreatesThePoolsAndDetachIsSafeTwice) {
    Attach();
    ASSERT_NE(MainPool, nullptr);
    EXPECT_EQ(MainPool->Size(), 1500000);
    EXPECT_NE(ScratchPool, nullptr);
    EXPECT_NE(DefaultPool, nullptr);
    EXPECT_NE(TraceMessageHandler, nullptr);
    DllEntryPoint(nullptr, 0, nullptr);
    EXPECT_EQ(MainPool, nullptr);
    DllEntryPoint(nullptr, 0, nullptr);
    EXPECT_EQ(DefaultPool, nullptr);
    EXPECT_EQ(DllEntryPoint(nullptr, 2, nullptr), 1);
}

TEST_F(LifetimeTest, InitializeAnswersMinusTwoUntilTheRequiredFilesExist) {
    Attach();
    MakeDataFiles(File("data"), {"VUDE.PAX", "VUDE.IDX"});
    EXPECT_EQ(InitializeRavok(File("data").c_str(), File("tmp").c_str()), -2);
    // The directories are stored even so.
    EXPECT_EQ(std::string(DataDirectory), File("data") + "/");
    MakeDataFiles(File("data"), {"ASTEXT.IDX"});
    EXPECT_EQ(InitializeRavok(File("data").c_str(), File("tmp").c_str()), 0);
}

TEST_F(LifetimeTest, DirectoriesGetOneSeparator) {
    Attach();
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {{"x", "x/"}, {"x/", "x/"}, {"x\\", "x\\"}, {"", ""}};
    for (const auto& c : cases) {
        InitializeRavok(c.given, c.given);
        EXPECT_STREQ(DataDirectory, c.stored) << c.given;
        EXPECT_STREQ(TempDirectory, c.stored) << c.given;
    }
    char path[DATA_PATH_SIZE];
    InitializeRavok("x", "");
    EXPECT_STREQ(MakeDataFilePath("RULEID.IDX", path), "x/RULEID.IDX");
}

TEST_F(LifetimeTest, DirectoryTooLongForTheDataPathsIsRefusedNotCut) {
    Attach();
    InitializeRavok("kept", "kept");
    // 246 characters, the separator and a 12-character name fill a 260-byte path buffer with its NUL.
    std::string fits(246, 'd');
    std::string tooLong(247, 'd');
    EXPECT_EQ(InitializeRavok(tooLong.c_str(), "t"), -2);
    EXPECT_STREQ(DataDirectory, "kept/");
    EXPECT_EQ(InitializeRavok("t", std::string(600, 't').c_str()), -2);
    EXPECT_STREQ(TempDirectory, "kept/");
    InitializeRavok(fits.c_str(), "t");
    EXPECT_EQ(std::string(DataDirectory), fits + "/");
    char path[DATA_PATH_SIZE];
    EXPECT_EQ(std::string(MakeDataFilePath("PDOTLKUP.IDX", path)), fits + "/PDOTLKUP.IDX");
}

TEST_F(LifetimeTest, ARunStartedBeforeInitializeIsRefusedAndCreatesNothing) {
    // On the first attach, and again after a detach, which forgets the directories of the attach before.
    for (int attach = 0; attach < 2; ++attach) {
        SCOPED_TRACE(attach);
        Attach();
        WriteFileBytes("one.xml", "<VudeRecords VUDEVersion='2.1'><VudeRecord/></VudeRecords>");
        int16_t completed = 7;
        EXPECT_EQ(ValidateVudeFile("one.xml", "result.csv", 0, &completed, 5), -1);
        EXPECT_EQ(ValidateVudeFileWithModeOptions("one.xml", "result.csv", 0, &completed, 5, 3), -1);
        EXPECT_EQ(completed, 7);
        EXPECT_EQ(StartValidatingVudeFile("one.xml", 5), -1);
        EXPECT_EQ(ValidateNextVudeRecord(), -1);
        EXPECT_EQ(StartMdmVudeValidating(5), -1);
        EXPECT_EQ(NumVudeMessages(0), 0);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(names, std::vector<std::string>{"one.xml"}) << "no result file, scratch file or note";

        if (attach == 0) {
            ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, Dir().c_str()), 0);
            EXPECT_EQ(ValidateVudeFile("one.xml", "result.csv", 0, &completed, 5), 1);
            std::filesystem::remove("result.csv");
            std::filesystem::remove("VUDEFVR.NTS");
        }
        DllEntryPoint(nullptr, 0, nullptr);
    }
}

TEST_F(LifetimeTest, FileVersionNote) {
    Attach();
    char text[16] = "junk";
    EXPECT_EQ(VudeFileVersion(text, sizeof text), -1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(ShutdownRavok(), -1);

    WriteFileBytes("VUDEFVR.NTS", "  2.1 \r\nsecond line\r\n");
    EXPECT_EQ(VudeFileVersion(text, sizeof text), 0);
    EXPECT_STREQ(text, "2.1");
    char small[3];
    EXPECT_EQ(VudeFileVersion(small, sizeof small), 0);
    EXPECT_STREQ(small, "2.");
    char one[1] = {'z'};
    EXPECT_EQ(VudeFileVersion(one, 1), 0);
    EXPECT_EQ(one[0], '\0');
    char untouched[2] = {'z', 'z'};
    EXPECT_EQ(VudeFileVersion(untouched, 0), -1);
    EXPECT_EQ(VudeFileVersion(untouched, -5), -1);
    EXPECT_EQ(untouched[0], 'z');

    EXPECT_EQ(ShutdownRavok(), 0);
    EXPECT_FALSE(FileExists("VUDEFVR.NTS"));
    EXPECT_EQ(ShutdownRavok(), -1);
}

TEST_F(LifetimeTest, UnreadableFileVersionNoteIsMinusOneNotFatal) {
    Attach();
    std::filesystem::create_directory("VUDEFVR.NTS");  // exists, but is no file
    char text[16] = "junk";
    EXPECT_EQ(VudeFileVersion(text, sizeof text), -1);
    EXPECT_STREQ(text, "");
}

TEST_F(LifetimeTest, DebugLogOnlyWithTheFlagFile) {
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        SelectEdition(*profile);
        Attach();
        DllEntryPoint(nullptr, 0, nullptr);
        EXPECT_FALSE(FileExists(profile->debugLogName));
    }
    std::filesystem::create_directory("lcl");
    WriteFileBytes("lcl/debug.flg", "");
    SelectEdition(EDITION_2011_1_3);
    WriteFileBytes("zore103.LOG", "left from an earlier run");
    Attach();
    EXPECT_TRUE(FileExists("zore103.LOG"));
    EXPECT_EQ(ReadFileBytes("zore103.LOG"), "");
    TraceMessageHandler->SetIndent(1);
    MessageInfo(TraceMessageHandler, "LastNonblankRow\n");
    DllEntryPoint(nullptr, 0, nullptr);
    EXPECT_EQ(ReadFileBytes("zore103.LOG"), "    LastNonblankRow\r\n");
}

}  // namespace
