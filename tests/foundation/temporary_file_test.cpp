// Scratch files: fresh names, created exclusively in the temporary directory, deleted with their owner.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "foundation/files/temporary_file.h"
#include "support/temp_dir.h"

namespace {

class TemporaryFileTest : public TempDirTest {
protected:
    void TearDown() override {
        SetTempDirectory(nullptr);
        TempDirTest::TearDown();
    }
    POOL pool{4096};
};

TEST_F(TemporaryFileTest, EmptySettingUsesTheCurrentDirectory) {
    TEMPORARY_FILE* a = new (&pool) TEMPORARY_FILE;
    TEMPORARY_FILE* b = new (&pool) TEMPORARY_FILE;
    EXPECT_STRNE(a->name, b->name);
    for (const TEMPORARY_FILE* file : {a, b}) {
        EXPECT_LE(strlen(file->name), static_cast<size_t>(TEMPORARY_NAME_LENGTH));
        EXPECT_EQ(ReadFileBytes(File(file->name)), "");
        EXPECT_TRUE(FileExists(File(file->name)));
    }
    const std::string nameB = b->name;
    const std::string nameA = a->name;
    delete b;
    EXPECT_FALSE(FileExists(File(nameB)));
    EXPECT_TRUE(FileExists(File(nameA)));
    delete a;
    EXPECT_FALSE(FileExists(File(nameA)));
    EXPECT_TRUE(std::filesystem::is_empty(Dir()));
}

TEST_F(TemporaryFileTest, FilesLieInTheTemporaryDirectory) {
    std::filesystem::create_directory(File("scratch"));
    SetTempDirectory("scratch");
    EXPECT_STREQ(TempDirectory, "scratch/");
    TEMPORARY_FILE first;
    TEMPORARY_FILE second;
    EXPECT_STRNE(first.name, second.name);
    for (const char* name : {first.name, second.name}) {
        EXPECT_EQ(std::string(name).rfind("scratch/", 0), 0u);
        EXPECT_LE(strlen(name + strlen("scratch/")), static_cast<size_t>(TEMPORARY_NAME_LENGTH));
        EXPECT_TRUE(FileExists(File(name)));
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(File("scratch")), {}), 2);
}

TEST_F(TemporaryFileTest, DirectorySettingIsBoundedAndKeepsItsSeparator) {
    SetTempDirectory("dir\\");
    EXPECT_STREQ(TempDirectory, "dir\\");
    SetTempDirectory(std::string(400, 'd').c_str());
    EXPECT_EQ(std::string(TempDirectory), std::string(TEMP_DIRECTORY_SIZE - 2, 'd') + "/");
    SetTempDirectory("");
    EXPECT_STREQ(TempDirectory, "");
}

TEST_F(TemporaryFileTest, BackslashDirectoryIsAccepted) {
    std::filesystem::create_directories(File("a/b"));
    SetTempDirectory("a\\b");
    TEMPORARY_FILE file;
    EXPECT_EQ(std::string(file.name).rfind("a/b/", 0), 0u);
    EXPECT_TRUE(FileExists(File(file.name)));
}

// The directory is the host's choice: an unusable one is a refusal for the owner, never the end of the host.
TEST_F(TemporaryFileTest, MissingDirectoryLeavesTheFileUncreated) {
    SetTempDirectory("missing");
    {
        TEMPORARY_FILE file;
        EXPECT_FALSE(file.IsCreated());
        EXPECT_STREQ(file.name, "");
    }
    SetTempDirectory("");
    TEMPORARY_FILE file;
    EXPECT_TRUE(file.IsCreated());
}

// Whether a directory takes files is told by making one and removing it, so that a call can refuse before it
// has touched anything of the host's and leaves nothing behind; the directory is mapped as every path is.
TEST_F(TemporaryFileTest, WhetherADirectoryTakesFilesIsToldLeavingNothingThere) {
    std::filesystem::create_directories(File("a/b"));
    WriteFileBytes(File("plain"), "");
    const struct {
        const char* directory;
        int16_t takes;
    } cases[] = {
        {"", 1}, {"a/b/", 1}, {"a\\b\\", 1}, {"7:a/b/", 1}, {"missing/", 0}, {"plain/", 0}, {"a/b/plain/", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TemporaryDirectoryTakesFiles(c.directory), c.takes) << c.directory;
    EXPECT_TRUE(std::filesystem::is_empty(File("a/b"))) << "no file is left";
}

}  // namespace
