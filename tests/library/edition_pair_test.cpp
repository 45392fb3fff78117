// Two edition libraries in one process, as hosts load them: one linked at build time and another opened
// with dlopen, or both opened with dlopen and RTLD_GLOBAL. Each must be set up as itself and validate with
// its own edition's rows, and unloading one must not end the other's open run. The hosts
// (hosts/edition_pair_host.cpp) run as programs of their own; the rows they write are compared with the
// rows each library writes when it is the only one loaded, here in the test's own process.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "support/run_program.h"
#include "support/sample_submission.h"
#include "support/temp_dir.h"

namespace {

std::string EditionLibrary(const std::string& name) {
    std::stringstream list(RAVOK_EDITION_LIBRARIES);
    for (std::string path; std::getline(list, path, ',');)
        if (path.find("libravok-" + name + ".so") != std::string::npos) return path;
    return "";
}

class EditionPairTest : public TempDirTest {
protected:
    // The result file of the edition's library alone in this process: the whole sample, every row.
    std::vector<std::string> RowsAlone(const std::string& edition) {
        void* library = dlopen(EditionLibrary(edition).c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << dlerror();
        if (library == nullptr) return {};
        auto initialize = reinterpret_cast<decltype(&InitializeRavok)>(dlsym(library, "InitializeRavok"));
        auto validate = reinterpret_cast<decltype(&ValidateVudeFileWithModeOptions)>(
            dlsym(library, "ValidateVudeFileWithModeOptions"));
        EXPECT_EQ(initialize(RAVOK_DATA_DIR, Dir().c_str()), 0);
        int16_t completed = 0;
        const std::string result = File("alone-" + edition + ".csv");
        EXPECT_EQ(validate(SampleSubmissionPath().c_str(), result.c_str(), 0, &completed, 5, 3),
                  SAMPLE_SUBMISSION_RECORDS);
        dlclose(library);
        return TextLines(ReadFileBytes(result));
    }

    // Runs the host with the 2012.1.5 library first and the 2010.1.5 library second and checks what it did.
    void ExpectBothEditionsServed(const std::string& host) {
        const std::vector<std::string> firstRows = RowsAlone("2012.1.5");
        const std::vector<std::string> secondRows = RowsAlone("2010.1.5");
        ASSERT_FALSE(firstRows.empty());
        ASSERT_NE(firstRows, secondRows) << "the sample must tell the two editions apart";
        const size_t firstRecordRows = std::count_if(firstRows.begin(), firstRows.end(), [](const std::string& row) {
            return ExpectedColumn(row, 2) != "99999";
        });

        const PROGRAM_RUN run =
            RunProgram(host, "'" + EditionLibrary("2012.1.5") + "' '" + EditionLibrary("2010.1.5") + "' '" +
                                 RAVOK_DATA_DIR + "' '" + Dir() + "' '" + SampleSubmissionPath() + "' '" + Dir() + "'");
        ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
        const std::string records = std::to_string(SAMPLE_SUBMISSION_RECORDS);
        EXPECT_EQ(run.out, "first version 2012.1.5\n"
                           "second version 2010.1.5\n"
                           "first initialize 0\n"
                           "second initialize 0\n"
                           "first file " + records + " completed 1\n"
                           "second file " + records + " completed 1\n"
                           "first start 0\n"
                           "second unload 0\n"
                           "first stepwise " + records + " records " + std::to_string(firstRecordRows) +
                               " messages end -2\n");
        EXPECT_EQ(TextLines(ReadFileBytes(File("first.csv"))), firstRows);
        EXPECT_EQ(TextLines(ReadFileBytes(File("second.csv"))), secondRows);
    }
};

TEST_F(EditionPairTest, OneLinkedAtBuildTimeAndOneOpened) {
    ExpectBothEditionsServed(EDITION_PAIR_LINKED_HOST);
}

TEST_F(EditionPairTest, BothOpenedGlobally) {
    ExpectBothEditionsServed(EDITION_PAIR_GLOBAL_HOST);
}

}  // namespace
