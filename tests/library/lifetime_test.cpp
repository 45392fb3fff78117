// The library shell: attach and detach, directories, the file-version note, and the version triple.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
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

    // What a run leaves when the note's writing fails: an empty note, which holds no version.
    WriteFileBytes("VUDEFVR.NTS", "");
    strcpy(text, "junk");
    EXPECT_EQ(VudeFileVersion(text, sizeof text), -1);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(ShutdownRavok(), 0);
    EXPECT_FALSE(FileExists("VUDEFVR.NTS"));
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

// The debug log is made only as a plain file at its name, which each edition has its own of: a link there to
// a file of the host's ends the load as a log that cannot be created, and the file keeps its content.
TEST_F(LifetimeTest, ADebugLogNameThatIsALinkEndsTheLoadAndEmptiesNothing) {
    std::filesystem::create_directory("lcl");
    WriteFileBytes("lcl/debug.flg", "");
    WriteFileBytes("victim", "the host's\n");
    for (const EDITION_PROFILE* profile : {&EDITION_2012_1_5, &EDITION_2010_1_5}) {
        SCOPED_TRACE(profile->name);
        SelectEdition(*profile);
        const std::string log = profile->debugLogName;
        std::filesystem::create_symlink("victim", log);
        EXPECT_EXIT(Attach(), testing::ExitedWithCode(1), "^FATAL ERROR: Can not create \"" + log + "\"\n$");
        EXPECT_EQ(ReadFileBytes("victim"), "the host's\n");
        std::filesystem::remove(log);
    }
}

// How a C host linked with the library ended under an address-space limit.
enum class LOAD_OUTCOME { RAN, LOADER_FAILED, FATAL, OTHER };

// Runs the example host (linked with the current edition; without arguments it only prints its usage) under
// an address-space limit of kilobytes; err receives what it wrote to standard error.
[[maybe_unused]] LOAD_OUTCOME RunHostUnderLimit(long kilobytes, std::string& err) {
    const pid_t child = fork();
    if (child == 0) {
        const int errFile = open("load.err", O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int nothing = open("/dev/null", O_WRONLY);
        if (errFile < 0 || nothing < 0 || dup2(errFile, 2) < 0 || dup2(nothing, 1) < 0) _exit(120);
        const rlim_t bytes = static_cast<rlim_t>(kilobytes) * 1024;
        const rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(121);
        execl(RAVOK_EXAMPLE_HOST, RAVOK_EXAMPLE_HOST, static_cast<char*>(nullptr));
        _exit(122);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return LOAD_OUTCOME::OTHER;
    err = ReadFileBytes("load.err");
    if (!WIFEXITED(status)) return LOAD_OUTCOME::OTHER;
    const int code = WEXITSTATUS(status);
    if (code == 4 && err.rfind("usage:", 0) == 0) return LOAD_OUTCOME::RAN;
    // The dynamic loader's own failure to map or set up the program: the host's affair, not the library's.
    if (code == 127) return LOAD_OUTCOME::LOADER_FAILED;
    if (code == 1 && (err == "FATAL ERROR: Out of main memory\n" || err == "FATAL ERROR: Cannot allocate pool\n"))
        return LOAD_OUTCOME::FATAL;
    return LOAD_OUTCOME::OTHER;
}

// Memory that cannot be had while the library's load hook builds its pools ends the process through the
// fatal-error routine with one of its memory texts, at every limit: never an abort from an exception that
// could not be raised. The limits swept lie below the least with which the host runs, down far enough to
// reach the loader's own failures; the least is found by halving.
TEST_F(LifetimeTest, MemoryMissingAtLoadEndsThroughTheFatalErrorRoutine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than any limit here allows";
#else
    std::string err;
    long low = 1024;
    long high = 1L << 20;
    if (RunHostUnderLimit(high, err) != LOAD_OUTCOME::RAN) GTEST_SKIP() << "the host does not run here: " << err;
    while (high - low > 16) {
        const long middle = (low + high) / 2;
        (RunHostUnderLimit(middle, err) == LOAD_OUTCOME::RAN ? high : low) = middle;
    }
    int fatal = 0;
    int loaderFailed = 0;
    for (long kilobytes = high; kilobytes > 1024 && kilobytes > high - 3072; kilobytes -= 16) {
        const LOAD_OUTCOME outcome = RunHostUnderLimit(kilobytes, err);
        EXPECT_NE(outcome, LOAD_OUTCOME::OTHER) << kilobytes << " kB: " << err;
        fatal += outcome == LOAD_OUTCOME::FATAL;
        loaderFailed += outcome == LOAD_OUTCOME::LOADER_FAILED;
    }
    EXPECT_GT(fatal, 0) << "no limit met the load hook";
    EXPECT_GT(loaderFailed, 0) << "the sweep did not reach below the load hook";
#endif
}

}  // namespace
