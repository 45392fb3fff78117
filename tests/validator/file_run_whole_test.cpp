// Whole-file runs end to end on the data set: what the result and the completion flag say for every way a
// file can end, which rows each mode and level writes, and that a result file the system refuses, at its
// creation or while it is written, is a failure result and never the end of the host.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "file_run_fixture.h"
#include "foundation/files/file_layer.h"
#include "include/ravok.h"
#include "support/time_limit.h"
#include "validator/validator.h"

namespace {

using ROWS = std::vector<std::string>;

const std::string TOO_MANY_RACES = "FAC0001,P000001,1,Races,2,0,Too many items";
const std::string PREDOT_VERSION_3 =
    "FAC0002,P000003,3,AisCodes[].AisPredot,3,7004,AIS PreDot codes are version AIS 2005 but do not match the AIS "
    "Version used";
const std::string ONE_FACILITY =
    "9999999999,9999999999,99999,FacilityId,1,9901,\"The Facility ID must be consistent throughout the file -- "
    "that is, only one Facility ID per file\"";
const std::string ONE_AIS_VERSION =
    "9999999999,9999999999,99999,AisVersion,4,9904,More than one AIS Version has been used in the submission file";

class FileRunWholeTest : public FileRunTest {
protected:
    // Three records: a list over its limit in the first, a second facility and another AIS version in the
    // third; the file-level checks report both at the end.
    std::string ThreeRecords() {
        return Submission("three.xml", {WithItems(Patient(1), "Races", "Race", "1", 3), Patient(2),
                                        Patient(3).With("FacilityId", "FAC0002").With("AisVersion", "3")});
    }
};

TEST_F(FileRunWholeTest, EmptyRootIsAFileReadToItsEnd) {
    for (const char* xml : {"<VudeRecords VUDEVersion=\"2.1\"></VudeRecords>\n", "<VudeRecords/>", "<VudeRecords>\n  \n</VudeRecords>"}) {
        const WHOLE_FILE_RESULT r = Whole(Write("empty.xml", xml));
        EXPECT_EQ(r.result, 0) << xml;
        EXPECT_EQ(r.completed, 1) << xml;
        EXPECT_TRUE(FileExists(ResultPath()));
        EXPECT_EQ(r.rows, ROWS{}) << xml;
    }
}

TEST_F(FileRunWholeTest, ATopElementOtherThanTheRootIsRefused) {
    const std::string record = RecordElement(Patient(1));
    // The root is only ever the top element: one of that name further down does not make a file of records.
    for (const std::string& xml : {"<vuderecords>" + record + "</vuderecords>",
                                   "<Other><VudeRecords>" + record + "</VudeRecords></Other>", std::string("<Other/>")}) {
        const WHOLE_FILE_RESULT r = Whole(Write("wrong.xml", xml));
        EXPECT_EQ(r.result, -1) << xml;
        EXPECT_EQ(r.completed, COMPLETED_UNTOUCHED) << xml;
        EXPECT_TRUE(FileExists(ResultPath())) << "the first pass's file stays";
        EXPECT_EQ(r.rows, ROWS{}) << xml;
    }
}

// What a call refused before any record is read must leave: -1 from both whole-file calls with completed
// alone and the earlier rows at csv, and -1 from the stepwise start with no run open. "" when all held,
// else what did not.
std::string RefusedWithNothingChanged(const std::string& submission, const std::string& csv,
                                      const std::string& earlier) {
    std::string failed;
    const auto check = [&](bool held, const char* what) {
        if (!held) failed += std::string(failed.empty() ? "" : "; ") + what;
    };
    WriteFileBytes(csv, earlier);
    int16_t completed = COMPLETED_UNTOUCHED;
    check(ValidateVudeFile(submission.c_str(), csv.c_str(), 0, &completed, 5) == -1, "whole file: -1");
    check(completed == COMPLETED_UNTOUCHED, "whole file: completed left alone");
    check(ReadFileBytes(csv) == earlier, "whole file: the earlier rows kept");
    check(ValidateVudeFileWithModeOptions(submission.c_str(), csv.c_str(), 0, &completed, 5, 3) == -1, "modes: -1");
    check(completed == COMPLETED_UNTOUCHED, "modes: completed left alone");
    check(ReadFileBytes(csv) == earlier, "modes: the earlier rows kept");
    check(StartValidatingVudeFile(submission.c_str(), 5) == -1, "stepwise start: -1");
    check(ValidateNextVudeRecord() == -1, "stepwise: no run open");
    return failed;
}

// A call refused before any record is read changes nothing: a result file of an earlier run keeps its rows,
// and no run is left open. The reader's positions are 32-bit, so a file of 2 GB or more (a sparse file, well
// formed at its start) is refused unread; a temporary directory that takes no scratch file is refused before
// the result file is touched: one that is missing or no directory, and one that may be written but not
// searched (mode 0600), which only a user who is not the superuser meets. Both the whole-file and the
// stepwise start refuse.
TEST_F(FileRunWholeTest, ARefusedCallLeavesAnExistingResultFileUntouched) {
    const std::string large = Submission("large.xml", {Patient(1)});
    std::error_code failed;
    std::filesystem::resize_file(large, 0x80000000ull, failed);
    if (failed) GTEST_SKIP() << "no sparse 2 GB file here";
    const std::string clean = Submission("clean.xml", {Patient(1)});
    WriteFileBytes(File("plain_file"), "");
    // The user of the child reaches the submission, the result file, its own temporary directory and a copy
    // of the data set, wherever the build lies.
    std::filesystem::create_directory(File("unsearchable"));
    const std::string data = DataSetForAnyUser();
    WriteFileBytes(ResultPath(), "");
    for (const std::string& path : {File("unsearchable"), ResultPath()}) ASSERT_TRUE(GiveToUnprivilegedUser(path));
    chmod(File("unsearchable").c_str(), 0600);
    chmod(clean.c_str(), 0644);
    const struct {
        const char* why;
        std::string submission;
        std::string tempDir;
        bool unprivileged;
    } cases[] = {
        {"a file of 2 GB", large, Dir(), false},
        {"a missing temporary directory", clean, File("missing"), false},
        {"a temporary directory that is a file", clean, File("plain_file"), false},
        {"a temporary directory that may be written but not searched", clean, File("unsearchable"), true},
    };
    const std::string earlier = "rows of an earlier run\r\n";
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto refused = [&] {
            if (InitializeRavok(data.c_str(), c.tempDir.c_str()) != 0) return std::string("InitializeRavok");
            return RefusedWithNothingChanged(c.submission, ResultPath(), earlier);
        };
        const std::string what = c.unprivileged ? AsUnprivilegedUser(refused) : refused();
        if (what == SKIPPED_UNPRIVILEGED) skipped = std::string("no child can drop to user nobody for: ") + c.why;
        else EXPECT_EQ(what, "");
    }
    EXPECT_FALSE(FileExists(File("missing")));
    EXPECT_TRUE(std::filesystem::is_empty(File("unsearchable")));

    // One byte less is a length the reader's positions reach.
    std::filesystem::resize_file(large, 0x7FFFFFFFull, failed);
    ASSERT_FALSE(failed);
    EXPECT_EQ(FileBeyondLimit(large.c_str()), 0);
    chmod(File("unsearchable").c_str(), 0700);
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Every path the library is given may begin with a logical drive (a digit and a colon, dropped) and use "\"
// as its separator: the directories, the submission and the result file give what the plain paths give.
TEST_F(FileRunWholeTest, EveryPathMayHaveALogicalDriveAndBackslashes) {
    const std::string xml = ThreeRecords();
    const WHOLE_FILE_RESULT plain = Whole(xml);
    ASSERT_EQ(plain.result, 3);
    const auto onDrive = [](const std::string& path) {
        std::string mapped = "3:" + path;
        std::replace(mapped.begin(), mapped.end(), '/', '\\');
        return mapped;
    };
    ASSERT_EQ(InitializeRavok(onDrive(RAVOK_DATA_DIR).c_str(), onDrive(Dir()).c_str()), 0);
    int16_t completed = COMPLETED_UNTOUCHED;
    EXPECT_EQ(ValidateVudeFile(onDrive(xml).c_str(), onDrive(File("drive.csv")).c_str(), 0, &completed, 5), 3);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(ResultRows(File("drive.csv")), plain.rows);
    EXPECT_EQ(StartValidatingVudeFile(onDrive(xml).c_str(), 5), 0);
    EXPECT_EQ(ValidateNextVudeRecord(), 0);
    StopValidatingVudeFile();
}

TEST_F(FileRunWholeTest, AMissingOrMalformedFileGivesTheFirstPassesText) {
    const std::string missing = File("missing.xml");
    WHOLE_FILE_RESULT r = Whole(missing);
    EXPECT_EQ(r.result, -2);
    EXPECT_EQ(r.completed, COMPLETED_UNTOUCHED);
    EXPECT_EQ(r.rows, ROWS{"Unable to open file " + missing});

    r = Whole(Write("broken.xml", "<VudeRecords><R></VudeRecords>"));
    EXPECT_EQ(r.result, -2);
    EXPECT_EQ(r.completed, COMPLETED_UNTOUCHED);
    EXPECT_FALSE(r.rows.empty()) << "the first pass says what is wrong";
}

// Bytes the first pass lets through but the reader's US-ASCII parser does not, and an entity nobody
// declared: the reading stops in the third record, and the rows of the first two stay.
TEST_F(FileRunWholeTest, AReadingThatBreaksOffKeepsTheRecordsBefore) {
    for (const char* breaking : {"<HomeCity>\xe9</HomeCity>", "<HomeCity>&nbsp;</HomeCity>"}) {
        std::string third = RecordElement(Patient(3));
        third.insert(third.find("<Age>"), breaking);
        const std::string xml = SubmissionXml({RecordElement(WithItems(Patient(1), "Races", "Race", "1", 3)),
                                               RecordElement(WithItems(Patient(2), "Races", "Race", "1", 3)), third,
                                               RecordElement(Patient(4))});
        const WHOLE_FILE_RESULT r = Whole(Write("third.xml", xml));
        EXPECT_EQ(r.result, 2) << breaking;
        EXPECT_EQ(r.completed, COMPLETED_UNTOUCHED) << breaking;
        EXPECT_EQ(r.rows, (ROWS{TOO_MANY_RACES, "FAC0001,P000002,2,Races,2,0,Too many items"})) << breaking;
    }
}

TEST_F(FileRunWholeTest, TheModeChoosesTheRows) {
    const ROWS records = {TOO_MANY_RACES, PREDOT_VERSION_3};
    const ROWS fileLevel = {ONE_FACILITY, ONE_AIS_VERSION};
    ROWS both = records;
    both.insert(both.end(), fileLevel.begin(), fileLevel.end());
    const struct {
        int16_t mode;
        ROWS rows;
    } cases[] = {{0, {}}, {1, records}, {2, fileLevel}, {3, both}, {4, {}}, {-7, {}}};
    const std::string xml = ThreeRecords();
    for (const auto& c : cases) {
        WHOLE_FILE_RESULT r{0, COMPLETED_UNTOUCHED, {}};
        r.result = ValidateVudeFileWithModeOptions(xml.c_str(), ResultPath().c_str(), 0, &r.completed, 5, c.mode);
        r.rows = ResultRows(ResultPath());
        EXPECT_EQ(r.result, 3) << c.mode << ": every record is read and checked in every mode";
        EXPECT_EQ(r.completed, 1) << c.mode;
        EXPECT_EQ(r.rows, c.rows) << c.mode;
    }
    // The call without modes writes the record rows.
    const WHOLE_FILE_RESULT plain = Whole(xml);
    EXPECT_EQ(plain.result, 3);
    EXPECT_EQ(plain.rows, records);
}

TEST_F(FileRunWholeTest, MaxLevelKeepsTheRowsUpToIt) {
    const std::string loadRow = "FAC0001,P000001,1,Age,1,20050,Invalid Value";
    std::string first = RecordElement(WithItems(Patient(1), "Races", "Race", "1", 3));
    first.replace(first.find("<Age>41</Age>"), 13, "<Age>abc</Age>");
    const std::string xml = Write("levels.xml", SubmissionXml({first, RecordElement(Patient(2)),
                                                               RecordElement(Patient(3)
                                                                                 .With("FacilityId", "FAC0002")
                                                                                 .With("AisVersion", "3"))}));
    const struct {
        int16_t maxLevel;
        ROWS rows;
    } cases[] = {
        {1, {loadRow, ONE_FACILITY}},
        {2, {loadRow, TOO_MANY_RACES, ONE_FACILITY}},
        {3, {loadRow, TOO_MANY_RACES, PREDOT_VERSION_3, ONE_FACILITY}},
        {5, {loadRow, TOO_MANY_RACES, PREDOT_VERSION_3, ONE_FACILITY, ONE_AIS_VERSION}},
    };
    for (const auto& c : cases) {
        const WHOLE_FILE_RESULT r = Whole(xml, c.maxLevel, 3);
        EXPECT_EQ(r.result, 3) << c.maxLevel;
        EXPECT_EQ(r.rows, c.rows) << c.maxLevel;
    }
}

TEST_F(FileRunWholeTest, ListLimitsFollowTheEditionThroughAFile) {
    SAMPLE_RECORD over = WithItems(Patient(1), "ComorbidConditions", "ComorbidCondition", "1", 24);
    over = WithItems(over, "AirbagDeployments", "AirbagDeployment", "1", 5);
    over = WithItems(over, "TbiGcsQualifiers", "TbiGcsQualifier", "1", 4);
    over = WithItems(over, "TbiCerebralMonitors", "TbiCerebralMonitor", "5", 5);
    SAMPLE_RECORD at = WithItems(Patient(2), "ComorbidConditions", "ComorbidCondition", "1", 29);
    at = WithItems(at, "AirbagDeployments", "AirbagDeployment", "1", 4);
    at = WithItems(at, "TbiGcsQualifiers", "TbiGcsQualifier", "1", 3);
    at = WithItems(at, "TbiCerebralMonitors", "TbiCerebralMonitor", "5", 4);
    const std::string xml = Submission("limits.xml", {over, at});

    auto row = [](int record, const char* list) {
        return "FAC0001,P00000" + std::to_string(record) + "," + std::to_string(record) + "," + list +
               ",2,0,Too many items";
    };
    const ROWS older = {row(1, "AirbagDeployments"), row(1, "ComorbidConditions"), row(2, "ComorbidConditions")};
    const struct {
        const EDITION_PROFILE* profile;
        ROWS rows;
    } cases[] = {
        {&EDITION_2009_1_1, older},
        {&EDITION_2010_1_5, older},
        {&EDITION_2011_1_3, older},
        {&EDITION_2012_1_1, {row(1, "AirbagDeployments"), row(2, "ComorbidConditions")}},
        {&EDITION_2012_1_5,
         {row(1, "AirbagDeployments"), row(1, "TbiGcsQualifiers"), row(1, "TbiCerebralMonitors"),
          row(2, "ComorbidConditions")}},
    };
    for (const auto& c : cases) {
        UseEdition(*c.profile);
        const WHOLE_FILE_RESULT r = Whole(xml);
        EXPECT_EQ(r.result, 2) << c.profile->name;
        ROWS limits;
        for (const std::string& line : r.rows)
            if (line.find("Too many items") != std::string::npos) limits.push_back(line);
        EXPECT_EQ(limits, c.rows) << c.profile->name;
    }
}

TEST_F(FileRunWholeTest, CommasAndDoubleQuotesAreQuoted) {
    std::string record = RecordElement(Patient(1).With("FacilityId", "FAC,01"));
    record.replace(record.find("<Age>"), 5, "<Age x='a\"b'>");
    const WHOLE_FILE_RESULT r = Whole(Write("quotes.xml", SubmissionXml({record})));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.rows, ROWS{"\"FAC,01\",P000001,1,Age,1,20050,\"Unknown attribute (x=a\"\"b)\""});
}

// An attribute value with a ";" gives the attribute's own message alone, never one of the reader's warning
// (whose text the handler's line end closes): one message on one row, and no text read back ends in a line
// end.
TEST_F(FileRunWholeTest, ASemicolonInAnAttributeValueGivesOneRowWithoutALineEnd) {
    std::string record = RecordElement(Patient(1));
    record.replace(record.find("<Sex>"), 5, "<Sex note=\"a;b\">");
    const std::string xml = Write("semicolon.xml", SubmissionXml({record}));
    const WHOLE_FILE_RESULT r = Whole(xml);
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.rows, ROWS{"FAC0001,P000001,1,Sex,1,20070,Sex is not a valid code"});
    for (const std::string& row : r.rows) EXPECT_EQ(row.find_first_of("\r\n"), std::string::npos) << row;
    for (const std::vector<HOST_MESSAGE>& messages : Stepwise(xml))
        for (const HOST_MESSAGE& message : messages) {
            ASSERT_FALSE(message.text.empty());
            EXPECT_NE(message.text.back(), '\n') << message;
            EXPECT_NE(message.text.back(), '\r') << message;
        }
}

TEST_F(FileRunWholeTest, AResultFileThatCannotBeCreatedIsAFailureAndWritesNothing) {
    const std::string xml = Submission("one.xml", {WithItems(Patient(1), "Races", "Race", "1", 3)});
    std::filesystem::create_directory(File("dir"));
    std::vector<std::string> paths = {File("missing/result.csv"), File("dir"), ""};
    // Without permission to write the directory (the superuser writes anywhere).
    if (geteuid() != 0) {
        std::filesystem::create_directory(File("locked"));
        chmod(File("locked").c_str(), 0500);
        paths.push_back(File("locked/result.csv"));
    }
    for (const std::string& csv : paths) {
        int16_t completed = COMPLETED_UNTOUCHED;
        EXPECT_EQ(ValidateVudeFile(xml.c_str(), csv.c_str(), 0, &completed, 5), -1) << csv;
        EXPECT_EQ(ValidateVudeFileWithModeOptions(xml.c_str(), csv.c_str(), 0, &completed, 5, 3), -1) << csv;
        EXPECT_EQ(completed, COMPLETED_UNTOUCHED) << csv;
        EXPECT_EQ(CurrentValidator, nullptr);
    }
    EXPECT_FALSE(FileExists(File("missing")));
    EXPECT_FALSE(FileExists(File("locked/result.csv")));
    EXPECT_TRUE(std::filesystem::is_directory(File("dir")));

    // Null paths are refused before anything is read or written.
    int16_t completed = COMPLETED_UNTOUCHED;
    EXPECT_EQ(ValidateVudeFile(xml.c_str(), nullptr, 0, &completed, 5), -1);
    EXPECT_EQ(ValidateVudeFile(nullptr, ResultPath().c_str(), 0, &completed, 5), -1);
    EXPECT_EQ(ValidateVudeFileWithModeOptions(nullptr, ResultPath().c_str(), 0, &completed, 5, 3), -1);
    EXPECT_EQ(completed, COMPLETED_UNTOUCHED);
    EXPECT_FALSE(FileExists(ResultPath()));
    chmod(File("locked").c_str(), 0700);
}

// A reader of the pipe at path as `cat` is, in a process of its own: it waits for a writer, reads until the
// writer has gone and ends, with exit status 0 when nothing came through. Its process, or -1.
pid_t StartPipeReader(const char* path) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK);  // the pipe has a reader from here on
    if (fd < 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        size_t total = 0;
        for (;;) {
            // Readable once something came through or a writer has come and gone.
            pollfd ready{fd, POLLIN, 0};
            if (poll(&ready, 1, -1) < 0 && errno != EINTR) _exit(4);
            char buffer[256];
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n > 0) total += static_cast<size_t>(n);
            else if (n == 0) _exit(total == 0 ? 0 : 3);
            else if (errno != EAGAIN && errno != EINTR) _exit(4);
        }
    }
    close(fd);
    return pid;
}

// Whether the reader ended having read nothing, once the call's process (and any writer it had) is gone: a
// writer that comes and goes here ends a reader that has seen none yet, and the reader takes whatever came
// through before its end. The wait is bounded only against a reader that hangs.
bool PipeReaderReadNothing(pid_t pid, const char* path) {
    close(open(path, O_WRONLY | O_NONBLOCK));
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    pollfd ready{ended, POLLIN, 0};
    int status = 0;
    const bool done = ended >= 0 && poll(&ready, 1, 20 * 1000) == 1 && waitpid(pid, &status, 0) == pid;
    if (ended >= 0) close(ended);
    if (done) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
}

// A pipe at the result path or the document's, with a reader or without one, or a socket: a blocking open
// would wait for a reader for ever (with one like `cat`, which ends when the first pass's writer has gone,
// the second open of a whole-file call waits). Each is refused at once with nothing written into it (-1
// from the whole-file calls, as for a result file that cannot be created; no document from the export),
// and stays as it was.
TEST_F(FileRunWholeTest, APipeOrASocketAtTheResultPathIsRefusedAtOnce) {
    const std::string xml = Submission("one.xml", {WithItems(Patient(1), "Races", "Race", "1", 3)});
    const char* path = "target";  // relative: a socket's name is short
    const auto pipe = [&] { return mkfifo(path, 0600) == 0; };
    const auto socket = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        strcpy(address.sun_path, path);
        const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) close(fd);
        return bound;
    };
    const struct {
        const char* what;
        std::function<bool()> plant;
        bool reader;
        mode_t kind;
    } targets[] = {
        {"a pipe without a reader", pipe, false, S_IFIFO},
        {"a pipe with a reader", pipe, true, S_IFIFO},
        {"a socket", socket, false, S_IFSOCK},
    };
    const auto wholeFile = [&](int16_t mode) {
        int16_t completed = COMPLETED_UNTOUCHED;
        const int32_t result = mode < 0 ? ValidateVudeFile(xml.c_str(), path, 0, &completed, 5)
                                        : ValidateVudeFileWithModeOptions(xml.c_str(), path, 0, &completed, 5, mode);
        return result == -1 && completed == COMPLETED_UNTOUCHED && CurrentValidator == nullptr;
    };
    const struct {
        const char* call;
        std::function<bool()> refused;
    } calls[] = {
        {"ValidateVudeFile", [&] { return wholeFile(-1); }},
        {"ValidateVudeFileWithModeOptions", [&] { return wholeFile(3); }},
        {"GetVudeSchemaXml",
         [&] {
             if (StartValidatingVudeFile(xml.c_str(), 5) != 0 || ValidateNextVudeRecord() != 0) return false;
             GetVudeSchemaXml(path);
             StopValidatingVudeFile();
             return true;
         }},
    };
    for (const auto& target : targets)
        for (const auto& call : calls) {
            SCOPED_TRACE(testing::Message() << call.call << ", " << target.what);
            ASSERT_TRUE(target.plant());
            const pid_t reader = target.reader ? StartPipeReader(path) : -1;
            ASSERT_TRUE(reader > 0 || !target.reader);
            ExpectWithinSeconds(20, call.refused);
            if (target.reader) {
                EXPECT_TRUE(PipeReaderReadNothing(reader, path)) << "nothing was written into the pipe";
            }
            struct stat info {};
            EXPECT_EQ(lstat(path, &info), 0);
            EXPECT_EQ(info.st_mode & S_IFMT, target.kind);
            unlink(path);
        }
}

// A result path that names the submission itself, however it is spelt or linked, would be emptied before
// the file is read: the call is refused before anything is made or written. So is the record's export to
// the submission of the stepwise run that reads it, which reads on to its end. A copy is another file.
TEST_F(FileRunWholeTest, TheSubmissionAsItsOwnResultFileIsRefusedAndKept) {
    std::filesystem::create_directory(File("sub"));
    const std::string xml = Write("sub/one.xml", SubmissionXml({RecordElement(Patient(1).With("Sex", "7")),
                                                                RecordElement(Patient(2))}));
    const std::string bytes = ReadFileBytes(xml);
    std::filesystem::create_symlink(xml, File("symbolic.xml"));
    std::filesystem::create_hard_link(xml, File("hard.xml"));
    std::filesystem::copy_file(xml, File("copy.xml"));
    const std::string sameFile[] = {xml, "sub/one.xml", "sub\\one.xml", "./sub/../sub/one.xml", File("symbolic.xml"),
                                    "hard.xml"};
    const auto wholeFile = [&](const std::string& csv, int16_t mode) {
        int16_t completed = COMPLETED_UNTOUCHED;
        const int32_t result =
            mode < 0 ? ValidateVudeFile(xml.c_str(), csv.c_str(), 0, &completed, 5)
                     : ValidateVudeFileWithModeOptions(xml.c_str(), csv.c_str(), 0, &completed, 5, mode);
        return result == -1 && completed == COMPLETED_UNTOUCHED && CurrentValidator == nullptr;
    };
    const struct {
        const char* call;
        std::function<bool(const std::string&)> refused;
    } calls[] = {
        {"ValidateVudeFile", [&](const std::string& csv) { return wholeFile(csv, -1); }},
        {"ValidateVudeFileWithModeOptions", [&](const std::string& csv) { return wholeFile(csv, 3); }},
        {"GetVudeSchemaXml in a stepwise run",
         [&](const std::string& document) {
             if (StartValidatingVudeFile(xml.c_str(), 5) != 0 || ValidateNextVudeRecord() != 0) return false;
             GetVudeSchemaXml(document.c_str());
             const bool readOn = ValidateNextVudeRecord() == 0 && FieldValue("PatientId") == "P000002" &&
                                 ValidateNextVudeRecord() == -2;
             StopValidatingVudeFile();
             return readOn;
         }},
    };
    for (const std::string& path : sameFile)
        for (const auto& call : calls) {
            SCOPED_TRACE(testing::Message() << call.call << ", " << path);
            WriteFileBytes(xml, bytes);  // the same file again, should an earlier case have emptied it
            EXPECT_TRUE(call.refused(path));
            EXPECT_TRUE(ReadFileBytes(xml) == bytes) << "the submission changed";
        }
    int16_t completed = COMPLETED_UNTOUCHED;
    EXPECT_EQ(ValidateVudeFile(xml.c_str(), File("copy.xml").c_str(), 0, &completed, 5), 2);
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(ResultRows(File("copy.xml")).size(), 1u);
    EXPECT_TRUE(ReadFileBytes(xml) == bytes);
}

// A host that discards the rows names /dev/null: a device that keeps no positions, where every write is
// taken. The result is that of a result file on disk.
TEST_F(FileRunWholeTest, TheNullDeviceAsResultFileGivesTheNormalResult) {
    const std::vector<SAMPLE_RECORD> records(300, WithItems(Patient(1), "Races", "Race", "1", 3));
    const std::string xml = Submission("many.xml", records);
    for (int16_t mode : {-1, 0, 1, 2, 3}) {
        int16_t completed = COMPLETED_UNTOUCHED;
        const int32_t result = mode < 0 ? ValidateVudeFile(xml.c_str(), "/dev/null", 0, &completed, 5)
                                        : ValidateVudeFileWithModeOptions(xml.c_str(), "/dev/null", 0, &completed,
                                                                          5, mode);
        EXPECT_EQ(result, 300) << mode;
        EXPECT_EQ(completed, 1) << mode;
        EXPECT_EQ(CurrentValidator, nullptr);
    }
    // A file that is not well formed: the first pass writes its text there and the call says so.
    const std::string broken = Write("broken.xml", "<VudeRecords><VudeRecord>");
    int16_t completed = COMPLETED_UNTOUCHED;
    EXPECT_EQ(ValidateVudeFile(broken.c_str(), "/dev/null", 0, &completed, 5), -2);
    EXPECT_EQ(completed, COMPLETED_UNTOUCHED);
}

TEST_F(FileRunWholeTest, AWriteFailureOnTheResultFileIsAFailure) {
    // One record identity throughout, so that the run's own scratch files stay small while the rows grow.
    const std::vector<SAMPLE_RECORD> records(1000, WithItems(Patient(1), "Races", "Race", "1", 3));
    const std::string xml = Submission("many.xml", records);
    std::string everyRow;
    for (int n = 1; n <= 1000; ++n) everyRow += "FAC0001,P000001," + std::to_string(n) + ",Races,2,0,Too many items\r\n";
    for (int16_t mode : {-1, 1, 3}) {
        // The rows outgrow the device long before the last record; the first pass's empty file fits.
        ExpectOnFullDevice(32768, [&] {
            int16_t completed = COMPLETED_UNTOUCHED;
            const int32_t result =
                mode < 0 ? ValidateVudeFile(xml.c_str(), "result.csv", 0, &completed, 5)
                         : ValidateVudeFileWithModeOptions(xml.c_str(), "result.csv", 0, &completed, 5, mode);
            return result == -1 && completed == COMPLETED_UNTOUCHED && CurrentValidator == nullptr;
        });
        // The rows that reached the device before it was full, each whole.
        const std::string bytes = ReadFileBytes(File("result.csv"));
        EXPECT_GT(bytes.size(), 0u) << mode;
        EXPECT_EQ(bytes, everyRow.substr(0, bytes.size())) << mode;
        EXPECT_TRUE(bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0) << mode;
    }
    // With room for them, the same file gives every row.
    const WHOLE_FILE_RESULT r = Whole(xml);
    EXPECT_EQ(r.result, 1000);
    EXPECT_EQ(r.rows.size(), 1000u);
    EXPECT_GT(ReadFileBytes(ResultPath()).size(), 32768u);
}

TEST_F(FileRunWholeTest, AWholeFileCallEndsTheOpenRunAndLeavesNone) {
    const std::string xml = Submission("two.xml", {Patient(1), Patient(2)});
    const int32_t before = MainPool->Used();
    ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
    ASSERT_EQ(ValidateNextVudeRecord(), 0);
    EXPECT_EQ(Whole(xml).result, 2);
    EXPECT_EQ(CurrentValidator, nullptr);
    EXPECT_EQ(MainPool->Used(), before);
    EXPECT_EQ(ValidateNextVudeRecord(), -1) << "the stepwise run was ended";

    Start();
    EXPECT_EQ(Whole(xml).result, 2);
    EXPECT_EQ(CurrentValidator, nullptr);
    EXPECT_EQ(ValidateMdmVudeRecord(host->Fill(CleanRecord())), -1) << "the host-record run was ended";
}

// Edition 2009.1.1 has no file-level checks: the mode call does nothing at all, an open run included.
TEST_F(FileRunWholeTest, Edition2009HasNoModeCall) {
    UseEdition(EDITION_2009_1_1);
    const std::string xml = ThreeRecords();
    ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
    int16_t completed = COMPLETED_UNTOUCHED;
    EXPECT_EQ(ValidateVudeFileWithModeOptions(xml.c_str(), ResultPath().c_str(), 0, &completed, 5, 3), -1);
    EXPECT_EQ(completed, COMPLETED_UNTOUCHED);
    EXPECT_FALSE(FileExists(ResultPath()));
    EXPECT_EQ(ValidateNextVudeRecord(), 0) << "the open run goes on";
    StopValidatingVudeFile();

    const WHOLE_FILE_RESULT r = Whole(xml);
    EXPECT_EQ(r.result, 3);
    EXPECT_EQ(r.completed, 1);
}

}  // namespace
