// Test fixtures: every test runs in a fresh, empty temporary directory that it may make current.
#pragma once

#include <gtest/gtest.h>

#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it at the end.
class SCRATCH_DIRECTORY {
public:
    SCRATCH_DIRECTORY();
    ~SCRATCH_DIRECTORY();
    SCRATCH_DIRECTORY(const SCRATCH_DIRECTORY&) = delete;
    SCRATCH_DIRECTORY& operator=(const SCRATCH_DIRECTORY&) = delete;

    const std::string& Path() const { return path; }
    // path + "/" + name
    std::string File(const std::string& name) const;

private:
    std::string path;
};

// Fixture: the test runs with a fresh scratch directory as the current directory, as the library's
// files of the current directory ("VUDEFVR.NTS", the debug log, "lcl/debug.flg") require.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string Dir() const { return scratch.Path(); }
    std::string File(const std::string& name) const { return scratch.File(name); }

private:
    SCRATCH_DIRECTORY scratch;
    std::string previousDirectory;
};

// Whole-file helpers for tests.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
