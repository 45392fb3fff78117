// The streaming record reader: one record per call in blocks of 4096 bytes, suspended between records; the
// root only as the document's top element and its end only as the root's own end tag; the end of the
// records and a file that breaks off, every later call included; the file version note; and a file that
// cannot be opened or read, which fails the run without ending the host.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_run_fixture.h"
#include "foundation/files/cache.h"
#include "include/ravok.h"
#include "support/syscall_gate.h"
#include "support/time_limit.h"
#include "validator/populater.h"
#include "validator/record_reader.h"
#include "validator/schema_message_handler.h"
#include "validator/validator.h"
#include "validator/validator_processor.h"

namespace {

class ReaderRecordsTest : public FileRunTest {
protected:
    static KAV_XML_TO_MANY_MEM_DMS* Reader() { return CurrentValidator->reader; }
    static int32_t InputPosition() { return Reader()->input->Position(); }

    // The version note after a stepwise run on a file whose root has these attributes.
    std::string VersionAfter(const std::string& rootAttributes) {
        const std::string xml = Write("version.xml", SubmissionXml({RecordElement(Patient(1))}, rootAttributes));
        EXPECT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0) << rootAttributes;
        StopValidatingVudeFile();
        char version[300];
        return VudeFileVersion(version, sizeof version) == 0 ? version : "<none>";
    }
};

TEST_F(ReaderRecordsTest, OneRecordPerCallThenTheEndForEveryLaterCall) {
    const std::string xml = Submission("three.xml", {Patient(1), Patient(2), Patient(3)});
    ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
    EXPECT_EQ(Reader()->rootSeen, 1);
    for (int n = 1; n <= 3; ++n) {
        ASSERT_EQ(ValidateNextVudeRecord(), 0) << n;
        EXPECT_EQ(FieldValue("PatientId"), "P00000" + std::to_string(n));
        EXPECT_EQ(Reader()->recordCount, n);
        EXPECT_EQ(CurrentValidator->processor->recordNumber, n) << "the checks ran for this record";
        EXPECT_EQ(NumVudeMessages(0), 0);
    }
    for (int again = 0; again < 3; ++again) EXPECT_EQ(ValidateNextVudeRecord(), -2) << again;
    EXPECT_EQ(Reader()->recordsEnded, 1);
    EXPECT_EQ(Reader()->recordCount, 3);
    StopValidatingVudeFile();
}

// The first two records share the first block: the second is completed from what the first call left
// unparsed, without reading. The third spans blocks (its PatientId across a block boundary) and is read
// whole in one call.
TEST_F(ReaderRecordsTest, RecordsWithinOneBlockAndAcrossBlocks) {
    auto identity = [](const char* patient) {
        return "<VudeRecord><FacilityId>FAC0001</FacilityId><PatientId>" + std::string(patient) +
               "</PatientId></VudeRecord>";
    };
    const std::string head = SubmissionXml({identity("P000001"), identity("P000002")});
    std::string xml = head.substr(0, head.rfind("</VudeRecords>"));
    ASSERT_LT(xml.size(), 1000u);
    std::string third = RecordElement(Patient(3).With("PatientId", "P0000000003"));
    const size_t idAt = third.find("P0000000003");
    // White space between the record's elements, so that the id's text starts 5 bytes before the third block.
    const size_t padding = 2 * 4096 - 5 - xml.size() - idAt;
    third.insert(third.find("<PatientId>"), std::string(padding, ' '));
    xml += third + "\n</VudeRecords>\n";
    ASSERT_EQ(xml.find("P0000000003"), 2u * 4096 - 5);
    ASSERT_GT(xml.size(), 2u * 4096 + 1000);
    Write("blocks.xml", xml);

    ASSERT_EQ(StartValidatingVudeFile(File("blocks.xml").c_str(), 5), 0);
    ASSERT_EQ(ValidateNextVudeRecord(), 0);
    EXPECT_EQ(FieldValue("PatientId"), "P000001");
    EXPECT_EQ(InputPosition(), 4096);
    ASSERT_EQ(ValidateNextVudeRecord(), 0);
    EXPECT_EQ(FieldValue("PatientId"), "P000002");
    EXPECT_EQ(InputPosition(), 4096) << "nothing more was read";
    ASSERT_EQ(ValidateNextVudeRecord(), 0);
    EXPECT_EQ(FieldValue("PatientId"), "P0000000003");
    EXPECT_EQ(FieldValue("FacilityId"), "FAC0001");
    EXPECT_EQ(InputPosition(), static_cast<int32_t>(xml.size())) << "the blocks up to the end, in one call";
    EXPECT_EQ(NumVudeMessages(0), 0);
    EXPECT_EQ(ValidateNextVudeRecord(), -2);
    StopValidatingVudeFile();
}

// An element of the root's name inside a record is an unknown tag of that record; it never ends the file,
// so the records after it are read. A record element of that name is a record like any other.
TEST_F(ReaderRecordsTest, TheRootsNameInsideARecordIsAnUnknownTag) {
    std::string first = RecordElement(Patient(1));
    first.insert(first.find("<Age>"), "<VudeRecords><item>x</item></VudeRecords><VudeRecords/>");
    const std::string xml = Write("inner.xml", SubmissionXml({first, RecordElement(Patient(2), "VudeRecords"),
                                                              RecordElement(Patient(3))}));
    const auto records = Stepwise(xml);
    ASSERT_EQ(records.size(), 3u);
    const HOST_MESSAGE unknown = {1, 0, "VudeRecords", "Unknown tag name (VudeRecords)"};
    EXPECT_EQ(records[0], (std::vector<HOST_MESSAGE>{unknown, unknown}));
    EXPECT_EQ(records[1], std::vector<HOST_MESSAGE>{});
    EXPECT_EQ(records[2], std::vector<HOST_MESSAGE>{});

    const WHOLE_FILE_RESULT whole = Whole(xml);
    EXPECT_EQ(whole.result, 3);
    EXPECT_EQ(whole.completed, 1);
    EXPECT_EQ(whole.rows, (std::vector<std::string>{"FAC0001,P000001,1,VudeRecords,1,0,Unknown tag name (VudeRecords)",
                                                    "FAC0001,P000001,1,VudeRecords,1,0,Unknown tag name (VudeRecords)"}));
}

TEST_F(ReaderRecordsTest, AFileThatBreaksOffFailsEveryLaterCall) {
    std::string third = RecordElement(Patient(3));
    third.insert(third.find("<Age>"), "<HomeCity>\x80</HomeCity>");
    const std::string xml =
        Write("broken.xml", SubmissionXml({RecordElement(Patient(1)), RecordElement(Patient(2)), third}));
    ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
    EXPECT_EQ(ValidateNextVudeRecord(), 0);
    EXPECT_EQ(ValidateNextVudeRecord(), 0);
    for (int again = 0; again < 3; ++again) EXPECT_EQ(ValidateNextVudeRecord(), -1) << again;
    EXPECT_EQ(Reader()->recordsEnded, 0);
    EXPECT_EQ(Reader()->recordCount, 2);
    StopValidatingVudeFile();
}

// The reader on its own, with a run's record and checks behind it: the files a first pass would have
// refused, and what follows the root's end tag.
TEST_F(ReaderRecordsTest, ReaderOnFilesTheFirstPassNeverSees) {
    Start();
    KAV_VALIDATOR* run = CurrentValidator;
    auto* reader = new (MainPool) KAV_XML_TO_MANY_MEM_DMS(run->processor, run->handler);
    std::filesystem::create_directory(File("dir"));
    // Gone between the first pass and the reader, or not a file that reads.
    for (const std::string& path : {File("gone.xml"), File("dir")}) {
        EXPECT_EQ(reader->Open(path.c_str()), -1) << path;
        EXPECT_EQ(reader->rootSeen, 0) << path;
        EXPECT_EQ(reader->ReadNextRecord(), -1) << path;
        reader->CloseInput();
    }
    EXPECT_EQ(reader->Open(nullptr), -1);

    // Nothing after the root's end tag is parsed, however malformed.
    const std::string record = RecordElement(Patient(1));
    Write("after.xml", "<VudeRecords>" + record + "</VudeRecords><<not xml & \x80");
    EXPECT_EQ(reader->Open(File("after.xml").c_str()), 0);
    EXPECT_EQ(reader->ReadNextRecord(), 0);
    EXPECT_EQ(reader->ReadNextRecord(), -1);
    EXPECT_EQ(reader->recordsEnded, 1);
    EXPECT_EQ(reader->failed, 0);
    reader->CloseInput();

    // A file cut inside a record: the final parse fails and the records have not ended.
    Write("cut.xml", "<VudeRecords>" + record + record.substr(0, record.size() / 2));
    EXPECT_EQ(reader->Open(File("cut.xml").c_str()), 0);
    EXPECT_EQ(reader->ReadNextRecord(), 0);
    EXPECT_EQ(reader->ReadNextRecord(), -1);
    EXPECT_EQ(reader->recordsEnded, 0);
    EXPECT_EQ(reader->failed, 1);
    EXPECT_EQ(reader->ReadNextRecord(), -1);
    reader->CloseInput();
    delete reader;
}

TEST_F(ReaderRecordsTest, TheRootsVersionAttributeIsNoted) {
    const std::string longVersion(100000, '7');
    const struct {
        std::string attributes;
        std::string version;
    } cases[] = {
        {" VUDEVersion=\"2.1\"", "2.1"},
        {" vudeversionX=\"3.0\"", "3.0"},   // the first ten letters, whatever their case and what follows
        {" VUDEVersio=\"4.0\"", "4.0"},
        {" VUDEVers=\"5.0\"", "4.0"},       // no such attribute: the note stays as it was
        {"", "4.0"},
        {" Other=\"1\" vudeVERSION=\"6.0\" VUDEVersion=\"6.1\"", "6.0"},
        {" VUDEVersion=\"" + longVersion + "\"", longVersion.substr(0, 255)},
    };
    for (const auto& c : cases) EXPECT_EQ(VersionAfter(c.attributes), c.version) << c.attributes.substr(0, 40);
    // A version of any length is written whole.
    EXPECT_EQ(ReadFileBytes(File("VUDEFVR.NTS")), longVersion + "\r\n");

    // A current directory that takes no note does not stop the run.
    std::filesystem::remove(File("VUDEFVR.NTS"));
    std::filesystem::create_directory(File("VUDEFVR.NTS"));
    const std::string xml = Submission("two.xml", {Patient(1), Patient(2)});
    EXPECT_EQ(Stepwise(xml).size(), 2u);
    std::filesystem::remove(File("VUDEFVR.NTS"));
}

// Anybody who shares the current directory can put something at the note's name. Whatever it is, the
// version is not read through it, a whole-file call and a stepwise start end as on any other day, the note
// is not written through it, the file it leads to keeps its bytes (or is not made), the name is removed
// (a directory stays), and nothing of the run is left. A pipe would hold an open for ever: the calls of
// each case run in a child that an alarm ends.
TEST_F(ReaderRecordsTest, WhateverIsAtTheNotesNameNeitherHoldsNorTakesTheNote) {
    const std::string xml = Write("noted.xml", SubmissionXml({RecordElement(Patient(1))}, " VUDEVersion=\"2.1\""));
    const WHOLE_FILE_RESULT normal = Whole(xml);
    ASSERT_EQ(normal.result, 1);
    std::filesystem::remove(ResultPath());
    std::filesystem::remove(File("VUDEFVR.NTS"));
    const std::string note = File("VUDEFVR.NTS");
    const std::string own = "the host's own file\r\n";
    const struct {
        const char* what;
        std::function<void()> plant;
        const char* other;  // the file the thing leads to, if any
        bool otherExists;
        bool stays;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(mkfifo(note.c_str(), 0600), 0); }, nullptr, false, false},
        {"a second link to another file", [&] { ASSERT_EQ(link(File("other.txt").c_str(), note.c_str()), 0); },
         "other.txt", true, false},
        {"a symbolic link to a file", [&] { std::filesystem::create_symlink("other.txt", note); }, "other.txt", true,
         false},
        {"a symbolic link to nothing", [&] { std::filesystem::create_symlink("missing.txt", note); }, "missing.txt",
         false, false},
        {"a directory", [&] { std::filesystem::create_directory(note); }, nullptr, false, true},
    };
    for (const auto& c : cases)
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(testing::Message() << c.what << (whole ? ", whole file" : ", stepwise"));
            if (c.otherExists) WriteFileBytes(File(c.other), own);
            c.plant();
            ExpectWithinSeconds(20, [&] {
                bool good = true;
                const auto check = [&](bool holds, const char* what) {
                    if (!holds) fprintf(stderr, "%s\n", what);
                    good = good && holds;
                };
                char version[32] = "junk";
                check(VudeFileVersion(version, sizeof version) == -1 && version[0] == '\0', "read as a note");
                if (whole) {
                    const WHOLE_FILE_RESULT result = Whole(xml);
                    check(result.result == normal.result && result.completed == normal.completed &&
                              result.rows == normal.rows,
                          "the whole-file call ended otherwise");
                } else {
                    check(StartValidatingVudeFile(xml.c_str(), 5) == 0, "not started");
                    check(ValidateNextVudeRecord() == 0, "the record not read");
                    check(ValidateNextVudeRecord() == -2, "the records did not end");
                    StopValidatingVudeFile();
                }
                check(VudeFileVersion(version, sizeof version) == -1, "a note after the run");
                check(ShutdownRavok() == -1, "the run left something at the name");
                return good;
            });
            if (c.otherExists) {
                EXPECT_EQ(ReadFileBytes(File(c.other)), own);
            }
            const auto status = std::filesystem::symlink_status(note);
            if (c.stays) EXPECT_TRUE(std::filesystem::is_directory(status) && std::filesystem::is_empty(note));
            else EXPECT_FALSE(std::filesystem::exists(status)) << "the name is removed";
            std::set<std::string> expected = {"noted.xml"};
            if (whole) expected.insert("result.csv");
            if (c.otherExists) expected.insert(c.other);
            if (c.stays) expected.insert("VUDEFVR.NTS");
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(Dir()))
                names.insert(entry.path().filename().string());
            EXPECT_EQ(names, expected) << "no scratch file is left";
            std::filesystem::remove(note);
            std::filesystem::remove(ResultPath());
            if (c.otherExists) std::filesystem::remove(File(c.other));
        }
}

// Another process that holds a lock on the note, as a run or a host of its own does while it writes or
// reads it, until LetGo; with removes, it removes the note's name before it lets go, as a ShutdownRavok does.
class NOTE_LOCK_HOLDER {
public:
    NOTE_LOCK_HOLDER(const std::string& note, short type, bool removes = false) {
        int held[2];
        if (pipe(held) != 0 || pipe(release) != 0) return;
        fflush(nullptr);
        child = fork();
        if (child == 0) {
            close(held[0]);
            close(release[1]);
            const int fd = open(note.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = type;
            lock.l_whence = SEEK_SET;
            if (fd < 0 || fcntl(fd, F_SETLK, &lock) != 0) std::_Exit(2);
            if (write(held[1], "h", 1) != 1) std::_Exit(3);
            char byte;
            while (read(release[0], &byte, 1) < 0 && errno == EINTR) {
            }
            std::_Exit(removes && unlink(note.c_str()) != 0 ? 4 : 0);
        }
        close(held[1]);
        close(release[0]);
        char byte = 0;
        holding = child > 0 && read(held[0], &byte, 1) == 1;
        close(held[0]);
    }
    ~NOTE_LOCK_HOLDER() { LetGo(); }
    NOTE_LOCK_HOLDER(const NOTE_LOCK_HOLDER&) = delete;
    NOTE_LOCK_HOLDER& operator=(const NOTE_LOCK_HOLDER&) = delete;

    bool Holding() const { return holding; }
    // Ends the other process, and its lock with it; true when it had held the lock and did what it was to do.
    bool LetGo() {
        if (release[1] >= 0) close(release[1]);
        release[1] = -1;
        int status = 0;
        if (child > 0) ended = waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        child = -1;
        return holding && ended;
    }

private:
    pid_t child = -1;
    int release[2] = {-1, -1};
    bool holding = false;
    bool ended = false;
};

// What this process does while the note is held, seen by a gate on its calls: the pauses it asks for (the
// library pauses only to wait for a lock), not the time they take. With a holder, the holder lets go at the
// first try of the note's lock after a pause: once the host has met the lock and waits for it.
class NOTE_WAIT_GATE {
public:
    // False when the gate cannot be set up; for a process that ends with the test's part (GateThisThread).
    bool Start(const std::string& note, NOTE_LOCK_HOLDER* letsGo) {
        const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
        std::shared_ptr<SEEN> seen = this->seen;
        return GateThisThread({__NR_fcntl, __NR_nanosleep, __NR_clock_nanosleep}, [=](const GATED_CALL& call) {
            if (call.pid != self) return 0;
            if (call.number != __NR_fcntl) {
                const uint64_t request = call.args[call.number == __NR_nanosleep ? 0 : 2];
                const auto* pause = reinterpret_cast<const timespec*>(request);
                seen->pausedNanoseconds += pause->tv_sec * 1000000000LL + pause->tv_nsec;
                seen->pausedSinceTry = true;
                return 0;
            }
            const int command = static_cast<int>(call.args[1]);
            if (command != F_SETLK && command != F_SETLKW && command != F_OFD_SETLK && command != F_OFD_SETLKW)
                return 0;
            // A pause comes between two tries of one lock: a try of the note's after one is a try again.
            struct stat opened {};
            struct stat named {};
            if (seen->pausedSinceTry.exchange(false) && letsGo != nullptr &&
                fstat(static_cast<int>(call.args[0]), &opened) == 0 && stat(note.c_str(), &named) == 0 &&
                opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
                letsGo->LetGo();
            return 0;
        });
    }
    long long PausedMilliseconds() const { return seen->pausedNanoseconds / 1000000; }

private:
    // Shared with the gate's thread, which outlives this object.
    struct SEEN {
        std::atomic<long long> pausedNanoseconds{0};
        std::atomic<bool> pausedSinceTry{false};  // since the last try of any lock
    };
    std::shared_ptr<SEEN> seen = std::make_shared<SEEN>();
};

// A note that another process holds for a moment, reading or writing it, is waited for: the run writes its
// version once the lock is gone, and the host's reading gets the note. One held throughout is never deleted
// nor waited on for long: the run leaves it as it is and answers -1 for its own version, and only a
// writer's lock keeps the host from reading. Before the waits a run took the held note for something that
// is not a plain file and deleted it. One that the other process removes before it lets go (a ShutdownRavok
// of its own) is written anew, not into the file whose name went. The other process lets go of a note held
// for a moment once this one has met its lock and tries it again.
TEST_F(ReaderRecordsTest, ANoteAnotherProcessHoldsIsWaitedForAndNeverDeleted) {
    if (!CanGateThisThread()) GTEST_SKIP() << "no seccomp gate here";
    const std::string earlier = Write("earlier.xml", SubmissionXml({RecordElement(Patient(1))}, " VUDEVersion=\"1.0\""));
    const std::string xml = Write("noted.xml", SubmissionXml({RecordElement(Patient(1))}, " VUDEVersion=\"2.1\""));
    const std::string note = File("VUDEFVR.NTS");
    constexpr bool SOON = true;
    constexpr bool THROUGHOUT = false;
    const struct {
        const char* what;
        short lock;
        bool soon;
        bool run;                // a run writes its version, else the host only reads the note
        const char* answer;      // what VudeFileVersion gives, null for -1
        const char* noteAfter;   // the note's bytes once the lock is gone
        bool removes = false;    // the other process removes the note before it lets go
    } cases[] = {
        {"a run, a reader that lets go soon", F_RDLCK, SOON, true, "2.1", "2.1\r\n"},
        {"a run, a writer that removes the note once the run waits", F_WRLCK, SOON, true, "2.1", "2.1\r\n", true},
        {"a run, a writer that lets go soon", F_WRLCK, SOON, true, "2.1", "2.1\r\n"},
        {"a run, a reader that holds on", F_RDLCK, THROUGHOUT, true, nullptr, "1.0\r\n"},
        {"a run, a writer that holds on", F_WRLCK, THROUGHOUT, true, nullptr, "1.0\r\n"},
        {"the host reads, a writer that lets go soon", F_WRLCK, SOON, false, "1.0", "1.0\r\n"},
        {"the host reads, a writer that holds on", F_WRLCK, THROUGHOUT, false, nullptr, "1.0\r\n"},
        {"the host reads, a reader that holds on", F_RDLCK, THROUGHOUT, false, "1.0", "1.0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectWithinSeconds(20, [&] {
            bool good = true;
            const auto check = [&](bool holds, const std::string& what) {
                if (!holds) fprintf(stderr, "%s\n", what.c_str());
                good = good && holds;
            };
            check(Whole(earlier).result == 1, "the earlier run");
            NOTE_LOCK_HOLDER holder(note, c.lock, c.removes);
            check(holder.Holding(), "the other process has no lock");
            NOTE_WAIT_GATE gate;
            check(gate.Start(note, c.soon ? &holder : nullptr), "no gate");
            if (c.run) check(Whole(xml).result == 1, "the run ended otherwise");
            char version[32] = "junk";
            const long long pausedBefore = gate.PausedMilliseconds();
            const int32_t answered = VudeFileVersion(version, sizeof version);
            const long long paused = gate.PausedMilliseconds() - pausedBefore;
            check(answered == (c.answer != nullptr ? 0 : -1) && version == std::string(c.answer ? c.answer : ""),
                  "VudeFileVersion answered " + std::to_string(answered) + " '" + version + "'");
            if (!c.soon)
                check(paused < 2000, "the host waited " + std::to_string(paused) + " ms for a lock held throughout");
            check(holder.LetGo(), "the other process did not end as it should");
            check(ReadFileBytes(note) == c.noteAfter, "the note holds '" + ReadFileBytes(note) + "'");
            if (c.run && c.answer == nullptr)
                check(VudeFileVersion(version, sizeof version) == -1, "another's note answered as the run's");
            return good;
        });
    }
}

// ShutdownRavok removes the note only under its lock: a note another process holds for a moment is waited
// for and removed (0); one held throughout is left as it is (-1) once the wait is over, which is never long.
// Before, the name was removed while the other process held the note.
TEST_F(ReaderRecordsTest, ShutdownRemovesTheNoteOnlyUnderItsLock) {
    if (!CanGateThisThread()) GTEST_SKIP() << "no seccomp gate here";
    const std::string note = File("VUDEFVR.NTS");
    const struct {
        const char* what;
        short lock;
        bool soon;  // lets go once ShutdownRavok waits, else holds on throughout
        int32_t answer;
    } cases[] = {
        {"a reader that lets go soon", F_RDLCK, true, 0},
        {"a writer that lets go soon", F_WRLCK, true, 0},
        {"a reader that holds on", F_RDLCK, false, -1},
        {"a writer that holds on", F_WRLCK, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes(note, "1.0\r\n");
        ExpectWithinSeconds(20, [&] {
            NOTE_LOCK_HOLDER holder(note, c.lock);
            NOTE_WAIT_GATE gate;
            const bool gated = gate.Start(note, c.soon ? &holder : nullptr);
            const int32_t answered = ShutdownRavok();
            const long long paused = gate.PausedMilliseconds();
            const bool held = holder.LetGo();
            const bool kept = FileExists(note) && ReadFileBytes(note) == "1.0\r\n";
            if (!gated || !held || answered != c.answer || kept != (c.answer != 0) || paused >= 2000) {
                fprintf(stderr, "gated %d, held %d, ShutdownRavok %d after %lld ms of pauses, the note %s\n", gated,
                        held, answered, paused, kept ? "kept" : "gone or changed");
                return false;
            }
            return true;
        });
        std::filesystem::remove(note);
    }
}

// Two programs validating in one directory, each its own submission in a loop: after every run the host
// reads a version that one of the runs wrote, never -1 (a run took the other's lock for something that is
// not a plain file, and deleted the note).
TEST_F(ReaderRecordsTest, TwoProgramsValidatingInOneDirectoryKeepTheNote) {
    constexpr int RUNS = 60;
    const std::string versions[] = {"1.A", "1.B"};
    std::string submissions[2];
    for (int i = 0; i < 2; ++i)
        submissions[i] = Write("program" + std::to_string(i) + ".xml",
                               SubmissionXml({RecordElement(Patient(i + 1))}, " VUDEVersion=\"" + versions[i] + "\""));
    ExpectWithinSeconds(240, [&] {
        pid_t programs[2];
        for (int i = 0; i < 2; ++i) {
            fflush(nullptr);
            programs[i] = fork();
            if (programs[i] != 0) continue;
            const std::string csv = File("result" + std::to_string(i) + ".csv");
            int bad = 0;
            for (int run = 0; run < RUNS; ++run) {
                int16_t completed = 0;
                const int32_t result = ValidateVudeFile(submissions[i].c_str(), csv.c_str(), 0, &completed, 5);
                char version[32] = "";
                const int32_t answered = VudeFileVersion(version, sizeof version);
                if (result != 1 || answered != 0 || (version != versions[0] && version != versions[1])) {
                    fprintf(stderr, "program %d, run %d: result %d, VudeFileVersion %d '%s'\n", i, run, result,
                            answered, version);
                    ++bad;
                }
            }
            std::_Exit(bad == 0 ? 0 : 1);
        }
        bool good = true;
        for (const pid_t program : programs) {
            int status = 0;
            good = program > 0 && waitpid(program, &status, 0) == program && WIFEXITED(status) &&
                   WEXITSTATUS(status) == 0 && good;
        }
        return good;
    });
}

// A current directory that holds another user's note which this one may not replace (a directory with the
// sticky bit, a read-only directory), or may only remove by its name without its lock (a writable directory
// without the sticky bit): the run cannot write its version, the host is never given the other's as this
// run's, and neither the run nor ShutdownRavok removes the note. Before, the run removed it where the
// directory let it.
TEST_F(ReaderRecordsTest, AnotherUsersNoteThatCannotBeReplacedIsNeverAnswered) {
    if (geteuid() != 0) GTEST_SKIP() << "the note of another user needs a second user, which only root can be";
    const std::string data = DataSetForAnyUser();
    const std::string xml = Write("noted.xml", SubmissionXml({RecordElement(Patient(1))}, " VUDEVersion=\"2.1\""));
    chmod(xml.c_str(), 0644);
    const std::string own = File("own");
    std::filesystem::create_directory(own);
    ASSERT_TRUE(GiveToUnprivilegedUser(own));
    const struct {
        const char* what;
        const char* directory;
        mode_t mode;
    } cases[] = {
        {"a directory with the sticky bit", "sticky", 01777},
        {"a read-only directory", "read_only", 0555},
        {"a writable directory without the sticky bit", "writable", 0777},
    };
    std::string skipped;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string directory = File(c.directory);
        std::filesystem::create_directory(directory);
        chmod(directory.c_str(), c.mode);
        const std::string note = directory + "/VUDEFVR.NTS";
        WriteFileBytes(note, "OLD9\r\n");
        chmod(note.c_str(), 0644);
        const std::string failed = AsUnprivilegedUser([&]() -> std::string {
            if (InitializeRavok(data.c_str(), own.c_str()) != 0) return "InitializeRavok";
            if (chdir(directory.c_str()) != 0) return "chdir";
            int16_t completed = 0;
            if (ValidateVudeFile(xml.c_str(), (own + "/result.csv").c_str(), 0, &completed, 5) != 1) return "the run";
            char version[32] = "junk";
            const int32_t answered = VudeFileVersion(version, sizeof version);
            if (answered != -1 || version[0] != '\0')
                return "VudeFileVersion answered " + std::to_string(answered) + " '" + version + "'";
            if (ShutdownRavok() != -1) return "ShutdownRavok removed it";
            return "";
        });
        if (failed == SKIPPED_UNPRIVILEGED) skipped = std::string("no child can drop to user nobody for: ") + c.what;
        else EXPECT_EQ(failed, "");
        EXPECT_EQ(ReadFileBytes(note), "OLD9\r\n") << "the other user's note is kept";
    }
    if (!skipped.empty()) GTEST_SKIP() << skipped;
}

class CAPTURE_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    void WriteText(const char* text) override { captured += text; }
    std::string captured;
};

// The reader on its own over a file, read to its end: the records it read (-1 when it found no root),
// whether the reading broke off, and every text it and its populater wrote.
struct READING {
    int32_t records;
    uint16_t failed;
    std::string texts;
};

READING ReadAll(KAV_VALIDATOR* run, const std::string& path) {
    CAPTURE_HANDLER texts;
    auto* reader = new (MainPool) KAV_XML_TO_MANY_MEM_DMS(run->processor, &texts);
    READING reading = {-1, 0, ""};
    if (reader->Open(path.c_str()) == 0) {
        reading.records = 0;
        while (reader->ReadNextRecord() == 0) ++reading.records;
    }
    reading.failed = reader->failed;
    reading.texts = texts.captured;
    reader->CloseInput();
    delete reader;
    return reading;
}

// An entity reference that is not expanded, with a document type named (and not read): the reading ends
// with the same XML error as without the document type (on the reference's line in text, on the tag's in
// an attribute value), in text, in an attribute value and in the root's start tag. Record 2 starts on line 4.
TEST_F(ReaderRecordsTest, AnEntityThatIsNotExpandedIsTheErrorItIsWithoutADocumentType) {
    Start();
    KAV_VALIDATOR* run = CurrentValidator;
    const std::string undefined = "Error parsing XML(line %d): [11] undefined entity\n";
    const struct {
        const char* what;
        std::string element;  // in place of record 2's HomeCity
        std::string rootAttributes;
        int32_t records;
        int line;
    } cases[] = {
        {"text", "<HomeCity>44&x;000</HomeCity>", "", 1, 4},
        {"text after line ends", "<HomeCity>\n\r\n\r&x;</HomeCity>", "", 1, 7},
        {"attribute value", "<HomeCity x='a&amp;b&x;'>44000</HomeCity>", "", 1, 4},
        {"attribute value after line ends", "<HomeCity\r\n y='1'\n\r x=\"&#10;\n&x;\"/>", "", 1, 4},
        {"root", "<HomeCity>44000</HomeCity>", " VUDEVersion=\"&x;\"", -1, 2},
    };
    for (const auto& c : cases) {
        std::string second = RecordElement(Patient(2));
        const size_t at = second.find("<HomeCity>");
        second.replace(at, second.find("</HomeCity>") + 11 - at, c.element);
        const std::string xml = SubmissionXml(
            {RecordElement(Patient(1)), second, RecordElement(Patient(3))}, c.rootAttributes);
        std::string typed = xml;
        typed.insert(typed.find("?>") + 2, "<!DOCTYPE VudeRecords SYSTEM 'vude.dtd'>");
        const READING plain = ReadAll(run, Write("plain.xml", xml));
        const READING reading = ReadAll(run, Write("typed.xml", typed));
        char text[80];
        snprintf(text, sizeof text, undefined.c_str(), c.line);
        for (const READING& r : {plain, reading}) {
            EXPECT_EQ(r.records, c.records) << c.what;
            EXPECT_EQ(r.failed, 1) << c.what;
            // The error ends what the reader writes (the populater's texts before it are not the point here).
            const size_t at = r.texts.find("Error parsing XML");
            EXPECT_EQ(at == std::string::npos ? "" : r.texts.substr(at), text) << c.what;
        }
    }
}

}  // namespace
