// The live scratch files known to the fatal-error routine: registered while they exist, deleted by it before
// the process ends, and never a reason to fail when the registry is full.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/temporary_file.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/port/scratch_registry.h"
#include "support/temp_dir.h"

namespace {

class ScratchRegistryTest : public TempDirTest {
protected:
    void TearDown() override {
        for (const std::string& path : added) UnregisterScratchFile(path.c_str());
        SetTempDirectory(nullptr);
        TempDirTest::TearDown();
    }
    // Registers path and remembers it for TearDown.
    bool Register(const std::string& path) {
        const bool done = RegisterScratchFile(path.c_str());
        if (done) added.push_back(path);
        return done;
    }
    std::vector<std::string> added;
    POOL pool{4096};
};

TEST_F(ScratchRegistryTest, PathsComeAndGoOneByOne) {
    const int before = RegisteredScratchFileCount();
    ASSERT_TRUE(Register(File("a")));
    ASSERT_TRUE(Register(File("b")));
    EXPECT_EQ(RegisteredScratchFileCount(), before + 2);
    UnregisterScratchFile(File("a").c_str());
    UnregisterScratchFile(File("never").c_str());
    UnregisterScratchFile(nullptr);
    EXPECT_EQ(RegisteredScratchFileCount(), before + 1);
    UnregisterScratchFile(File("a").c_str());  // a second time: already gone
    EXPECT_EQ(RegisteredScratchFileCount(), before + 1);
    UnregisterScratchFile(File("b").c_str());
    EXPECT_EQ(RegisteredScratchFileCount(), before);
}

TEST_F(ScratchRegistryTest, WhatCannotBeKeptIsRefusedAndNothingChanges) {
    const int before = RegisteredScratchFileCount();
    EXPECT_FALSE(Register(""));
    EXPECT_FALSE(RegisterScratchFile(nullptr));
    EXPECT_FALSE(Register(std::string(SCRATCH_REGISTRY_PATH_SIZE, 'p')));
    EXPECT_TRUE(Register(std::string(SCRATCH_REGISTRY_PATH_SIZE - 1, 'p')));
    EXPECT_EQ(RegisteredScratchFileCount(), before + 1);
}

TEST_F(ScratchRegistryTest, AFullRegistryRefusesUntilASlotIsFree) {
    const int room = SCRATCH_REGISTRY_CAPACITY - RegisteredScratchFileCount();
    for (int i = 0; i < room; ++i) ASSERT_TRUE(Register(File("f" + std::to_string(i))));
    EXPECT_FALSE(Register(File("one-too-many")));
    EXPECT_EQ(RegisteredScratchFileCount(), SCRATCH_REGISTRY_CAPACITY);
    // A scratch file made now is still made and deleted by its owner; only the fatal path misses it.
    SetTempDirectory(Dir().c_str());
    {
        TEMPORARY_FILE file;
        ASSERT_TRUE(file.IsCreated());
        EXPECT_TRUE(FileExists(file.name));
    }
    EXPECT_TRUE(std::filesystem::is_empty(Dir()));
    UnregisterScratchFile(File("f0").c_str());
    EXPECT_TRUE(Register(File("after")));
}

TEST_F(ScratchRegistryTest, ScratchFilesAreRegisteredForTheirLifetime) {
    SetTempDirectory(Dir().c_str());
    const int before = RegisteredScratchFileCount();
    TEMPORARY_FILE* first = new (&pool) TEMPORARY_FILE;
    TEMPORARY_FILE* second = new (&pool) TEMPORARY_FILE;
    EXPECT_EQ(RegisteredScratchFileCount(), before + 2);
    delete second;  // the pool gives back in reverse order
    EXPECT_EQ(RegisteredScratchFileCount(), before + 1);
    delete first;
    EXPECT_EQ(RegisteredScratchFileCount(), before);
    // A file that could not be made is not registered.
    SetTempDirectory(File("missing").c_str());
    TEMPORARY_FILE none;
    EXPECT_FALSE(none.IsCreated());
    EXPECT_EQ(RegisteredScratchFileCount(), before);
}

TEST_F(ScratchRegistryTest, DeletingRemovesEveryRegisteredFileAndNoOther) {
    for (const char* name : {"a", "b", "other"}) WriteFileBytes(File(name), "x");
    ASSERT_TRUE(Register(File("a")));
    ASSERT_TRUE(Register(File("b")));
    ASSERT_TRUE(Register(File("gone-already")));
    DeleteRegisteredScratchFiles();
    EXPECT_EQ(RegisteredScratchFileCount(), 0);
    EXPECT_FALSE(FileExists(File("a")));
    EXPECT_FALSE(FileExists(File("b")));
    EXPECT_TRUE(FileExists(File("other")));
}

// The process ends for want of memory (or a damaged installation) in the middle of a run: its live scratch
// files go with it, the report is still the one line, and no other file is touched.
TEST_F(ScratchRegistryTest, TheFatalErrorDeletesTheLiveScratchFiles) {
    SetTempDirectory(Dir().c_str());
    WriteFileBytes(File("data.idx"), "x");
    const auto endWith = [&](bool outOfMemory) {
        new (&pool) TEMPORARY_FILE;
        new (&pool) TEMPORARY_FILE;
        TEMPORARY_FILE* deleted = new (&pool) TEMPORARY_FILE;
        delete deleted;
        if (outOfMemory) OutOfMemory();
        FatalError("Can not access %s", "RULEID.IDX");
    };
    EXPECT_EXIT(endWith(false), testing::ExitedWithCode(1), "^FATAL ERROR: Can not access RULEID.IDX\n$");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), {}), 1) << "only the data file stays";
    EXPECT_EXIT(endWith(true), testing::ExitedWithCode(1), "^FATAL ERROR: Out of main memory\n$");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Dir()), {}), 1) << "only the data file stays";
    EXPECT_TRUE(FileExists(File("data.idx")));
}

// A file kept whole notes in a file of the test that its cut ran.
void NoteCutBack(void* file) {
    WriteFileBytes(static_cast<const std::string*>(file)->c_str(), "cut");
}

// What this process registered is its own: a child made by fork() that ends through the fatal-error routine
// deletes and cuts back only what the child registered itself, and leaves the rest to this process.
TEST_F(ScratchRegistryTest, AForkedChildPutsInOrderOnlyWhatItMade) {
    const std::string parentCut = File("parent-cut");
    const std::string childCut = File("child-cut");
    WriteFileBytes(File("parent.tmp"), "x");
    ASSERT_TRUE(Register(File("parent.tmp")));
    ASSERT_TRUE(RegisterCutBack(NoteCutBack, const_cast<std::string*>(&parentCut)));
    const auto childEnds = [&] {
        WriteFileBytes(File("child.tmp"), "x");
        RegisterScratchFile(File("child.tmp").c_str());
        RegisterCutBack(NoteCutBack, const_cast<std::string*>(&childCut));
        FatalError("%s", "the child gives up");
    };
    EXPECT_EXIT(childEnds(), testing::ExitedWithCode(1), "^FATAL ERROR: the child gives up\n$");
    EXPECT_TRUE(FileExists(File("parent.tmp")));
    EXPECT_FALSE(FileExists(parentCut));
    EXPECT_FALSE(FileExists(File("child.tmp")));
    EXPECT_TRUE(FileExists(childCut));
    // In this process the cut runs once, then the file is forgotten.
    CutBackRegisteredFiles();
    EXPECT_TRUE(FileExists(parentCut));
    std::filesystem::remove(parentCut);
    CutBackRegisteredFiles();
    EXPECT_FALSE(FileExists(parentCut));
}

}  // namespace
