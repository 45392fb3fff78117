// A run's scratch files on a real, nearly full device: the temporary directory on a small tmpfs mounted in a
// private mount namespace, left with one page to a few pages free (where the machine allows no mount, the
// I/O shim's full-device mode stands in). A submission of a hundred records, one of them heavy with
// messages, goes through the C interface in a child process, whole and stepwise: each fails with nothing
// of its run left behind and only the first rows of the full result, or gives every row; once there is room the same run reads every record. The
// fault driver (../fault_driver.cpp) fails every single call on the temporary directory under the shim;
// this shows the same on a device that really fills up.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "support/run_program.h"
#include "support/sample_record.h"
#include "support/sample_submission.h"
#include "support/submission_file.h"
#include "support/temp_dir.h"

namespace {

// The child's completion flag before a call: a failed call must leave it so.
constexpr int16_t COMPLETED_UNTOUCHED = 7;
// Exit status of a helper that cannot make a device of its own here.
constexpr int NO_DEVICE = 77;
// The small device, and the room left on it for a run: from a page, a step of a page at a time, to more
// than a run of the submission needs.
constexpr const char* DEVICE_OPTIONS = "size=256k,mode=0700";
constexpr int64_t PAGE = 4096;
constexpr int64_t MOST_ROOM = 16 * PAGE;

std::string SelfPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

int EntriesIn(const std::string& dir) {
    int n = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) ++n;
    return n;
}

// ---------------------------------------------------------------- the child: what a host calls

struct CHILD {
    std::string data;
    std::string sample;
    std::string temp;
    std::string out;
};

// The current record's messages, one line each: record, index, level, rule, tag, text. Stops at an entry that
// cannot be read (the run then failed and is gone): false.
bool DumpMessages(FILE* dump, int record) {
    const int32_t n = NumVudeMessages(0);
    for (int32_t i = 1; i <= n; ++i) {
        int32_t level = 0, rule = 0;
        char text[512], tag[256];
        if (GetVudeMessageEntry(i, &level, 0, &rule, text, sizeof text) != 0 ||
            GetVudeMessageEntryTagName(i, tag, sizeof tag) != 0)
            return false;
        fprintf(dump, "%d %d %d %d %s %s\n", record, i, level, rule, tag, text);
    }
    return true;
}

void WholeFile(const CHILD& child, const char* name) {
    int16_t completed = COMPLETED_UNTOUCHED;
    const std::string csv = child.out + "/" + name + ".csv";
    const int32_t result = ValidateVudeFileWithModeOptions(child.sample.c_str(), csv.c_str(), 0, &completed, 5, 3);
    printf("%s %ld %d %d\n", name, static_cast<long>(result), completed, EntriesIn(child.temp));
}

// step START AGGREGATE RECORDS LAST QUERY LEFT-BEFORE-STOP LEFT-AFTER-STOP (QUERY -1: a message query failed)
void Stepwise(const CHILD& child, const char* name) {
    FILE* dump = fopen((child.out + "/" + name + ".txt").c_str(), "w");
    const int16_t start = StartValidatingVudeFile(child.sample.c_str(), 5);
    const int32_t aggregate = start == 0 ? StartVudeAggregateComputing(0) : 0;
    int records = 0;
    int16_t last = start;
    int query = 0;
    while (start == 0 && (last = ValidateNextVudeRecord()) == 0) {
        ++records;
        if (!DumpMessages(dump, records)) {
            query = -1;
            break;
        }
    }
    if (last == -2) {
        const int32_t n = NumVudeAggregateMessages(0);
        for (int32_t i = 1; i <= n; ++i) {
            int32_t level = 0, rule = 0;
            char text[512];
            if (GetVudeAggregateMessageEntry(i, &level, 0, &rule, text, sizeof text) != 0) {
                query = -1;
                break;
            }
            fprintf(dump, "file %d %d %d %s\n", i, level, rule, text);
        }
    }
    fclose(dump);
    const int before = EntriesIn(child.temp);
    StopValidatingVudeFile();
    printf("%s %d %ld %d %d %d %d %d\n", name, start, static_cast<long>(aggregate), records, last, query, before,
           EntriesIn(child.temp));
}

int ChildMain(const CHILD& child, const std::string& release) {
    DllEntryPoint(nullptr, 1, nullptr);
    if (InitializeRavok(child.data.c_str(), child.temp.c_str()) != 0) return 3;
    WholeFile(child, "full");
    Stepwise(child, "fullstep");
    if (unlink(release.c_str()) != 0) return 4;
    WholeFile(child, "room");
    ShutdownRavok();
    DllEntryPoint(nullptr, 0, nullptr);
    printf("end %d\n", EntriesIn(child.temp));
    return 0;
}

// ---------------------------------------------------------------- the parent: children and their outcomes

// Runs this program in child mode with the given arguments and environment additions, after prepare (run in
// the new process before the program starts; false ends it with NO_DEVICE); its output goes through files in
// dir.
CHILD_RUN RunChild(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env,
                   const std::string& dir, const std::function<bool()>& prepare = nullptr) {
    std::vector<std::string> argv = {SelfPath()};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunChildProgram(argv, env, dir + "/child.out", dir + "/child.err", prepare, NO_DEVICE);
}

// The environment that preloads the shim on dir. A sanitized program accepts a library loaded before its
// runtime only when told so; the shim itself is built without the sanitizers.
std::map<std::string, std::string> ShimEnvironment(const std::string& dir) {
    const char* asan = getenv("ASAN_OPTIONS");
    std::string options = asan != nullptr ? asan : "";
    options += std::string(options.empty() ? "" : ":") + "verify_asan_link_order=0";
    return {{"LD_PRELOAD", RAVOK_IO_SHIM}, {"RAVOK_FAULT_IO_DIR", dir}, {"ASAN_OPTIONS", options}};
}

// One line of the child's report: its name and numbers.
struct PHASE {
    std::string name;
    std::vector<long> numbers;
    std::string line;
};

std::map<std::string, PHASE> ParsePhases(const std::string& out) {
    std::map<std::string, PHASE> phases;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        PHASE phase;
        phase.line = line;
        fields >> phase.name;
        for (long n; fields >> n;) phase.numbers.push_back(n);
        phases[phase.name] = phase;
    }
    return phases;
}

// Whether the stepwise phase's numbers say it failed as its calls should: a failed start, file-level start,
// record or message query, and the run gone at once with nothing of it left behind.
bool StepwiseFailedCleanly(const PHASE& phase) {
    const std::vector<long>& n = phase.numbers;
    return n.size() == 7 && (n[0] == -1 || n[1] == -1 || n[3] == -1 || n[4] == -1) && n[5] == 0 && n[6] == 0;
}

// ---------------------------------------------------------------- a nearly full device

// The submission of the device tests: DEVICE_RECORDS records with a row each (an element the record does not
// know), and in the middle one whose long unknown elements give messages that outgrow the record store's
// window, so that its text file needs room on the device there.
constexpr int DEVICE_RECORDS = 100;
constexpr int HEAVY_RECORD = 50;
constexpr int HEAVY_ELEMENTS = 20;

void WriteDeviceSubmission(const std::string& path) {
    std::vector<std::string> records;
    for (int n = 1; n <= DEVICE_RECORDS; ++n) {
        char patient[16];
        snprintf(patient, sizeof patient, "P%06d", n);
        std::string record = RecordElement(CleanRecord().With("PatientId", patient));
        std::string extra = "<Unlisted/>";
        for (int i = 0; n == HEAVY_RECORD && i < HEAVY_ELEMENTS; ++i)
            extra += "<" + std::string(200, 'L') + std::to_string(i) + "/>";
        record.insert(record.find('>') + 1, extra);
        records.push_back(record);
    }
    WriteFileBytes(path, SubmissionXml(records));
}

class NearlyFullDeviceTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        WriteDeviceSubmission(Submission());
    }
    std::string Submission() { return File("device.xml"); }

    // The child on a temporary directory of a device with only room bytes free, made in a mount namespace of
    // its own (so that it goes with the child); NO_DEVICE when no device can be made here.
    CHILD_RUN OnSmallDevice(int64_t room, const std::string& dir) {
        const std::string device = dir + "/device";
        std::filesystem::create_directories(device);
        std::filesystem::create_directories(dir + "/out");
        return RunChild({"--device", RAVOK_DATA_DIR, Submission(), device + "/temp", dir + "/out", device + "/filler"},
                        {}, dir, [&] {
                            return unshare(CLONE_NEWNS) == 0 &&
                                   mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                                   mount("ravok-full", device.c_str(), "tmpfs", 0, DEVICE_OPTIONS) == 0 &&
                                   Fill(device, room) && mkdir((device + "/temp").c_str(), 0700) == 0;
                        });
    }

    // The same under the shim, which refuses every write that would grow a file of the temporary directory
    // while the flag file exists, as a full device does: where no device can be made, it stands in for one.
    CHILD_RUN UnderShim(const std::string& dir) {
        std::filesystem::create_directories(dir + "/temp");
        std::filesystem::create_directories(dir + "/out");
        WriteFileBytes(dir + "/full", "");
        std::map<std::string, std::string> env = ShimEnvironment(dir + "/temp");
        env["RAVOK_FAULT_FULL"] = dir + "/full";
        return RunChild({"--device", RAVOK_DATA_DIR, Submission(), dir + "/temp", dir + "/out", dir + "/full"}, env,
                        dir);
    }

    // A filler file that leaves room bytes free on the device at dir.
    static bool Fill(const std::string& dir, int64_t room) {
        struct statvfs device {};
        if (statvfs(dir.c_str(), &device) != 0) return false;
        int64_t left = static_cast<int64_t>(device.f_bavail) * static_cast<int64_t>(device.f_frsize) - room;
        const int fd = open((dir + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || left < 0) return false;
        const std::string block(4096, 'f');
        for (; left > 0; left -= static_cast<int64_t>(block.size()))
            if (write(fd, block.data(), static_cast<size_t>(std::min<int64_t>(left, 4096))) < 0) return false;
        close(fd);
        return statvfs(dir.c_str(), &device) == 0 &&
               static_cast<int64_t>(device.f_bavail) * static_cast<int64_t>(device.f_frsize) == room;
    }

    // On the full device the whole file fails with nothing of its run left, or (with room enough) gives
    // every row; the stepwise run likewise; once there is room the whole file reads every record. The
    // records the failed whole file wrote rows for (a row each, and more for the heavy one), or -1 when it
    // did not fail.
    int ExpectFailureOrResultThenRoom(const CHILD_RUN& run, const std::string& dir, bool mustFail) {
        EXPECT_EQ(run.signal, 0) << run.err;
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::map<std::string, PHASE> phases = ParsePhases(run.out);
        const std::vector<std::string> rows = TextLines(ReadFileBytes(dir + "/out/full.csv"));
        const std::vector<std::string> all = TextLines(ReadFileBytes(dir + "/out/room.csv"));
        const std::string records = std::to_string(DEVICE_RECORDS);
        EXPECT_EQ(phases["room"].line, "room " + records + " 1 0") << "with room the run reads every record";
        EXPECT_EQ(all.size(), static_cast<size_t>(DEVICE_RECORDS + HEAVY_ELEMENTS));
        const bool failed = phases["full"].line == "full -1 " + std::to_string(COMPLETED_UNTOUCHED) + " 0";
        EXPECT_TRUE(failed || (!mustFail && phases["full"].line == "full " + records + " 1 0" && rows == all))
            << phases["full"].line << ": the whole file fails and nothing of its run is left, or it gives every row";
        EXPECT_TRUE(rows.size() <= all.size() && std::equal(rows.begin(), rows.end(), all.begin()))
            << "a failed call leaves only rows of the full result, in order";
        const PHASE& step = phases["fullstep"];
        const bool stepDone = step.numbers.size() == 7 && step.numbers[0] == 0 &&
                              step.numbers[2] == DEVICE_RECORDS && step.numbers[3] == -2;
        EXPECT_TRUE(stepDone || StepwiseFailedCleanly(step)) << step.line;
        EXPECT_EQ(phases["end"].line, "end 0");
        return failed ? static_cast<int>(std::min(rows.size(), static_cast<size_t>(HEAVY_RECORD))) : -1;
    }
};

TEST_F(NearlyFullDeviceTest, OnASmallDeviceTheRunFailsLeavingNothingAndWorksOnceThereIsRoom) {
    // With a page free the run's files cannot all be made; with a few pages they can, until the heavy
    // record's messages need more in the middle of the file; with more the run has room.
    int failedAtStart = 0, failedMidFile = 0, done = 0;
    for (int64_t room = PAGE; room <= MOST_ROOM; room += PAGE) {
        SCOPED_TRACE(testing::Message() << room << " bytes free");
        const std::string dir = File("room" + std::to_string(room));
        const CHILD_RUN run = OnSmallDevice(room, dir);
        if (run.exitCode == NO_DEVICE) break;
        const int rowsBefore = ExpectFailureOrResultThenRoom(run, dir, room == PAGE);
        ++(rowsBefore < 0 ? done : rowsBefore == 0 ? failedAtStart : failedMidFile);
    }
    if (failedAtStart + failedMidFile + done == 0)
        GTEST_SKIP() << "no device can be made here (not the superuser, or no mount namespace): the shim stands in";
    printf("rooms of 1 to %lld pages: failed before the first record %d, in the middle of the file %d, done %d\n",
           static_cast<long long>(MOST_ROOM / PAGE), failedAtStart, failedMidFile, done);
    EXPECT_GT(failedMidFile, 0) << "some room lets the run start and fills up under it";
    EXPECT_GT(done, 0) << "the most room is enough";
}

TEST_F(NearlyFullDeviceTest, UnderTheShimAFullDeviceFailsTheRunLeavingNothingAndRoomEndsIt) {
    ExpectFailureOrResultThenRoom(UnderShim(File("shim")), File("shim"), true);
}

}  // namespace

int main(int argc, char** argv) {
    // The child: --device DATA SUBMISSION TEMP OUT RELEASE.
    if (argc == 7 && strcmp(argv[1], "--device") == 0) return ChildMain({argv[2], argv[3], argv[4], argv[5]}, argv[6]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
