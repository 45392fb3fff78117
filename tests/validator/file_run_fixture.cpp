// The file-run fixture.
#include "file_run_fixture.h"

#include <cstdio>

#include "include/ravok.h"

SAMPLE_RECORD Patient(int n) {
    char id[16];
    snprintf(id, sizeof id, "P%06d", n);
    return CleanRecord().With("PatientId", id);
}

std::string FileRunTest::Write(const std::string& name, const std::string& xml) {
    const std::string path = File(name);
    WriteFileBytes(path, xml);
    return path;
}

std::string FileRunTest::Submission(const std::string& name, const std::vector<SAMPLE_RECORD>& records) {
    std::vector<std::string> elements;
    for (const SAMPLE_RECORD& record : records) elements.push_back(RecordElement(record));
    return Write(name, SubmissionXml(elements));
}

WHOLE_FILE_RESULT FileRunTest::Whole(const std::string& xmlPath, int16_t maxLevel, int16_t mode) {
    WHOLE_FILE_RESULT out{0, COMPLETED_UNTOUCHED, {}};
    const std::string csv = ResultPath();
    out.result = mode < 0 ? ValidateVudeFile(xmlPath.c_str(), csv.c_str(), 0, &out.completed, maxLevel)
                          : ValidateVudeFileWithModeOptions(xmlPath.c_str(), csv.c_str(), 0, &out.completed,
                                                            maxLevel, mode);
    out.rows = ResultRows(csv);
    return out;
}

std::vector<std::vector<HOST_MESSAGE>> FileRunTest::Stepwise(const std::string& xmlPath, int16_t maxLevel) {
    std::vector<std::vector<HOST_MESSAGE>> records;
    EXPECT_EQ(StartValidatingVudeFile(xmlPath.c_str(), maxLevel), 0);
    int16_t next;
    while ((next = ValidateNextVudeRecord()) == 0) records.push_back(Messages());
    EXPECT_EQ(next, -2) << "the records end at the root's end tag";
    StopValidatingVudeFile();
    return records;
}
