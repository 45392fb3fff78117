// What scripts/build prints while a long stage runs, with a stand-in for cmake on the path that writes the
// build tool's "[n/N]" lines: elsewhere than on a terminal (as in CI) a line at every tenth of the steps,
// on a terminal one line whose count is rewritten; the stage's line, the warnings and the end of a failing
// log stay as they were, and the log keeps every line.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

// The stand-in: a build of $STEPS steps, with a warning when $WARN or $FAIL is set and a failure when $FAIL
// is; configuring says so. With $PRINTED, the file the build's output goes to, each step waits until its
// line of progress has been printed there, as a step of a real build takes its time while the line of the
// step before is shown. Lines held back would hold the build for ever: a step waits 30 seconds at most, and
// once one has waited in vain (noted in $PRINTED.late) no later step waits.
const char* const CMAKE = R"SH(#!/bin/sh
if [ "$1" = "--build" ]; then
  i=1
  while [ "$i" -le "$STEPS" ]; do
    echo "[$i/$STEPS] Building CXX object step$i.o"
    if [ -n "${PRINTED:-}" ] && [ ! -e "$PRINTED.late" ]; then
      polls=0
      until grep -q "($i of $STEPS steps)" "$PRINTED"; do
        polls=$((polls + 1))
        if [ "$polls" -gt 1500 ]; then echo "$i" >"$PRINTED.late"; break; fi
        sleep 0.02
      done
    fi
    i=$((i + 1))
  done
  if [ -n "${WARN:-}${FAIL:-}" ]; then echo "step.cpp:1:1: warning: unused variable"; fi
  if [ -n "${FAIL:-}" ]; then echo "FAILED: step.o"; exit 1; fi
else
  echo "-- Configuring done"
fi
)SH";

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class BuildProgressTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        WriteFileBytes("cmake", CMAKE);
        ASSERT_EQ(RunProgram("chmod", "+x cmake").exitCode, 0);
        folder = File("build");
    }
    // scripts/build with the stand-in first on the path, its output into the file printed when one is named;
    // through `script` on a terminal of its own.
    PROGRAM_RUN Build(const std::string& environment, bool terminal = false, const std::string& printed = "") {
        WriteFileBytes("build.sh", "PATH='" + Dir() + "':\"$PATH\" " + environment + " '" + RAVOK_SOURCE_DIR +
                                       "/scripts/build' '" + folder + "'" +
                                       (printed.empty() ? "" : " >'" + printed + "'") + "\n");
        if (!terminal) return RunProgram("sh", "build.sh");
        return RunProgram("script", "-qec 'sh build.sh' /dev/null </dev/null");
    }
    std::string folder;
};

TEST_F(BuildProgressTest, ALineAtEveryTenthOfTheStepsElsewhereThanOnATerminal) {
    const PROGRAM_RUN run = Build("STEPS=25");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string stage = folder + ": building everything... ";
    std::string expected = folder + ": configuring... done\n" + stage + "\n";
    for (const int tenth : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        const int step = (tenth * 25 + 9) / 10;
        expected += stage + std::to_string(tenth * 10) + "% (" + std::to_string(step) + " of 25 steps)\n";
    }
    EXPECT_EQ(run.out, expected + stage + "done\n");
    const std::string log = ReadFileBytes(folder + "/build.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 26) << log;
}

// Each line is printed when its step is done, not when the build tool's output has filled a buffer or
// ended (an awk reading its input in blocks showed the lines of a build's tenths minutes late, or at its end).
TEST_F(BuildProgressTest, EachLineComesWhenItsStepIsDone) {
    const std::string printed = File("printed.txt");
    const PROGRAM_RUN run = Build("STEPS=10 PRINTED='" + printed + "'", false, printed);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(FileExists(printed + ".late"))
        << "the first step whose line came late: " << ReadFileBytes(printed + ".late");
    EXPECT_NE(ReadFileBytes(printed).find("100% (10 of 10 steps)\n"), std::string::npos) << ReadFileBytes(printed);
}

TEST_F(BuildProgressTest, OneRewrittenLineOnATerminal) {
    const PROGRAM_RUN run = Build("STEPS=25", true);
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    const std::string stage = folder + ": building everything... ";
    EXPECT_TRUE(Contains(run.out, stage + "\r" + stage + "1/25 steps\033[K\r" + stage + "2/25 steps")) << run.out;
    EXPECT_TRUE(Contains(run.out, "\r" + stage + "25/25 steps\033[K\r" + stage + "\033[Kdone\r\n")) << run.out;
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 2) << "one line a stage: " << run.out;
}

// A stage without the build tool's lines prints its one line as before, and the warnings follow the
// stages; a failing stage ends with the end of the log after its progress.
TEST_F(BuildProgressTest, StagesWithoutStepsWarningsAndFailuresKeepTheirLines) {
    const PROGRAM_RUN none = Build("STEPS=0 WARN=1");
    EXPECT_EQ(none.exitCode, 0) << none.err;
    EXPECT_EQ(none.out, folder + ": configuring... done\n" + folder + ": building everything... done\n" + folder +
                            ": 1 compiler warnings (with their context in " + folder +
                            "/build.log):\nstep.cpp:1:1: warning: unused variable\n");

    const PROGRAM_RUN failed = Build("STEPS=10 FAIL=1");
    EXPECT_EQ(failed.exitCode, 1);
    const std::string stage = folder + ": building everything... ";
    EXPECT_TRUE(Contains(failed.out, stage + "100% (10 of 10 steps)\n" + stage + "failed\n---- the end of " + folder +
                                         "/build.log:\n"))
        << failed.out;
    EXPECT_TRUE(Contains(failed.out, "FAILED: step.o\n---- the whole output is in " + folder + "/build.log\n"))
        << failed.out;
}

}  // namespace
