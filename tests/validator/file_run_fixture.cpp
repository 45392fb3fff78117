// The file-run fixture.
#include "file_run_fixture.h"

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "include/ravok.h"
#include "support/child_answer.h"

namespace {

constexpr uid_t NOBODY = 65534;

}  // namespace

// Pads n to six digits, so 1 gives "P000001" and 42 gives "P000042"; the 16-byte buffer holds any
// int.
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
    // The flag starts at COMPLETED_UNTOUCHED, so a call that never writes it shows as such in the
    // result.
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

std::string AsUnprivilegedUser(const std::function<std::string()>& body) {
    const CHILD_ANSWER answer = AskChild([&](std::string& said) {
        // Only a root child drops its groups, group and user; if any of these fails it exits 77,
        // which is read as skipped. A child that is not root runs body as itself.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)) return 77;
        said = body();
        // An empty answer exits 0; otherwise it exits 2 and passes on what body said.
        return said.empty() ? 0 : 2;
    });
    if (answer.status < 0) return "the child did not end";
    if (answer.status == 77) return SKIPPED_UNPRIVILEGED;
    // A nonzero status with nothing said, such as a crash in body, becomes "the child failed".
    return answer.status == 0 ? "" : answer.said.empty() ? "the child failed" : answer.said;
}

bool GiveToUnprivilegedUser(const std::string& path) {
    const bool root = geteuid() == 0;
    // When not root, the file goes to the test's own user and group, which the child keeps.
    return chown(path.c_str(), root ? NOBODY : geteuid(), root ? NOBODY : getegid()) == 0;
}

std::string FileRunTest::DataSetForAnyUser() {
    const std::string data = File("data");
    std::filesystem::copy(RAVOK_DATA_DIR, data);
    std::filesystem::permissions(data, std::filesystem::perms(0755));
    for (const auto& entry : std::filesystem::directory_iterator(data))
        std::filesystem::permissions(entry.path(), std::filesystem::perms(0644));
    // Lets other users search the test's directory to reach the copy, without listing it.
    chmod(Dir().c_str(), 0711);
    return data;
}
