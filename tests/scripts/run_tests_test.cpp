// The summary that scripts/run-tests prints of a ctest run, over a small CMake project of its own whose
// tests pass, fail and skip themselves in the ways this project's tests do: what it prints must name every
// failing and every skipped test, each skipped one with its reason.
#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// Two labelled tests (as a test program labels its tests), a failing one with its output, a test that
// skips itself with the skip status and says why, GoogleTest's skip with and without a reason (ctest tells
// them by their output, as gtest_discover_tests sets it up), a parameterised test's name, which ctest
// writes with its parameter after the name, and a test that passes only when the line of the labelled
// tests stands in the script's output (RunProgram's program.out) while ctest is still at work.
const char* const PROJECT = R"(cmake_minimum_required(VERSION 3.20)
project(summary NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME passes_too COMMAND true)
set_tests_properties(passes passes_too PROPERTIES LABELS program_tests)
add_test(NAME fails COMMAND sh -c "echo 'the output of the failure'; exit 1")
add_test(NAME fault_kind COMMAND sh -c "echo 'skipped: shims cannot be preloaded <here> & now'; exit 77")
set_tests_properties(fault_kind PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME Suite.Skips COMMAND sh -c
  "printf '[ RUN      ] Suite.Skips\\nfile.cpp:17: Skipped\\nno limit \"here\"\\n\\n[  SKIPPED ] Suite.Skips\\n'")
add_test(NAME Suite.SkipsSilently COMMAND sh -c
  "printf '[ RUN      ] Suite.SkipsSilently\\nfile.cpp:20: Skipped\\n\\n[  SKIPPED ] Suite.SkipsSilently\\n'")
set_tests_properties(Suite.Skips Suite.SkipsSilently PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
add_test(NAME [[Param.Skips/E1  # GetParam() = "1"]] COMMAND sh -c "echo 'skipped: for one parameter'; exit 77")
set_tests_properties([[Param.Skips/E1  # GetParam() = "1"]] PROPERTIES SKIP_RETURN_CODE 77)
add_test(NAME waits_for_the_line COMMAND sh -c
  "for i in $(seq 300); do grep -q '^  program_tests ' '${CMAKE_SOURCE_DIR}/program.out' && exit 0; sleep 0.1; done
   exit 1")
)";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RunTestsTest : public TempDirTest {};

TEST_F(RunTestsTest, SumsUpEveryTestAndGivesTheReasonOfEverySkippedOne) {
    WriteFileBytes("CMakeLists.txt", PROJECT);
    const PROGRAM_RUN configure = RunProgram(RAVOK_CMAKE_COMMAND, "-S . -B build");
    ASSERT_EQ(configure.exitCode, 0) << configure.out << configure.err;

    const PROGRAM_RUN run = RunProgram(std::string(RAVOK_SOURCE_DIR) + "/scripts/run-tests", "build 60");
    const std::string& out = run.out;
    EXPECT_NE(run.exitCode, 0) << "a test failed";
    EXPECT_TRUE(Contains(out, "== tests in build\n")) << out;
    EXPECT_TRUE(Contains(out, "  program_tests                    2 tests ")) << out;
    EXPECT_TRUE(Contains(out, "  (tests of no program label)      6 tests ")) << out;
    EXPECT_TRUE(Contains(out, "tests passed, 1 tests failed out of 8\n")) << out;
    EXPECT_FALSE(Contains(out, "waits_for_the_line")) << "the line of a program is printed when it ends" << out;
    // The failing test with its output, and ctest's list of failures.
    EXPECT_TRUE(Contains(out, "Test #3: fails ")) << out;
    EXPECT_TRUE(Contains(out, "the output of the failure\n")) << out;
    EXPECT_TRUE(Contains(out, "The following tests FAILED:")) << out;
    // Every skipped test once, by name and reason, and no bare line of ctest's for it.
    EXPECT_TRUE(Contains(out, "4 of them skipped (ctest counts them as passed):\n")) << out;
    for (const char* line :
         {"  fault_kind: shims cannot be preloaded <here> & now\n", "  Suite.Skips: no limit \"here\"\n",
          "  Suite.SkipsSilently: (the test gave no reason)\n", "  Param.Skips/E1: for one parameter\n"})
        EXPECT_TRUE(Contains(out, line)) << line << out;
    EXPECT_FALSE(Contains(out, "***Skipped")) << out;
    EXPECT_TRUE(Contains(ReadFileBytes("build/ctest.log"), "***Skipped")) << "the log keeps ctest's whole output";
}

}  // namespace
