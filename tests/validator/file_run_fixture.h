// Fixture of the file-run tests: submission files made from sample records in the test's directory, the
// whole-file calls with their results and rows, and the stepwise calls with each record's messages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "run_fixture.h"
#include "support/submission_file.h"

// The clean record of patient number n ("P000001" ...), so that no two records of a file are one identity.
SAMPLE_RECORD Patient(int n);

// What a whole-file call gave: its result, the completion flag (COMPLETED_UNTOUCHED unless the call set it)
// and the rows of the result file.
constexpr int16_t COMPLETED_UNTOUCHED = 7;
struct WHOLE_FILE_RESULT {
    int32_t result;
    int16_t completed;
    std::vector<std::string> rows;
};

// The superuser searches any directory: a check of what a user may do runs in a child that is the
// unprivileged user nobody (65534), or the test's own user when that is not root. "" when body held, else
// what did not; SKIPPED_UNPRIVILEGED when no child can become that user here.
constexpr const char* SKIPPED_UNPRIVILEGED = "skipped";
std::string AsUnprivilegedUser(const std::function<std::string()>& body);
// Makes path the property of the user AsUnprivilegedUser's child becomes; false when that fails.
bool GiveToUnprivilegedUser(const std::string& path);

class FileRunTest : public RunTest {
protected:
    // A copy of the data set in the test's directory that any user reaches, wherever the build lies, with the
    // test's directory made searchable for all; its path.
    std::string DataSetForAnyUser();

    // Writes the document to name in the test's directory; its path.
    std::string Write(const std::string& name, const std::string& xml);
    // A submission file of these records.
    std::string Submission(const std::string& name, const std::vector<SAMPLE_RECORD>& records);

    // ValidateVudeFile into "result.csv" (mode < 0), or ValidateVudeFileWithModeOptions with mode.
    WHOLE_FILE_RESULT Whole(const std::string& xmlPath, int16_t maxLevel = 5, int16_t mode = -1);
    // Opens a stepwise run on the file and reads every record; each record's messages in turn. The run is
    // stopped after the records ended (the test fails when a call does not answer as expected).
    std::vector<std::vector<HOST_MESSAGE>> Stepwise(const std::string& xmlPath, int16_t maxLevel = 5);

    std::string ResultPath() { return File("result.csv"); }
};
