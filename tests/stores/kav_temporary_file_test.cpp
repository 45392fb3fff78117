// The run's scratch files: a relative temporary directory still names the same files when the host changes
// its current directory while a run is open.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "stores/kav_temporary_file.h"
#include "support/library_test.h"
#include "support/temp_dir.h"

namespace {

class KavTemporaryFileTest : public LibraryTest {};

TEST_F(KavTemporaryFileTest, ARelativeDirectoryIsMadeAbsoluteSoTheFileGoesWithItsObject) {
    std::filesystem::create_directory(File("scratch"));
    std::filesystem::create_directory(File("elsewhere"));
    auto* file = new (MainPool) KAV_TEMPORARY_FILE("scratch");
    ASSERT_TRUE(file->IsCreated());
    const std::string path = file->path;
    EXPECT_EQ(path.rfind(Dir() + "/scratch/", 0), 0u) << path;
    EXPECT_TRUE(FileExists(path));
    std::filesystem::current_path(File("elsewhere"));  // as a host's file dialog may do
    delete file;
    EXPECT_FALSE(FileExists(path)) << "deleted by its full path";
    std::filesystem::current_path(Dir());
}

TEST_F(KavTemporaryFileTest, AnEmptyDirectoryIsTheCurrentOneByItsFullPath) {
    auto* file = new (MainPool) KAV_TEMPORARY_FILE("");
    ASSERT_TRUE(file->IsCreated());
    EXPECT_EQ(std::string(file->path).rfind(Dir() + "/", 0), 0u) << file->path;
    delete file;
}

}  // namespace
