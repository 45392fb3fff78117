// How a run's files live and die with the process around them: a child made by fork() leaves its parent's
// open run alone however it ends; a process short of descriptors fails a run and goes on; and a result file
// holds whole rows only, after a fatal exit in the middle of a file as after a file that reached the length
// limit or a full device.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "file_run_fixture.h"
#include "foundation/files/cache.h"
#include "foundation/files/file_layer.h"
#include "foundation/memory/fatal_error.h"
#include "include/ravok.h"
#include "validator/validator.h"

namespace {

using RECORD_MESSAGES = std::vector<std::vector<HOST_MESSAGE>>;

// Records with messages of their own: a list over its limit in every other one, a refused value (a load
// message, whose rule id comes from the rule-id index) in every third.
std::vector<SAMPLE_RECORD> MixedRecords(int count) {
    std::vector<SAMPLE_RECORD> records;
    for (int n = 1; n <= count; ++n) {
        SAMPLE_RECORD record = n % 2 == 1 ? WithItems(Patient(n), "Races", "Race", "1", 3) : Patient(n);
        if (n % 3 == 0) record.With("Age", "abc");
        records.push_back(record);
    }
    return records;
}

// The record number of a result row (its third column; the identities hold no comma).
int RowRecord(const std::string& row) {
    const size_t second = row.find(',', row.find(',') + 1);
    return std::atoi(row.c_str() + second + 1);
}

// Leaves a test's result file length limit behind in any case.
struct RESULT_FILE_LIMIT_FOR_TEST {
    explicit RESULT_FILE_LIMIT_FOR_TEST(int32_t limit) { ResultFileLengthLimit = limit; }
    ~RESULT_FILE_LIMIT_FOR_TEST() { ResultFileLengthLimit = FILE_LENGTH_LIMIT; }
};

// Runs body in a child process that may hold at most limit descriptors at once (the ones it has included),
// then lifts the limit and runs after, and ends the child with 0 when both answered true.
[[noreturn]] void UnderDescriptorLimit(rlim_t limit, const std::function<bool()>& body,
                                       const std::function<bool()>& after) {
    rlimit previous{};
    getrlimit(RLIMIT_NOFILE, &previous);
    const rlimit low{limit, previous.rlim_max};
    setrlimit(RLIMIT_NOFILE, &low);
    const bool underLimit = body();
    setrlimit(RLIMIT_NOFILE, &previous);
    std::_Exit(underLimit && after() ? 0 : 2);
}

class RunFilesTest : public FileRunTest {
protected:
    // The run's scratch files in the temporary directory (the test's directory).
    std::set<std::string> ScratchFiles() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
            const std::string name = entry.path().filename().string();
            if (name.size() == 12 && name.rfind("rv", 0) == 0 && name.substr(8) == ".tmp") names.insert(name);
        }
        return names;
    }
    // A copy of the data set, in the test's directory under name.
    std::string CopyOfDataSet(const std::string& name) {
        const std::string data = File(name);
        std::filesystem::copy(RAVOK_DATA_DIR, data);
        return data;
    }
    // The whole-file call on xml into the result file with the data set in data, in a child process that
    // is expected to end through the fatal-error routine with a text that matches pattern.
    void ExpectFatalWholeFile(const std::string& data, const std::string& xml, const std::string& pattern) {
        const std::string result = ResultPath();
        EXPECT_EXIT(
            {
                InitializeRavok(data.c_str(), Dir().c_str());
                int16_t completed = COMPLETED_UNTOUCHED;
                ValidateVudeFile(xml.c_str(), result.c_str(), 0, &completed, 5);
                std::_Exit(0);
            },
            testing::ExitedWithCode(1), pattern);
    }
};

// How a child made by fork() ends while its parent has a run open.
struct CHILD_ENDING {
    const char* name;
    int exitCode;
    void (*end)();
};

const CHILD_ENDING CHILD_ENDINGS[] = {
    // An exit runs the library's unload hook.
    {"exits normally", 0,
     [] {
         DllEntryPoint(nullptr, 0, nullptr);
         std::_Exit(0);
     }},
    // A start ends the run that is open, then the child's own run makes and deletes files of its own.
    {"starts and stops a run of its own, then exits", 0,
     [] {
         const bool started = StartMdmVudeValidating(5) == 0;
         StopMdmVudeValidating();
         DllEntryPoint(nullptr, 0, nullptr);
         std::_Exit(started ? 0 : 3);
     }},
    {"ends through the fatal-error routine", 1, [] { FatalError("%s", "the child's data files are damaged"); }},
};

TEST_F(RunFilesTest, AForkedChildLeavesTheParentsRunAlone) {
    const std::string xml = Submission("six.xml", MixedRecords(6));
    const RECORD_MESSAGES expected = Stepwise(xml);
    ASSERT_EQ(expected.size(), 6u);

    ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
    RECORD_MESSAGES read;
    ASSERT_EQ(ValidateNextVudeRecord(), 0);
    read.push_back(Messages());
    const std::set<std::string> scratch = ScratchFiles();
    ASSERT_FALSE(scratch.empty());

    for (const CHILD_ENDING& ending : CHILD_ENDINGS) {
        SCOPED_TRACE(ending.name);
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The fatal report is expected; it is not the test's output.
            const int quiet = open("/dev/null", O_WRONLY);
            dup2(quiet, STDERR_FILENO);
            ending.end();
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), ending.exitCode);
        EXPECT_EQ(ScratchFiles(), scratch) << "the parent's scratch files are all still there";
        // The parent reads on, to the messages of a run that no child came near.
        ASSERT_EQ(ValidateNextVudeRecord(), 0);
        read.push_back(Messages());
    }
    int16_t next;
    while ((next = ValidateNextVudeRecord()) == 0) read.push_back(Messages());
    EXPECT_EQ(next, -2);
    EXPECT_EQ(read, expected);
    StopValidatingVudeFile();
    EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(RunFilesTest, ADescriptorLimitFailsARunAndNeverEndsTheHost) {
#if defined(__SANITIZE_ADDRESS__)
    // Its runtime checks an object's type through a pipe of its own, which it cannot open with no descriptor
    // left: it then takes a virtual call it has not seen before for one on a bad object, and ends the run.
    GTEST_SKIP() << "the sanitizer's type check needs descriptors of its own";
#endif
    const std::string xml = Submission("six.xml", MixedRecords(6));
    const WHOLE_FILE_RESULT normal = Whole(xml);
    ASSERT_EQ(normal.result, 6);
    ASSERT_FALSE(normal.rows.empty());
    const RECORD_MESSAGES stepwise = Stepwise(xml);
    const std::string underLimit = File("under-limit.csv");
    const std::string withRoom = File("with-room.csv");

    // From no descriptor left beside the standard ones (and the test's own) to room for a whole run: the
    // data files, the submission, the result file and the scratch files each meet the limit somewhere.
    for (rlim_t limit = 4; limit <= 20; ++limit) {
        SCOPED_TRACE(limit);
        int16_t wholeCompleted = COMPLETED_UNTOUCHED;
        int32_t wholeResult = 0;
        RECORD_MESSAGES stepwiseRead;
        int16_t start = 0;
        int16_t last = 0;
        const auto body = [&] {
            wholeResult = ValidateVudeFile(xml.c_str(), underLimit.c_str(), 0, &wholeCompleted, 5);
            start = StartValidatingVudeFile(xml.c_str(), 5);
            if (start == 0) {
                while ((last = ValidateNextVudeRecord()) == 0) stepwiseRead.push_back(Messages());
                StopValidatingVudeFile();
            }
            return true;
        };
        const auto after = [&] {
            bool good = true;
            const auto check = [&](bool holds, const char* what) {
                if (!holds) fprintf(stderr, "limit %d: %s\n", static_cast<int>(limit), what);
                good = good && holds;
            };
            // Under the limit: the normal result, or a failure with the first rows of the normal one.
            if (wholeResult == normal.result) {
                check(wholeCompleted == 1 && ResultRows(underLimit) == normal.rows, "whole: normal rows");
            } else {
                check(wholeResult == -1, "whole: the normal result or -1");
                check(wholeCompleted == COMPLETED_UNTOUCHED, "whole: completed left alone");
                const std::vector<std::string> rows = FileExists(underLimit) ? ResultRows(underLimit)
                                                                             : std::vector<std::string>{};
                check(rows.size() <= normal.rows.size() &&
                          std::equal(rows.begin(), rows.end(), normal.rows.begin()),
                      "whole: the first rows of the normal result");
            }
            check(start == 0 || start == -1, "stepwise: a start answers 0 or -1");
            check(stepwiseRead.size() <= stepwise.size() &&
                      std::equal(stepwiseRead.begin(), stepwiseRead.end(), stepwise.begin()),
                  "stepwise: the records read are the normal ones");
            check(start != 0 || last == -2 || last == -1, "stepwise: the records end or the run fails");
            check(start != 0 || last == -1 || stepwiseRead.size() == stepwise.size(), "stepwise: all records");
            check(ScratchFiles().empty(), "no scratch file left");
            // With descriptors again, the next runs work.
            int16_t completed = COMPLETED_UNTOUCHED;
            check(ValidateVudeFile(xml.c_str(), withRoom.c_str(), 0, &completed, 5) == normal.result &&
                      completed == 1 && ResultRows(withRoom) == normal.rows,
                  "whole with room: the normal result");
            check(Stepwise(xml) == stepwise, "stepwise with room: the normal messages");
            return good;
        };
        // Exit status 1 would be the fatal-error routine; 2 a run that answered wrongly (the reason on stderr).
        EXPECT_EXIT(UnderDescriptorLimit(limit, body, after), testing::ExitedWithCode(0), "");
    }
}

// The library calls of a run, counted, with a refusal for want of descriptors made to happen just before
// call number refuseBefore (none for 0): the host's own VudeFileVersion, with no descriptor left, cannot
// open the version note. Each call's answer goes into the transcript.
class CALLS_WITH_A_REFUSAL {
public:
    explicit CALLS_WITH_A_REFUSAL(int refuseBefore) : refuseBefore(refuseBefore) {}

    template <typename CALL>
    auto operator()(CALL call) {
        if (++count == refuseBefore) Refuse();
        return call();
    }
    int Count() const { return count; }
    void Note(const std::string& what, int32_t answer) { transcript.push_back(what + " " + std::to_string(answer)); }

    std::vector<std::string> transcript;

private:
    void Refuse() {
        const uint32_t before = FileOpenShortages();
        const int lowestFree = dup(STDIN_FILENO);
        close(lowestFree);
        rlimit previous{};
        getrlimit(RLIMIT_NOFILE, &previous);
        const rlimit none{static_cast<rlim_t>(lowestFree), previous.rlim_max};
        setrlimit(RLIMIT_NOFILE, &none);
        char version[16];
        const int32_t refused = VudeFileVersion(version, sizeof version);
        setrlimit(RLIMIT_NOFILE, &previous);
        EXPECT_EQ(refused, -1);
        EXPECT_NE(FileOpenShortages(), before) << "the note was refused for want of a descriptor";
    }

    int refuseBefore;
    int count = 0;
};

// The current record's messages and its patient as the host reads them, each query a call.
void ReadMessages(CALLS_WITH_A_REFUSAL& calls) {
    const int32_t total = calls([] { return NumVudeMessages(0); });
    for (int32_t i = 1; i <= total; ++i) {
        int32_t level = 0, rule = 0;
        char text[512] = "";
        char tag[256] = "";
        const int32_t entry = calls([&] { return GetVudeMessageEntry(i, &level, 0, &rule, text, sizeof text); });
        const int32_t named = calls([&] { return GetVudeMessageEntryTagName(i, tag, sizeof tag); });
        const int16_t forTag = calls([&] { return ValidateVudeFieldValue(tag); });
        calls.transcript.push_back(std::to_string(entry) + " " + std::to_string(named) + " " + std::to_string(level) +
                                   " " + std::to_string(rule) + " " + tag + " (" + std::to_string(forTag) + ") " +
                                   text);
    }
    char patient[32] = "";
    const int32_t value = calls([&] { return GetVudeFieldValue("PatientId", patient, sizeof patient); });
    calls.transcript.push_back("patient " + std::to_string(value) + " " + patient);
}

// The run's file-level messages, the same way.
void ReadFileLevelMessages(CALLS_WITH_A_REFUSAL& calls) {
    const int32_t total = calls([] { return NumVudeAggregateMessages(0); });
    for (int32_t i = 1; i <= total; ++i) {
        int32_t level = 0, rule = 0;
        char text[512] = "";
        const int32_t entry =
            calls([&] { return GetVudeAggregateMessageEntry(i, &level, 0, &rule, text, sizeof text); });
        calls.transcript.push_back("file " + std::to_string(entry) + " " + std::to_string(level) + " " +
                                   std::to_string(rule) + " " + text);
    }
}

// The file-level messages, read again after they are cleared, then the run's stop.
void EndRun(CALLS_WITH_A_REFUSAL& calls, void (*stop)()) {
    ReadFileLevelMessages(calls);
    calls.Note("cleared", calls([] { return ClearVudeAggregateData(); }));
    ReadFileLevelMessages(calls);
    calls([stop] {
        stop();
        return 0;
    });
}

// A refusal for want of descriptors between two calls of an open run, in a call of the host's that is not
// the run's, is none of the run's: before every call of a stepwise run and of a host-record run with the
// file-level checks, the run goes on with its normal answers and messages.
TEST_F(RunFilesTest, ARefusalBetweenTheCallsOfARunIsNotTheRuns) {
    std::vector<SAMPLE_RECORD> records = MixedRecords(3);
    records.push_back(Patient(4).With("FacilityId", "FAC0002"));
    const std::string xml = Submission("four.xml", records);
    // A host's record holds no refused value: the host fills the others.
    const std::vector<SAMPLE_RECORD> hostFilled = {records[0], records[1], records[3]};
    const auto stepwise = [&](int refuseBefore) {
        CALLS_WITH_A_REFUSAL calls(refuseBefore);
        calls.Note("start", calls([&] { return StartValidatingVudeFile(xml.c_str(), 5); }));
        calls.Note("file-level", calls([] { return StartVudeAggregateComputing(0); }));
        int16_t next;
        while ((next = calls([] { return ValidateNextVudeRecord(); })) == 0) ReadMessages(calls);
        calls.Note("end", next);
        EndRun(calls, StopValidatingVudeFile);
        return calls;
    };
    const auto hostRecords = [&](int refuseBefore) {
        CALLS_WITH_A_REFUSAL calls(refuseBefore);
        calls.Note("start", calls([] { return StartMdmVudeValidating(5); }));
        calls.Note("file-level", calls([] { return StartVudeAggregateComputing(0); }));
        for (const SAMPLE_RECORD& record : hostFilled) {
            MEM_DM_SCHEMA* filled = host->Fill(record);
            calls.Note("record", calls([&] { return ValidateMdmVudeRecord(filled); }));
            ReadMessages(calls);
        }
        EndRun(calls, StopMdmVudeValidating);
        return calls;
    };
    // The version note that the refused call cannot open is there: the submission names its version.
    ASSERT_EQ(Whole(xml).result, 4);
    using SCRIPT = std::function<CALLS_WITH_A_REFUSAL(int)>;
    for (const SCRIPT& run : {SCRIPT(stepwise), SCRIPT(hostRecords)}) {
        const CALLS_WITH_A_REFUSAL normal = run(0);
        ASSERT_GT(normal.Count(), 15);
        ASSERT_TRUE(std::any_of(normal.transcript.begin(), normal.transcript.end(),
                                [](const std::string& line) { return line.rfind("file 0 1 9901", 0) == 0; }));
        for (int refuseBefore = 2; refuseBefore <= normal.Count(); ++refuseBefore)
            EXPECT_EQ(run(refuseBefore).transcript, normal.transcript) << "a refusal before call " << refuseBefore;
    }
}

// Whatever the umask, a user who is not the superuser gets the run that the superuser gets: the run's scratch
// files, made and then opened again to be written, are their owner's to read and write. (A stepwise run: a
// whole-file call makes its result file twice, whose mode is the user's to choose.)
TEST_F(RunFilesTest, AnyUmaskGivesAUserTheNormalRun) {
    const std::string xml = Submission("mixed.xml", MixedRecords(4));
    chmod(xml.c_str(), 0644);
    const RECORD_MESSAGES normal = Stepwise(xml);
    ASSERT_EQ(normal.size(), 4u);
    const std::string data = DataSetForAnyUser();
    const std::string own = File("own");
    std::filesystem::create_directory(own);
    ASSERT_TRUE(GiveToUnprivilegedUser(own));
    std::string skipped;
    for (const mode_t mask : {0277, 0222}) {
        SCOPED_TRACE(testing::Message() << "umask " << std::oct << mask);
        const std::string failed = AsUnprivilegedUser([&]() -> std::string {
            umask(mask);
            if (InitializeRavok(data.c_str(), own.c_str()) != 0) return "InitializeRavok";
            if (StartValidatingVudeFile(xml.c_str(), 5) != 0) return "the start";
            RECORD_MESSAGES records;
            while (ValidateNextVudeRecord() == 0) records.push_back(Messages());
            StopValidatingVudeFile();
            return records == normal ? "" : "other messages after " + std::to_string(records.size()) + " records";
        });
        if (failed == SKIPPED_UNPRIVILEGED) skipped = "no child can drop to user nobody";
        else EXPECT_EQ(failed, "");
    }
    EXPECT_TRUE(std::filesystem::is_empty(own)) << "no scratch file is left";
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

TEST_F(RunFilesTest, AFatalExitMidFileLeavesWholeRowsOnly) {
    // Forty records with a row each, more than one window of the result file, then a refused value, whose
    // rule id is looked up in the rule-id index.
    std::vector<SAMPLE_RECORD> records;
    for (int n = 1; n <= 40; ++n) records.push_back(WithItems(Patient(n), "Races", "Race", "1", 3));
    records.push_back(Patient(41).With("Age", "abc"));
    const std::string xml = Submission("forty-one.xml", records);
    const WHOLE_FILE_RESULT normal = Whole(xml);
    ASSERT_EQ(normal.result, 41);
    std::string before;
    for (const std::string& row : normal.rows)
        if (RowRecord(row) < 41) before += row + "\r\n";
    ASSERT_GT(before.size(), 1024u);

    // The data set with its rule-id index cut after the header block: the first lookup meets a block that
    // the file does not have.
    const std::string data = CopyOfDataSet("data");
    const std::string ruleIds = data + "/RULEID.IDX";
    const std::string header = ReadFileBytes(ruleIds).substr(0, 2);
    std::filesystem::resize_file(ruleIds, static_cast<uint8_t>(header[0]) | static_cast<uint8_t>(header[1]) << 8);

    ExpectFatalWholeFile(data, xml, "^FATAL ERROR: BTREE: Invalid pointer");
    // Every row of the records before the fatal one, each whole, and nothing after them.
    EXPECT_EQ(ReadFileBytes(ResultPath()), before);
    EXPECT_TRUE(ScratchFiles().empty());
}

TEST_F(RunFilesTest, AMissingDataFileStillEndsTheProcess) {
    const std::string xml = Submission("one.xml", {Patient(1)});
    // Data files that InitializeRavok does not look for; each is opened when a run starts.
    for (const char* name : {"RULEID.IDX", "DTEARLY.CSV", "PDOTLKUP.IDX"}) {
        SCOPED_TRACE(name);
        const std::string data = CopyOfDataSet(std::string("without-") + name);
        std::filesystem::remove(data + "/" + name);
        ExpectFatalWholeFile(data, xml, "^FATAL ERROR: Can not access \"" + data + "/" + name + "\"");
        EXPECT_TRUE(ScratchFiles().empty());
    }
}

TEST_F(RunFilesTest, TheFileLengthLimitCutsTheResultFileBackToWholeRows) {
    const std::string xml = Submission("many.xml", std::vector<SAMPLE_RECORD>(100, WithItems(Patient(1), "Races",
                                                                                            "Race", "1", 3)));
    const WHOLE_FILE_RESULT normal = Whole(xml);
    ASSERT_EQ(normal.result, 100);
    const std::string normalBytes = ReadFileBytes(ResultPath());
    // Inside a window of the file, on a window's end, a byte short of a row's end, on a row's end.
    const size_t rowEnd = normalBytes.find("\r\n", 2000) + 2;
    for (const size_t limit : {size_t{1000}, size_t{1536}, rowEnd - 1, rowEnd}) {
        SCOPED_TRACE(limit);
        WHOLE_FILE_RESULT cut{};
        {
            const RESULT_FILE_LIMIT_FOR_TEST lowered(static_cast<int32_t>(limit));
            cut = Whole(xml);
        }
        EXPECT_EQ(cut.result, -1);
        EXPECT_EQ(cut.completed, COMPLETED_UNTOUCHED);
        // The whole rows that fit, and nothing of the row that did not.
        EXPECT_EQ(ReadFileBytes(ResultPath()), normalBytes.substr(0, normalBytes.rfind("\r\n", limit - 2) + 2));
        EXPECT_TRUE(ScratchFiles().empty());
    }
}

// A limit on the size of files (with SIGXFSZ ignored, as a host may run) fails whichever write reaches it:
// a write-back of the rows on the way, or the last one, when the result file is closed. Wherever it falls
// across the last rows, the file holds whole rows of the normal result only; tiny limits, which the scratch
// files meet first, leave it empty.
TEST_F(RunFilesTest, AFileSizeLimitAnywhereLeavesWholeRowsOnly) {
    // One identity throughout keeps the scratch files far smaller than the rows.
    const std::string xml =
        Submission("many.xml", std::vector<SAMPLE_RECORD>(150, WithItems(Patient(1), "Races", "Race", "1", 3)));
    const WHOLE_FILE_RESULT normal = Whole(xml);
    ASSERT_EQ(normal.result, 150);
    const std::string normalBytes = ReadFileBytes(ResultPath());
    const size_t size = normalBytes.size();
    ASSERT_GT(size, 4096u);
    std::vector<size_t> limits = {0, 1};
    for (size_t limit = size - 520; limit <= size; ++limit) limits.push_back(limit);
    const std::string result = ResultPath();
    const auto sweep = [&] {
        signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG instead of ending the process
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        bool good = true;
        for (const size_t limit : limits) {
            const rlimit lowered{static_cast<rlim_t>(limit), previous.rlim_max};
            setrlimit(RLIMIT_FSIZE, &lowered);
            int16_t completed = COMPLETED_UNTOUCHED;
            const int32_t answer = ValidateVudeFile(xml.c_str(), result.c_str(), 0, &completed, 5);
            setrlimit(RLIMIT_FSIZE, &previous);
            const std::string bytes = ReadFileBytes(result);
            const bool whole = bytes == normalBytes.substr(0, bytes.size()) &&
                               (bytes.empty() || bytes.compare(bytes.size() - 2, 2, "\r\n") == 0);
            const bool answered = limit >= size ? answer == 150 && completed == 1 && bytes == normalBytes
                                                : answer == -1 && completed == COMPLETED_UNTOUCHED;
            if (!whole || !answered) {
                const std::string end = bytes.substr(bytes.size() < 12 ? 0 : bytes.size() - 12);
                fprintf(stderr, "limit %zu: %d, %zu bytes ending \"%s\"\n", limit, static_cast<int>(answer),
                        bytes.size(), end.c_str());
                good = false;
            }
        }
        std::_Exit(good ? 0 : 2);
    };
    EXPECT_EXIT(sweep(), testing::ExitedWithCode(0), "");
}

}  // namespace
