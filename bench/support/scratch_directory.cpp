/*
 * Makes scratch directories with mkdtemp and removes them recursively; path is set only once
 * mkdtemp succeeds, so the destructor skips a directory that was never made.
 */
#include "support/scratch_directory.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

std::string TemporaryBase() {
    const char* base = getenv("TMPDIR");
    return base != nullptr && *base != '\0' ? base : "/tmp";
}

BENCH_SCRATCH::BENCH_SCRATCH(const char* stem) {
    std::string pattern = TemporaryBase() + "/" + stem + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

BENCH_SCRATCH::~BENCH_SCRATCH() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}
