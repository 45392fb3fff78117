// Scratch files: fresh names, created exclusively in the temporary directory, deleted with their owner.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "foundation/files/cache.h"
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

// A scratch file is opened again by name to be written: it is its owner's to read and write whatever the
// umask, which would otherwise leave an owner who is not the superuser a file it may not write.
TEST_F(TemporaryFileTest, AScratchFileIsItsOwnersToReadAndWriteWhateverTheUmask) {
    const mode_t previous = umask(0);
    for (const mode_t mask : {0277, 0222, 0077, 0}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        umask(mask);
        TEMPORARY_FILE file;
        struct stat info {};
        ASSERT_EQ(stat(file.name, &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    umask(previous);
}

// A scratch file is opened again only as the very file its exclusive creation made. What another user puts at
// its name in a directory that others may write (a link to a file of the host's, a file of their own) is not
// opened, followed or emptied, and a file that the open itself made where the name had gone is taken back.
TEST_F(TemporaryFileTest, AScratchFileIsOpenedOnlyAsTheFileItsCreationMade) {
    const std::string victim = File("victim");
    const struct {
        const char* what;
        std::function<void(const std::string& name)> swap;  // null: the name is left as it was made
    } cases[] = {
        {"the file made", nullptr},
        {"a symbolic link to another file",
         [&](const std::string& name) { std::filesystem::create_symlink(victim, name); }},
        {"a second link to another file",
         [&](const std::string& name) { ASSERT_EQ(link(victim.c_str(), name.c_str()), 0); }},
        {"another plain file", [&](const std::string& name) { WriteFileBytes(name, "theirs"); }},
        {"nothing", [](const std::string&) {}},
    };
    for (const int16_t mode : {OpenRead, OpenUpdate, OpenCreate, OpenCreateUpdate})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << c.what);
            WriteFileBytes(victim, "the host's");
            TEMPORARY_FILE file;
            const std::string name = file.name;
            if (c.swap) {
                std::filesystem::remove(name);
                c.swap(name);
            }
            const std::string before = FileExists(name) ? ReadFileBytes(name) : "";
            {
                CACHE cache(name.c_str(), mode, 1, 16, nullptr, HALT_NEVER);
                EXPECT_EQ(cache.IsOpen(), c.swap == nullptr);
            }
            EXPECT_EQ(ReadFileBytes(victim), "the host's");
            if (c.swap) {
                EXPECT_EQ(FileExists(name) ? ReadFileBytes(name) : "", before) << "what stands there is kept";
                EXPECT_EQ(FileExists(name), std::string(c.what) != "nothing") << "a file made there is taken back";
            }
        }
}

}  // namespace
