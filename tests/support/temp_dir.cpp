// Scratch directories and file helpers for the tests.
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Falls back to /tmp when TMPDIR is unset or empty; mkdtemp overwrites the trailing six X's of
// pattern in place, so pattern holds the created directory's name afterwards.
SCRATCH_DIRECTORY::SCRATCH_DIRECTORY() {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ravok-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

SCRATCH_DIRECTORY::~SCRATCH_DIRECTORY() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path, ignored);
}

std::string SCRATCH_DIRECTORY::File(const std::string& name) const {
    return path + "/" + name;
}

void TempDirTest::SetUp() {
    // Saved before switching so TearDown can restore it before the scratch member's destructor
    // removes the directory.
    previousDirectory = std::filesystem::current_path().string();
    std::filesystem::current_path(scratch.Path());
}

void TempDirTest::TearDown() {
    std::filesystem::current_path(previousDirectory);
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) {
    // Existence only, not readability; relative paths resolve against the scratch directory while
    // the fixture runs.
    return access(path.c_str(), F_OK) == 0;
}
