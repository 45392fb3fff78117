// The file layer: logical drives, "\" as a separator, and the status codes of the file calls.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/files/file_layer.h"
#include "support/temp_dir.h"

namespace {

// A digit followed by a colon is a logical drive prefix, and it is removed here. A letter drive
// keeps its prefix. Every backslash becomes a slash.
TEST(FileLayerTest, MapsLogicalDrivesAndBackslashes) {
    struct MAP_CASE {
        const char* path;
        const char* mapped;
    };
    const MAP_CASE cases[] = {
        {"1:name.txt", "name.txt"}, {"9:\\dir\\f", "/dir/f"}, {"C:x", "C:x"},
        {"C:\\dir\\f", "C:/dir/f"}, {"1", "1"},                {"", ""},
    };
    char out[64];
    for (const MAP_CASE& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_STREQ(MapLogicalDrive(out, sizeof out, c.path), c.mapped);
    }
    // After initialization, all LOGICAL_DRIVE_COUNT entries are empty strings, so drive 0 maps to
    // the bare relative path.
    InitializeFileLayer();
    ASSERT_NE(LogicalDriveTable, nullptr);
    for (int16_t drive = 0; drive < LOGICAL_DRIVE_COUNT; ++drive) EXPECT_STREQ(LogicalDriveTable[drive], "");
    EXPECT_STREQ(MapLogicalDrive(out, sizeof out, "0:a\\b"), "a/b");
    ShutdownFileLayer();
    // Shutdown releases the table and sets its pointer back to null.
    EXPECT_EQ(LogicalDriveTable, nullptr);
}

TEST(FileLayerTest, PathThatDoesNotFitIsRefusedNotCut) {
    // The buffer holds seven characters plus the terminator. "1:1234567" fits once the prefix is
    // removed; "12345678" would need nine bytes, so it is refused and out is left empty.
    char out[8];
    EXPECT_STREQ(MapLogicalDrive(out, sizeof out, "1:1234567"), "1234567");
    EXPECT_EQ(MapLogicalDrive(out, sizeof out, "12345678"), nullptr);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(MapLogicalDrive(out, sizeof out, nullptr), nullptr);
    // A 2000-character path is refused by FileOpen with a negative result.
    EXPECT_LT(FileOpen(std::string(2000, 'a').c_str(), FILE_READ), 0);
}

class FileLayerFileTest : public TempDirTest {};

TEST_F(FileLayerFileTest, StatusCodes) {
    // The files are made through the fixture's File paths and then reached by relative names, with
    // a drive prefix or backslashes.
    WriteFileBytes(File("sub_f.txt"), "x");
    std::filesystem::create_directory(File("sub"));
    WriteFileBytes(File("sub/g.txt"), "y");
    EXPECT_EQ(FileAccess("1:sub_f.txt", 0), 0);
    EXPECT_EQ(FileAccess("sub\\g.txt", FILE_READ | FILE_WRITE), 0);
    EXPECT_EQ(FileAccess("missing.txt", 0), -1);
    EXPECT_EQ(FileAccess("", 0), -1);
    EXPECT_EQ(FileAccess(nullptr, 0), -1);

    const int32_t handle = FileOpen("sub\\g.txt", FILE_READ);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(FileClose(handle), 0);
    EXPECT_EQ(FileClose(-1), -1);
    EXPECT_LT(FileOpen("missing.txt", FILE_READ), 0);
    EXPECT_LT(FileOpenShared("sub", FILE_READ, SHARE_READ), 0);  // a directory is not a file

    // A second delete of the same file returns -1.
    EXPECT_EQ(FileDelete("1:sub_f.txt"), 0);
    EXPECT_FALSE(FileExists(File("sub_f.txt")));
    EXPECT_EQ(FileDelete("sub_f.txt"), -1);
}

}  // namespace
