// The example host, run as a program: it finds an edition's library and data set beside itself, looks for
// every data file before the library runs, validates files with the whole-file export (writing the result
// file beside the submission) or record by record, prints per file what it found and, when a file was not
// read to its end, why; it sums up by rule and over all files, keeps its report in order when both outputs
// go to one file, and says by its exit status whether every file was read, whether some message is at
// level 1, and whether the data set ended the process. Stopped by a signal, it leaves no file of the run.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <grp.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "support/data_sets.h"
#include "support/run_program.h"
#include "support/sample_record.h"
#include "support/sample_submission.h"
#include "support/syscall_gate.h"
#include "support/temp_dir.h"
#include "support/time_limit.h"
#include "support/write_lock.h"

namespace {

const std::string DATA_DIR = RAVOK_DATA_DIR;

// The clean record of patient n, changed as given (path, text).
std::string Record(int n, const std::vector<SAMPLE_VALUE>& changes = {}) {
    SAMPLE_RECORD record = CleanRecord();
    record.With("PatientId", "P00000" + std::to_string(n));
    for (const SAMPLE_VALUE& change : changes) record.With(change.path, change.text);
    return RecordXml(record);
}

std::string Submission(const std::vector<std::string>& records) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<VudeRecords VUDEVersion=\"2.1\">\n";
    for (const std::string& record : records) xml += record + "\n";
    return xml + "</VudeRecords>\n";
}

// The message counts of a summary line.
std::string Counts(long total, long one, long two, long three, long four) {
    std::ostringstream text;
    text << total << (total == 1 ? " message" : " messages") << " (level 1: " << one << ", level 2: " << two
         << ", level 3: " << three << ", level 4: " << four << ", level 5: 0)";
    return text.str();
}

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class VudeValidateTest : public TempDirTest {
protected:
    // The host with the test's directory for scratch files.
    PROGRAM_RUN Run(const std::string& arguments) {
        return RunProgram(VUDE_VALIDATE_TOOL, "--temp '" + Dir() + "' " + arguments);
    }
    // The host with standard output and standard error into one file, as a registrar's log gets them.
    std::pair<int, std::string> RunMerged(const std::string& arguments) {
        const std::string command =
            std::string("'") + VUDE_VALIDATE_TOOL + "' --temp '" + Dir() + "' " + arguments + " >merged.txt 2>&1";
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes("merged.txt")};
    }
    // A copy of the data set without the named files.
    std::string DataSetWithout(const std::vector<std::string>& left) {
        const std::string copy = File("data");
        std::filesystem::create_directory(copy);
        for (const auto& entry : std::filesystem::directory_iterator(DATA_DIR)) {
            const std::string name = entry.path().filename().string();
            if (std::find(left.begin(), left.end(), name) == left.end())
                std::filesystem::copy_file(entry.path(), copy + "/" + name);
        }
        return copy;
    }
    // The host run through the shell, with what goes before it (a variable, a ulimit) and without --temp.
    PROGRAM_RUN RunAfter(const std::string& before, const std::string& arguments) {
        return RunShell(before + "; exec '" + std::string(VUDE_VALIDATE_TOOL) + "' " + arguments,
                        ">program.out 2>program.err");
    }
    // A command through the shell, with the redirections given (which name program.out and program.err).
    PROGRAM_RUN RunShell(const std::string& command, const std::string& redirections) {
        const int status = std::system((command + " " + redirections).c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFileBytes("program.out"),
                ReadFileBytes("program.err")};
    }
    // A directory of the test's with the given permissions, as another user would meet it.
    void MakeDirectory(const std::string& name, mode_t mode) {
        std::filesystem::create_directories(name);
        std::filesystem::permissions(name, static_cast<std::filesystem::perms>(mode));
    }
    // The names in the test's directory that the host made for its scratch files, and the temporary files of
    // its results.
    std::vector<std::string> ScratchLeft() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Dir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("vude_validate", 0) == 0 || name.rfind("rv", 0) == 0 || Contains(name, ".unfinished-") ||
                (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0))
                names.push_back(name);
        }
        return names;
    }
};

TEST_F(VudeValidateTest, HelpTellsTheOptionsTheColumnsTheLevelsAndAnExample) {
    const PROGRAM_RUN run = RunProgram(VUDE_VALIDATE_TOOL, "--help");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* part :
         {"usage: vude_validate", "--edition", "--library", "../lib", "--data", "share/ravok/E", "build/data/E", "--temp",
          "--max-level", "--mode", "--csv", "--records", "-q, --quiet", "-qq", "--version", "A SUBMISSION of -",
          "FacilityId, PatientId, record number (from 1), tag (the field), level, rule id, text",
          "9999999999, 9999999999, 99999", "1  an error", "2  an inconsistency", "3  a warning", "4  a notice",
          "5  information", "Exit status", "the most serious file's status counts (2 before 1)", "Example:",
          "put in place only when the file was read to its end", "an earlier result file stays as it",
          "as when the file changed during the\nrun", "another process\nholds, or that appears during the run, is never replaced",
          "keeps its\nowner and permissions", "one that leads to a file or to nothing is refused", "/dev/fd/3",
          "which may be a device, a FIFO or a descriptor", "default: a regular file",
          "With the rows on standard output,", "too few open\nfiles, a file system without locks"})
        EXPECT_TRUE(Contains(run.out, part)) << part;
}

// A usage error points to --help; a library or directory that cannot be used is no usage error and does not.
TEST_F(VudeValidateTest, UnusableArgumentsAndDirectoriesExitWithThree) {
    const std::string currentLibrary = std::string(RAVOK_BINARY_DIR) + "/lib/libravok-2012.1.5.so";
    const struct {
        std::string arguments;
        std::string message;
        bool usage = true;
    } cases[] = {
        {"", "no submission file given"},
        {"--bogus a.xml", "unknown option --bogus"},
        {"a.xml --max-level", "--max-level: unknown option or missing value"},
        {"--max-level 6 a.xml", "--max-level 6: a level from 1 to 5"},
        {"--max-level 0 a.xml", "--max-level 0"},
        {"--mode 4 a.xml", "--mode 4: 1, 2 or 3"},
        {"--mode 0 a.xml", "--mode 0: 1, 2 or 3"},
        {"--edition 2013.1.1 a.xml", "unknown edition 2013.1.1"},
        {"--csv r.csv a.xml b.xml", "single submission"},
        {"--records --csv r.csv a.xml", "--records writes no result file"},
        {"--records --mode 1 a.xml", "--records writes no result file"},
        {"- a.xml -", "standard input (-) can be read once only"},
        {"--edition 2009.1.1 --mode 3 a.xml", "edition 2009.1.1 has no file-level checks"},
        {"--library '" + Dir() + "/none.so' a.xml", "cannot load", false},
        {"--edition 2011.1.3 --library '" + currentLibrary + "' a.xml", "edition 2012.1.5, not 2011.1.3", false},
        {"--data '" + Dir() + "/none' a.xml", "the data directory " + Dir() + "/none does not exist", false},
        {"--data a.xml a.xml", "the data directory a.xml is not a directory", false},
        {"--temp '" + Dir() + "/none' a.xml",
         "the temporary directory " + Dir() + "/none does not exist or cannot be written\n", false},
        // Errors that stop the program are printed also when the report is silent.
        {"-qq --bogus a.xml", "unknown option --bogus"},
    };
    WriteFileBytes("a.xml", "<VudeRecords/>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const PROGRAM_RUN run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
        EXPECT_EQ(Contains(run.err, "(vude_validate --help gives the usage)"), c.usage) << run.err;
        EXPECT_FALSE(Contains(run.err, "FATAL ERROR"));
    }
    EXPECT_EQ(ReadFileBytes("a.xml"), "<VudeRecords/>");
    EXPECT_FALSE(FileExists("VUDEFVR.NTS"));
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
}

// A missing rule table would end the process inside the library when a run loads it; the host names every
// missing file of the edition first. Editions before 2011.1.3 have no AIS predot lookup to look for.
TEST_F(VudeValidateTest, EveryDataFileOfTheEditionIsLookedForFirst) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    // Without the manifest, which names edition 2012.1.5: the copy is a registry's own set, for either edition.
    const std::string lacking = DataSetWithout({"IFVALUE2.CSV", "PDOTLKUP.IDX", "MANIFEST.txt"});
    const PROGRAM_RUN run = Run("--data '" + lacking + "' clean.xml");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_TRUE(Contains(run.err, "lacks data files of edition 2012.1.5: IFVALUE2.CSV PDOTLKUP.IDX")) << run.err;
    EXPECT_FALSE(Contains(run.err, "FATAL ERROR"));
    EXPECT_FALSE(FileExists("clean.csv"));

    std::filesystem::copy_file(DATA_DIR + "/IFVALUE2.CSV", lacking + "/IFVALUE2.CSV");
    const PROGRAM_RUN older = Run("--edition 2010.1.5 --data '" + lacking + "' clean.xml");
    EXPECT_EQ(older.exitCode, 0) << older.err;
}

// A data set that is there but damaged ends the process inside the library. That is no file with level-1
// messages: the host says the data set is damaged, after the library's own text and after everything it
// reported before, exits with 3, and leaves no scratch file and no version note behind, and the earlier
// result file of the file it was at as it was.
TEST_F(VudeValidateTest, DamagedDataSetExitsWithThreeAndSaysSo) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    WriteFileBytes("broken.xml", "<VudeRecords>\n<R><A>1</B></R>\n</VudeRecords>\n");
    WriteFileBytes("broken.csv", "earlier");
    const std::string damaged = DataSetWithout({"RULEID.IDX"});
    WriteFileBytes(damaged + "/RULEID.IDX", std::string(3000, 'x'));

    const auto [status, merged] = RunMerged("--data '" + damaged + "' broken.xml clean.xml");
    EXPECT_EQ(status, 3) << merged;
    const size_t fatal = merged.find("FATAL ERROR: ");
    const size_t damagedText = merged.find("vude_validate: the library ended the process (its FATAL ERROR text is "
                                           "above): the data set " + damaged + " is damaged or does not fit the "
                                           "library, or memory ran out\n");
    ASSERT_NE(fatal, std::string::npos) << merged;
    ASSERT_NE(damagedText, std::string::npos) << merged;
    EXPECT_LT(merged.find("data set: " + damaged), fatal) << "the report so far comes first";
    EXPECT_LT(fatal, damagedText);
    EXPECT_FALSE(Contains(merged, "clean.xml:")) << "nothing is validated after it";
    EXPECT_EQ(ReadFileBytes("broken.csv"), "earlier");
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    EXPECT_FALSE(FileExists("VUDEFVR.NTS"));

    const PROGRAM_RUN stepwise = Run("--records --data '" + damaged + "' clean.xml");
    EXPECT_EQ(stepwise.exitCode, 3);
    EXPECT_TRUE(Contains(stepwise.err, "is damaged or does not fit the library")) << stepwise.err;
}

TEST_F(VudeValidateTest, CleanFileIsReadToItsEndWithItsResultFileBesideIt) {
    WriteFileBytes("clean.xml", Submission({Record(1), Record(2)}));
    const PROGRAM_RUN run = Run("clean.xml");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "") << "no progress line when standard error is not a terminal";
    EXPECT_EQ(run.out, "edition 2012.1.5: " + std::string(RAVOK_BINARY_DIR) + "/lib/libravok-2012.1.5.so\n" +
                           "data set: " + DATA_DIR + "\n" + "clean.xml: 2 records, read to the end; " +
                           Counts(0, 0, 0, 0, 0) + "\n  result file: clean.csv\n");
    EXPECT_TRUE(FileExists("clean.csv"));
    EXPECT_EQ(ReadFileBytes("clean.csv"), "");
    EXPECT_FALSE(FileExists("VUDEFVR.NTS")) << "the host removes the library's version note";
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
}

// Exit 1 only for a message at level 1; the level filter keeps the others out of the counts and the file.
TEST_F(VudeValidateTest, MessagesAreCountedByLevel) {
    WriteFileBytes("late.xml", Submission({Record(1, {{"Age", "42"}}), Record(2)}));
    WriteFileBytes("refused.xml", Submission({Record(1, {{"Age", "42"}}), Record(2, {{"Sex", "7"}})}));
    const PROGRAM_RUN late = Run("late.xml");
    EXPECT_EQ(late.exitCode, 0) << late.err;
    EXPECT_TRUE(Contains(late.out, "late.xml: 2 records, read to the end; " + Counts(1, 0, 0, 1, 0) + "\n"))
        << late.out;

    const PROGRAM_RUN refused = Run("--csv result.csv refused.xml");
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_TRUE(Contains(refused.out, Counts(2, 1, 0, 1, 0) + "\n  result file: result.csv\n")) << refused.out;
    EXPECT_EQ(ReadFileBytes("result.csv"),
              "FAC0001,P000001,1,Age,3,704,Ed/Hospital Arrival Date minus Date of Birth must equal submitted Age\r\n"
              "FAC0001,P000002,2,Sex,1,20070,Sex is not a valid code\r\n");

    const PROGRAM_RUN filtered = Run("--max-level 2 --csv result.csv refused.xml");
    EXPECT_EQ(filtered.exitCode, 1);
    EXPECT_TRUE(Contains(filtered.out, Counts(1, 1, 0, 0, 0))) << filtered.out;
    EXPECT_EQ(ReadFileBytes("result.csv"), "FAC0001,P000002,2,Sex,1,20070,Sex is not a valid code\r\n");
}

// The result is put in place when the file has ended: a new file with the mode that the umask gives a new
// file there, an earlier one with the earlier file's mode; an earlier file stays as it was when the library
// refused the file. A result file that is the submission itself, by its name or through a link, is refused.
// Nothing is left beside the result.
TEST_F(VudeValidateTest, ResultFileIsPutInPlaceWhenTheFileHasEnded) {
    WriteFileBytes("refused.xml", Submission({Record(1, {{"Sex", "7"}})}));
    WriteFileBytes("huge.xml", "<VudeRecords>");
    std::filesystem::resize_file("huge.xml", 1ull << 31);
    WriteFileBytes("huge.csv", "earlier");
    std::filesystem::permissions("huge.csv", static_cast<std::filesystem::perms>(0644));
    WriteFileBytes("kept.csv", "earlier");
    std::filesystem::permissions("kept.csv", static_cast<std::filesystem::perms>(0600));
    std::filesystem::create_symlink("refused.xml", "self.csv");
    const std::string row = "FAC0001,P000001,1,Sex,1,20070,Sex is not a valid code\r\n";
    const std::string self = "refused.xml: not validated: the result file ";
    const auto mode = [](const std::string& path) {
        return static_cast<int>(std::filesystem::status(path).permissions() & std::filesystem::perms::all);
    };
    const struct {
        std::string arguments, result;
        int exitCode, mode;
        std::string rows, summary;
    } cases[] = {
        {"refused.xml", "refused.csv", 1, 0640, row, "refused.xml: 1 record, read to the end"},
        {"--csv kept.csv refused.xml", "kept.csv", 1, 0600, row, "refused.xml: 1 record, read to the end"},
        {"huge.xml", "huge.csv", 2, 0644, "earlier", "huge.xml: not validated: the file is 2 GB or more"},
        {"--csv ./refused.xml refused.xml", "refused.xml", 2, 0640, Submission({Record(1, {{"Sex", "7"}})}),
         self + "./refused.xml cannot be written: it is the submission itself\n"},
        {"--csv self.csv refused.xml", "refused.xml", 2, 0640, Submission({Record(1, {{"Sex", "7"}})}),
         self + "self.csv cannot be written: it is the submission itself\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const PROGRAM_RUN run = RunAfter("umask 027", "--temp '" + Dir() + "' " + c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, c.summary)) << run.out;
        EXPECT_EQ(ReadFileBytes(c.result), c.rows);
        if (c.result != "refused.xml") {
            EXPECT_EQ(mode(c.result), c.mode);
        }
        EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    }
}

// A symbolic link at the result's name is never followed by the program: one that leads to a file or to
// nothing is refused, and neither the link nor the file it leads to changes, nor is anything made beside
// them; one that leads to a device is followed by the kernel's own open, with the kernel's protections (a
// link of another user in a sticky directory, where the kernel protects such links).
TEST_F(VudeValidateTest, ALinkAtTheResultNameIsFollowedOnlyByTheKernelAndOnlyToADevice) {
    WriteFileBytes("refused.xml", Submission({Record(1, {{"Sex", "7"}})}));
    WriteFileBytes("theirs.csv", "a file of another user\n");
    std::filesystem::permissions("theirs.csv", static_cast<std::filesystem::perms>(0600));
    std::filesystem::create_symlink("theirs.csv", "file.csv");
    std::filesystem::create_symlink("nothing.csv", "dangling.csv");
    std::filesystem::create_symlink("/dev/null", "null.csv");
    MakeDirectory("sticky", 01777);
    std::filesystem::create_symlink("/dev/null", "sticky/null.csv");
    ASSERT_EQ(lchown("sticky/null.csv", 12345, 12345), 0);
    const bool protectedLinks = ReadFileBytes("/proc/sys/fs/protected_symlinks") == "1\n";
    const std::string refused = "refused.xml: not validated: the result file ";
    const struct {
        std::string csv;
        int exitCode;
        std::string summary;
    } cases[] = {
        {"file.csv", 2, refused + "file.csv cannot be written: a symbolic link to a file stands at its name, and is "
                                  "never followed: name the file itself\n"},
        {"dangling.csv", 2, refused + "dangling.csv cannot be written: a symbolic link to nothing stands at its "
                                      "name, and is never followed: name the file itself\n"},
        {"null.csv", 1, "refused.xml: 1 record, read to the end; "},
        {"sticky/null.csv", protectedLinks ? 2 : 1,
         protectedLinks ? refused + "sticky/null.csv cannot be written: Permission denied\n" : "1 record, read to"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        const PROGRAM_RUN run = Run("-q --csv " + c.csv + " refused.xml");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, c.summary)) << run.out;
        EXPECT_TRUE(std::filesystem::is_symlink(c.csv));
    }
    EXPECT_EQ(ReadFileBytes("theirs.csv"), "a file of another user\n");
    EXPECT_FALSE(std::filesystem::exists("nothing.csv"));
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) names.insert(entry.path().filename());
    EXPECT_EQ(names, (std::set<std::string>{"refused.xml", "theirs.csv", "file.csv", "dangling.csv", "null.csv",
                                            "sticky", "program.out", "program.err"}));
}

// After each file its messages by rule, most frequent first; with several files, the totals over all of
// them, whose rules add up across the files.
TEST_F(VudeValidateTest, SummaryByRuleAfterEachFileAndOverAllFiles) {
    WriteFileBytes("one.xml", Submission({Record(1, {{"Sex", "7"}}), Record(2, {{"Sex", "7"}}),
                                          Record(3, {{"Age", "42"}}), Record(4, {{"Sex", "7"}})}));
    WriteFileBytes("two.xml", Submission({Record(5, {{"Age", "42"}}), Record(6, {{"Age", "42"}})}));
    const PROGRAM_RUN run = Run("--mode 1 one.xml two.xml");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string header = "  by rule, most frequent first:\n    count  level     rule  text\n";
    const std::string sex = "        3      1    20070  Sex is not a valid code\n";
    const std::string age = "      1      3      704  Ed/Hospital Arrival Date minus Date of Birth must equal "
                             "submitted Age\n";
    EXPECT_TRUE(Contains(run.out, "one.xml: 4 records, read to the end; " + Counts(4, 3, 0, 1, 0) +
                                      "\n  result file: one.csv\n" + header + sex + "  " + age))
        << run.out;
    EXPECT_TRUE(Contains(run.out, "two.xml: 2 records, read to the end; " + Counts(2, 0, 0, 2, 0) +
                                      "\n  result file: two.csv\n" + header + "        2      3      704"))
        << run.out;
    // Over both files the age rule (3 messages) and the sex rule (3) tie: the more severe level comes first.
    EXPECT_TRUE(Contains(run.out, "all 2 files: 6 records, 2 read to the end; " + Counts(6, 3, 0, 3, 0) + "\n" +
                                      header + sex + "        3      3      704"))
        << run.out;

    const PROGRAM_RUN records = Run("--records one.xml");
    EXPECT_TRUE(Contains(records.out, header + sex)) << records.out;
}

// Exit 2 when a file is missing, not well formed, refused or broken off, each with its cause and place; the
// status is that of the worst file, and the other files are still validated.
TEST_F(VudeValidateTest, FilesNotReadToTheirEndSayWhy) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    WriteFileBytes("wrong_root.xml", "<?xml version=\"1.0\"?>\n<Records>" + Record(1) + "</Records>\n");
    const std::string truncated = "<VudeRecords>\n" + Record(1) + "\n";
    WriteFileBytes("truncated.xml", truncated);
    const long truncatedLines = static_cast<long>(std::count(truncated.begin(), truncated.end(), '\n')) + 1;
    // A byte above 127 passes the first pass but stops the US-ASCII reader in the third record.
    std::string third = Record(3);
    third.replace(third.find("<Height>178"), 11, "<Height>17\xe9" "8");
    const std::string broken = Submission({Record(1), Record(2, {{"Sex", "7"}}), third});
    WriteFileBytes("broken.xml", broken);
    const std::string before = broken.substr(0, broken.find('\xe9'));
    const size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    const size_t column = before.size() - before.rfind('\n');
    // The library reads files below 2 GB only; a sparse file is enough to be refused.
    WriteFileBytes("huge.xml", "<VudeRecords>");
    std::filesystem::resize_file("huge.xml", 1ull << 31);

    const PROGRAM_RUN run = Run("clean.xml missing.xml wrong_root.xml truncated.xml broken.xml huge.xml");
    EXPECT_EQ(run.exitCode, 2);
    const std::string expected[] = {
        "clean.xml: 1 record, read to the end; " + Counts(0, 0, 0, 0, 0) + "\n",
        "missing.xml: not validated: it does not exist\n",
        "wrong_root.xml: not validated: its top element is \"Records\", not \"VudeRecords\"; its result file "
        "wrong_root.csv is empty\n",
        "truncated.xml: not validated: not well formed: line " + std::to_string(truncatedLines) +
            ", column 1: no element found\n",
        "broken.xml: 2 records, not read to the end: line " + std::to_string(line) + ", column " +
            std::to_string(column) + ": byte 0xE9: only US-ASCII is read (a byte order mark, or a letter in another "
                                     "encoding?); " + Counts(1, 1, 0, 0, 0) + "\n",
        "huge.xml: not validated: the file is 2 GB or more (2147483648 bytes)",
        "all 6 files: 3 records, 1 read to the end; " + Counts(1, 1, 0, 0, 0) + "\n",
    };
    for (const std::string& part : expected) EXPECT_TRUE(Contains(run.out, part)) << part << "\n" << run.out;
    EXPECT_FALSE(FileExists("missing.csv"));
    EXPECT_EQ(ReadFileBytes("broken.csv"), "FAC0001,P000002,2,Sex,1,20070,Sex is not a valid code\r\n");
    EXPECT_TRUE(FileExists("wrong_root.csv"));
    EXPECT_EQ(ReadFileBytes("wrong_root.csv"), "");

    const PROGRAM_RUN unwritable = Run("--csv '" + Dir() + "/none/result.csv' clean.xml");
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_TRUE(Contains(unwritable.out, "clean.xml: not validated: the result file " + Dir() +
                                             "/none/result.csv cannot be written: its directory " + Dir() +
                                             "/none does not exist\n"))
        << unwritable.out;

    const PROGRAM_RUN stepwise = Run("--records wrong_root.xml broken.xml");
    EXPECT_TRUE(Contains(stepwise.out, "wrong_root.xml: not validated: its top element is \"Records\", not "
                                       "\"VudeRecords\"\n"))
        << stepwise.out;
    EXPECT_TRUE(Contains(stepwise.out, "broken.xml: 2 records, not read to the end: line " + std::to_string(line)))
        << stepwise.out;
}

// A submission that cannot be opened reaches no verdict: the program says why in words, exits with 2, keeps
// an earlier result file and makes none, whole or record by record.
TEST_F(VudeValidateTest, ASubmissionThatCannotBeOpenedIsNoVerdict) {
    std::filesystem::create_directory("adir");
    WriteFileBytes("locked.xml", Submission({Record(1)}));
    WriteFileBytes("unreadable.xml", Submission({Record(1)}));
    std::filesystem::permissions("unreadable.xml", std::filesystem::perms::none);
    // Held under a writer's lock, as another program writing it holds it.
    const int held = open("locked.xml", O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0);
    MakeDirectory("shared", 01777);
    // The superuser reads every file: the unreadable one is tried as another user.
    std::filesystem::permissions(Dir(), static_cast<std::filesystem::perms>(0711));
    const std::string asUser = getuid() == 0 ? "setpriv --reuid=12345 --regid=12345 --clear-groups " : "";
    const struct {
        std::string submission, result, before, cause;
    } cases[] = {
        {"missing.xml", "missing.csv", "", "it does not exist"},
        {"adir", "adir.csv", "", "it is a directory"},
        {"adir/", "adir/.csv", "", "it is a directory"},
        {"locked.xml", "locked.csv", "", "it is locked by another program"},
        {"unreadable.xml", "unreadable.csv", asUser, "it cannot be opened: Permission denied"},
    };
    for (const auto& c : cases) {
        for (const std::string how : {"", "--records "}) {
            SCOPED_TRACE(how + c.submission);
            const bool earlier = c.result != "adir/.csv";
            if (earlier) WriteFileBytes(c.result, "earlier\r\n");
            const int status = std::system((c.before + "'" + VUDE_VALIDATE_TOOL + "' --temp '" + File("shared") +
                                            "' -q " + how + c.submission + " >program.out 2>program.err")
                                               .c_str());
            EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << ReadFileBytes("program.err");
            EXPECT_EQ(ReadFileBytes("program.out"), c.submission + ": not validated: " + c.cause + "\n");
            EXPECT_EQ(FileExists(c.result), earlier);
            if (earlier) {
                EXPECT_EQ(ReadFileBytes(c.result), "earlier\r\n");
            }
            std::filesystem::remove(c.result);
        }
    }
    close(held);
    EXPECT_TRUE(std::filesystem::is_empty("adir"));
    EXPECT_TRUE(std::filesystem::is_empty("shared"));

    // A submission in a directory that does not exist shares no result with standard input's stdin.csv.
    const int status = std::system(("'" + std::string(VUDE_VALIDATE_TOOL) + "' --temp '" + File("shared") +
                                    "' -q none/missing.xml - <locked.xml >program.out 2>program.err").c_str());
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << ReadFileBytes("program.err");
    EXPECT_TRUE(Contains(ReadFileBytes("program.out"), "none/missing.xml: not validated: it does not exist\n"
                                                       "(standard input): 1 record, read to the end;"))
        << ReadFileBytes("program.out");
}

// Standard output and standard error into one file: every diagnostic stands after the report line it
// belongs to and before the next file's.
TEST_F(VudeValidateTest, OneLogFileKeepsTheOrderOfBothOutputs) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    WriteFileBytes("truncated.xml", "<VudeRecords>\n" + Record(1) + "\n");
    const auto [status, merged] = RunMerged("truncated.xml clean.xml");
    EXPECT_EQ(status, 2);
    const size_t summary = merged.find("truncated.xml: not validated");
    const size_t texts = merged.find("  Error parsing file");
    const size_t next = merged.find("clean.xml: 1 record");
    ASSERT_NE(texts, std::string::npos) << merged;
    EXPECT_LT(summary, texts) << merged;
    EXPECT_LT(texts, next) << merged;
}

// --quiet once: the summary line of each file and of all files; twice: nothing, the exit status alone.
TEST_F(VudeValidateTest, QuietLevels) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    WriteFileBytes("refused.xml", Submission({Record(1, {{"Sex", "7"}})}));
    const PROGRAM_RUN summary = Run("-q clean.xml refused.xml missing.xml");
    EXPECT_EQ(summary.exitCode, 2);
    EXPECT_EQ(summary.out, "clean.xml: 1 record, read to the end; " + Counts(0, 0, 0, 0, 0) + "\n" +
                               "refused.xml: 1 record, read to the end; " + Counts(1, 1, 0, 0, 0) + "\n" +
                               "missing.xml: not validated: it does not exist\n" +
                               "all 3 files: 2 records, 2 read to the end; " + Counts(1, 1, 0, 0, 0) + "\n");
    EXPECT_EQ(summary.err, "");
    // A count of records is written alike everywhere, also over all files.
    const PROGRAM_RUN one = Run("-q clean.xml missing.xml");
    EXPECT_TRUE(Contains(one.out, "all 2 files: 1 record, 1 read to the end; ")) << one.out;

    for (const char* silent : {"-qq", "--quiet --quiet", "-q -q"}) {
        SCOPED_TRACE(silent);
        const PROGRAM_RUN run = Run(std::string(silent) + " clean.xml refused.xml missing.xml");
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(Run(std::string(silent) + " refused.xml").exitCode, 1);
        EXPECT_EQ(Run(std::string(silent) + " clean.xml").exitCode, 0);
    }
}

// A report that cannot be written to standard output (a full device) is said on standard error and exits with
// 3, whatever the file gave; the file's result file is written all the same. A silent run writes nothing there.
TEST_F(VudeValidateTest, ReportThatCannotBeWrittenExitsWithThreeAndSaysSo) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    const std::string lost = "vude_validate: the report could not be written to standard output";
    const struct {
        const char* options;
        int status;
        std::string err;
    } cases[] = {
        {"-q", 3, lost + ": No space left on device\n"},
        {"", 3, lost + ": No space left on device\n"},
        {"--records", 3, lost + ": No space left on device\n"},
        {"-qq", 0, ""},
        {"--help", 3, lost + ": No space left on device\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        std::filesystem::remove("clean.csv");
        const std::string command = std::string("'") + VUDE_VALIDATE_TOOL + "' --temp '" + Dir() + "' " + c.options +
                                    " clean.xml >/dev/full 2>program.err";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.status);
        EXPECT_EQ(ReadFileBytes("program.err"), c.err);
        EXPECT_EQ(FileExists("clean.csv"), std::string(c.options) == "-q" || c.options[0] == '\0' ||
                                               std::string(c.options) == "-qq");
    }
}

// What the library's syntax pass refuses is named in words on the summary line itself, where -q keeps it: a
// document type with an internal subset, a processing instruction, nesting and markup beyond the library's
// limits, record by record too, never in the words of the library's parser.
TEST_F(VudeValidateTest, SummaryNamesWhatTheSyntaxPassRefuses) {
    // A submission with the given lines after its declaration.
    const auto after = [](const std::string& lines) {
        const std::string xml = Submission({Record(1)});
        return "<?xml version=\"1.0\"?>\n" + lines + xml.substr(xml.find('\n') + 1);
    };
    WriteFileBytes("subset.xml", after("<!DOCTYPE VudeRecords [ <!ENTITY a \"b\"> ]>\n"));
    std::string deep = "<VudeRecords>";
    for (int i = 0; i < RAVOK_XML_NESTING_LIMIT; ++i) deep += "<a>";
    WriteFileBytes("deep.xml", deep);
    WriteFileBytes("markup.xml", "<VudeRecords>\n<VudeRecord x=\"" + std::string(RAVOK_XML_MARKUP_LIMIT, 'y') + "\"/>");
    WriteFileBytes("instruction.xml", after("<?pi x?>\n"));
    const std::string named[] = {
        "subset.xml: not validated: line 2, column 23: a document type with an internal subset ([...]), which the "
        "library does not read\n",
        "deep.xml: not validated: line 1, column " + std::to_string(14 + 3 * (RAVOK_XML_NESTING_LIMIT - 1)) +
            ": nesting deeper than the library's limit of 1000 elements\n",
        "markup.xml: not validated: line 2, column 1: markup longer than the library's limit of 1048576 bytes\n",
        "instruction.xml: not validated: line 2, column 1: a processing instruction (<?...?>) other than the XML "
        "declaration, which the library does not read\n",
    };
    for (const char* how : {"-q", "--records -q"}) {
        SCOPED_TRACE(how);
        const PROGRAM_RUN run = Run(std::string(how) + " subset.xml deep.xml markup.xml instruction.xml");
        EXPECT_EQ(run.exitCode, 2);
        for (const std::string& line : named) EXPECT_TRUE(Contains(run.out, line)) << line << run.out;
        EXPECT_FALSE(Contains(run.out, "SSLex")) << run.out;
    }
}

// "-" reads the submission from standard input: its result file is stdin.csv, and its copy is removed.
TEST_F(VudeValidateTest, DashReadsStandardInput) {
    WriteFileBytes("refused.xml", Submission({Record(1), Record(2, {{"Sex", "7"}})}));
    const PROGRAM_RUN run = Run("- < refused.xml");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.out, "(standard input): 2 records, read to the end; " + Counts(1, 1, 0, 0, 0) +
                                      "\n  result file: stdin.csv\n"))
        << run.out;
    EXPECT_EQ(ReadFileBytes("stdin.csv"), "FAC0001,P000002,2,Sex,1,20070,Sex is not a valid code\r\n");
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});

    const PROGRAM_RUN records = Run("--records - < refused.xml");
    EXPECT_EQ(records.exitCode, 1);
    EXPECT_TRUE(Contains(records.out, "  record 2: level 1, rule 20070, tag \"Sex\": Sex is not a valid code\n"))
        << records.out;
    const PROGRAM_RUN empty = Run("- < /dev/null");
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_TRUE(Contains(empty.out, "(standard input): not validated")) << empty.out;
}

// Record by record: every record's messages with their number, level, rule id and tag, then the file-level
// messages of the checks that run per record; no result file.
TEST_F(VudeValidateTest, RecordsPrintsEveryMessageWithItsRecord) {
    WriteFileBytes("three.xml",
                   Submission({Record(1), Record(2, {{"Age", "42"}}), Record(3, {{"FacilityId", "FAC0002"}})}));
    const PROGRAM_RUN run = Run("--records three.xml");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.out, "three.xml\n"
                                  "  record 2: level 3, rule 704, tag \"Age\": Ed/Hospital Arrival Date minus Date of "
                                  "Birth must equal submitted Age\n"
                                  "  file: level 1, rule 9901: The Facility ID must be consistent throughout the file "
                                  "-- that is, only one Facility ID per file\n"
                                  "three.xml: 3 records, read to the end; " +
                                      Counts(2, 1, 0, 1, 0) + "\n"))
        << run.out;
    EXPECT_FALSE(FileExists("three.csv"));

    const PROGRAM_RUN missing = Run("--records missing.xml");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(Contains(missing.out, "missing.xml: not validated: it does not exist\n")) << missing.out;
}

// The library is found beside the program for every edition, and its own data set beside the library; the
// clean record of the edition (the fields its record has) is silent, and the oldest edition has no
// file-level checks, so two facilities in one file are no finding there.
TEST_F(VudeValidateTest, EachEditionsLibraryAndDataSetAreFoundBesideTheProgram) {
    const struct {
        const char* edition;
        int exitCode;
        long levelOne;
    } cases[] = {{"2009.1.1", 0, 0}, {"2010.1.5", 1, 1}, {"2011.1.3", 1, 1}, {"2012.1.1", 1, 1}, {"2012.1.5", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        SAMPLE_RECORD second = CleanRecordOf(c.edition);
        second.With("PatientId", "P000002").With("FacilityId", "FAC0002");
        WriteFileBytes("two.xml", Submission({RecordXml(CleanRecordOf(c.edition)), RecordXml(second)}));
        const PROGRAM_RUN run = Run(std::string("--edition ") + c.edition + " two.xml");
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_TRUE(Contains(run.out, std::string("edition ") + c.edition + ": " + RAVOK_BINARY_DIR + "/lib/libravok-" +
                                          c.edition + ".so\ndata set: " + DataSetDir(c.edition) + "\n"))
            << run.out;
        EXPECT_TRUE(Contains(run.out, "two.xml: 2 records, read to the end; " +
                                          Counts(c.levelOne, c.levelOne, 0, 0, 0) + "\n"))
            << run.out;
    }
}

// A data set whose files do not fit the edition is refused before the library runs: a file the edition
// opens is missing, or the length-of-stay table has the other edition's layout (which the library would
// read without a word, comparing the wrong columns).
TEST_F(VudeValidateTest, DataSetsThatDoNotFitTheEditionAreRefused) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    const struct {
        const char* edition;
        const char* dataSet;
        std::string message;
    } cases[] = {
        {"2009.1.1", "2012.1.5",
         "does not fit edition 2009.1.1: its LOSDIFF.CSV has the length-of-stay layout with times (14 columns), and "
         "edition 2009.1.1 reads it without times"},
        {"2009.1.1", "2010.1.5", "does not fit edition 2009.1.1: its LOSDIFF.CSV has the length-of-stay layout with "
                                 "times"},
        {"2010.1.5", "2009.1.1", "does not fit edition 2010.1.5: its LOSDIFF.CSV has the length-of-stay layout without "
                                 "times (10 columns), and edition 2010.1.5 reads it with times"},
        {"2011.1.3", "2010.1.5", "lacks data files of edition 2011.1.3: PDOTLKUP.IDX"},
        {"2012.1.5", "2009.1.1", "lacks data files of edition 2012.1.5: PDOTLKUP.IDX"},
        // Every file is there and of the edition's layout, but the set was made for another edition: its rule
        // tables name fields the edition's record does not have.
        {"2011.1.3", "2012.1.5", "does not fit edition 2011.1.3: its MANIFEST.txt names edition 2012.1.5"},
        {"2012.1.1", "2011.1.3", "does not fit edition 2012.1.1: its MANIFEST.txt names edition 2011.1.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " with the data set of " + c.dataSet);
        const PROGRAM_RUN run =
            Run(std::string("--edition ") + c.edition + " --data '" + DataSetDir(c.dataSet) + "' clean.xml");
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
        EXPECT_FALSE(Contains(run.err, "FATAL ERROR"));
        EXPECT_FALSE(Contains(run.out, "edition ")) << "the library was initialised: " << run.out;
        EXPECT_FALSE(FileExists("clean.csv"));
    }
    // A registry's own data set of the edition's layout, whose manifest names no other edition, is the
    // registry's choice.
    const PROGRAM_RUN older = Run("--edition 2010.1.5 --data '" + DataSetWithout({"MANIFEST.txt"}) + "' clean.xml");
    EXPECT_EQ(older.exitCode, 0) << older.err;

    // A library away from the build has no data set beside it: --data is then needed.
    std::filesystem::copy_file(EditionLibrary("2012.1.5"), File("libravok-2012.1.5.so"));
    const PROGRAM_RUN away = Run("--library '" + File("libravok-2012.1.5.so") + "' clean.xml");
    EXPECT_EQ(away.exitCode, 3);
    EXPECT_TRUE(Contains(away.err, "the data directory " + Dir() + "/../data/2012.1.5 does not exist")) << away.err;
}

// --version: the library's edition and the data set's, and where each is.
TEST_F(VudeValidateTest, VersionTellsTheEditionsOfTheLibraryAndTheDataSet) {
    const PROGRAM_RUN run = Run("--version");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(Contains(run.out, "library: edition 2012.1.5, " + std::string(RAVOK_BINARY_DIR) +
                                      "/lib/libravok-2012.1.5.so\ndata set: edition 2012.1.5, " + DATA_DIR + "\n"))
        << run.out;

    // A copy keeps its manifest, which names the edition; without it the directory's name is all there is.
    const std::string copy = DataSetWithout({});
    const PROGRAM_RUN copied = Run("--edition 2011.1.3 --data '" + copy + "' --version");
    EXPECT_EQ(copied.exitCode, 0);
    EXPECT_TRUE(Contains(copied.out, "library: edition 2011.1.3, ")) << copied.out;
    EXPECT_TRUE(Contains(copied.out, "data set: edition 2012.1.5, " + copy + "\n")) << copied.out;
    std::filesystem::remove(copy + "/MANIFEST.txt");
    const PROGRAM_RUN own = Run("--data '" + copy + "' --version");
    EXPECT_TRUE(Contains(own.out, "data set: edition not recorded (no MANIFEST.txt names it, nor the directory's "
                                  "name), " + copy))
        << own.out;
}

// The sample of the data set: the whole-file counts are those of its expected result file; record by record
// the same record messages come out, and of the file-level checks only those that run per record.
TEST_F(VudeValidateTest, SampleSubmissionCountsMatchItsExpectedResultFile) {
    long whole[6] = {0}, perRecord[6] = {0}, recordRows = 0;
    for (const std::string& row : SampleExpectedRows()) {
        const long level = std::stol(ExpectedColumn(row, 4));
        const long rule = std::stol(ExpectedColumn(row, 5));
        ++whole[0];
        ++whole[level];
        if (rule >= 9904 && rule <= 9907) continue;
        ++perRecord[0];
        ++perRecord[level];
        if (ExpectedColumn(row, 2) != "99999") ++recordRows;
    }
    ASSERT_GT(whole[0], 0);

    const std::string sample = SampleSubmissionPath();
    const PROGRAM_RUN run = Run("--csv sample.csv '" + sample + "'");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(Contains(run.out, sample + ": 200 records, read to the end; " +
                                      Counts(whole[0], whole[1], whole[2], whole[3], whole[4])))
        << run.out;

    const PROGRAM_RUN records = Run("--records '" + sample + "'");
    EXPECT_EQ(records.exitCode, 1) << records.err;
    EXPECT_TRUE(Contains(records.out, sample + ": 200 records, read to the end; " +
                                          Counts(perRecord[0], perRecord[1], perRecord[2], perRecord[3], perRecord[4])))
        << records.out;
    long recordLines = 0;
    for (size_t at = records.out.find("\n  record "); at != std::string::npos;
         at = records.out.find("\n  record ", at + 1))
        ++recordLines;
    EXPECT_EQ(recordLines, recordRows);
}

// The host in a child process of the test, with the temporary directory tmp and its outputs in the files
// host.out and host.err (or standard output into a pipe, standard input from one), under the given limits
// of the process (resource, value).
pid_t StartHost(const std::vector<std::string>& arguments, int input = -1, int output = -1,
                const std::vector<std::pair<int, rlim_t>>& limits = {}) {
    const pid_t child = fork();
    if (child != 0) return child;
    const int out = output >= 0 ? output : open("host.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open("host.err", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input >= 0) dup2(input, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    for (const auto& [resource, value] : limits) {
        const struct rlimit limit{value, value};
        setrlimit(resource, &limit);
    }
    std::vector<std::string> words = {VUDE_VALIDATE_TOOL, "--temp", "tmp"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    // The test's own descriptors stay with the test: a pipe's reader must be the test alone.
    close_range(3, ~0U, 0);
    execv(argv[0], argv.data());
    _exit(127);
}

// The exit status of a child, or -1 when a signal ended it.
int WaitForHost(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two submissions of one run never share a result file, and no result file is another submission: the
// second would replace the first's rows. A result file is where the links at its name lead, also to a
// file that is not there yet, in either order of the two. The run is refused before anything is written;
// record by record no result file is written, so nothing clashes.
TEST_F(VudeValidateTest, SubmissionsThatWouldShareAResultFileAreRefused) {
    WriteFileBytes("dup.xml", Submission({Record(1)}));
    WriteFileBytes("dup.txt", Submission({Record(2, {{"Sex", "7"}})}));
    WriteFileBytes("other.xml", Submission({Record(3)}));
    WriteFileBytes("other.csv", Submission({Record(4)}));
    WriteFileBytes("stdin.xml", Submission({Record(5)}));
    std::filesystem::create_directory("sub");
    const struct {
        std::string arguments, message;
    } cases[] = {
        {"dup.xml dup.txt", "dup.xml and dup.txt would both write the result file dup.csv"},
        {"dup.xml ./dup.xml", "dup.xml and ./dup.xml would both write the result file dup.csv"},
        {"dup.xml dup.xml", "dup.xml and dup.xml would both write the result file dup.csv"},
        {"dup.xml '" + Dir() + "/dup.txt'", "dup.xml and " + Dir() + "/dup.txt would both write the result file"},
        {"other.xml other.csv", "the result file other.csv of other.xml is the submission other.csv"},
        {"- stdin.xml < dup.xml", "- and stdin.xml would both write the result file stdin.csv"},
        {"dup.xml sub/../dup.txt", "dup.xml and sub/../dup.txt would both write the result file dup.csv"},
        {"sub/../other.csv other.xml", "the result file other.csv of other.xml is the submission sub/../other.csv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const PROGRAM_RUN run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
        EXPECT_EQ(run.out, "") << "nothing is validated";
        EXPECT_FALSE(FileExists("dup.csv"));
        EXPECT_FALSE(FileExists("stdin.csv"));
        EXPECT_EQ(ReadFileBytes("other.csv"), Submission({Record(4)}));
    }
    const PROGRAM_RUN records = Run("--records dup.xml dup.txt");
    EXPECT_EQ(records.exitCode, 1) << records.err;
}

// Names in the program's own errors are shown as the summary lines show them: no control byte of a name
// reaches the terminal.
TEST_F(VudeValidateTest, NamesInErrorsAreEscaped) {
    const std::string name = "x\x1b[2J";
    WriteFileBytes(name + ".xml", Submission({Record(1)}));
    const struct {
        std::string arguments, shown;
    } cases[] = {
        {"'" + name + ".xml' './" + name + ".xml'", "x\\x1B[2J.xml and ./x\\x1B[2J.xml would both write the result "
                                                   "file x\\x1B[2J.csv"},
        {"--edition '" + name + "' a.xml", "unknown edition x\\x1B[2J"},
        {"--csv '" + name + "' a.xml '" + name + ".xml'", "--csv names the result file of a single submission"},
        {"--data '" + name + "' a.xml", "the data directory x\\x1B[2J does not exist"},
        {"--temp '" + name + "' a.xml", "the temporary directory x\\x1B[2J does not exist"},
        {"'--" + name + "' a.xml", "unknown option --x\\x1B[2J"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const PROGRAM_RUN run = RunProgram(VUDE_VALIDATE_TOOL, c.arguments);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(Contains(run.err, c.shown)) << run.err;
        EXPECT_EQ(std::count_if(run.err.begin(), run.err.end(), [](char ch) { return ch != '\n' && ch < 32; }), 0)
            << run.err;
    }
}

// What a registrar can act on is named: a result file that another process holds, a data directory that is
// a file, a temporary directory of the environment that is missing (no usage error of the command line), a
// limit on open files.
TEST_F(VudeValidateTest, CausesARegistrarCanActOn) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    WriteFileBytes("held.csv", "earlier");
    // The test holds a lock on the result file, as another program writing it would: it is not replaced.
    const int held = open("held.csv", O_RDWR);
    ASSERT_GE(held, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(held, F_SETLK, &lock), 0);
    const std::string temp = "--temp '" + Dir() + "' ";
    const struct {
        std::string before, arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"true", temp + "--csv held.csv clean.xml", 2,
         "clean.xml: not validated: the result file held.csv cannot be written: another process holds it\n"},
        {"true", temp + "--data clean.xml clean.xml", 3, "the data directory clean.xml is not a directory"},
        {"TMPDIR='" + Dir() + "/none'; export TMPDIR", "clean.xml", 3,
         "the temporary directory " + Dir() + "/none (TMPDIR, else /tmp) does not exist or cannot be written: set "
         "TMPDIR to one that can, or give --temp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before + "; " + c.arguments);
        const PROGRAM_RUN run = RunAfter(c.before, c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out + run.err, c.message)) << run.out << run.err;
        EXPECT_FALSE(Contains(run.out + run.err, "cannot tell"));
        EXPECT_FALSE(Contains(run.out + run.err, "missing or not well formed"));
        EXPECT_FALSE(Contains(run.err, "--help gives the usage") && c.before.rfind("TMPDIR", 0) == 0) << run.err;
    }
    close(held);
    EXPECT_EQ(ReadFileBytes("held.csv"), "earlier");
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});

    // A limit on open files stops the run wherever it is met, at the submission or at a data file, which ends
    // the process: the limit is named, not the file, and the environment's status given (3). A sanitizer's run-time needs descriptors of
    // its own to report, so it is tried without one only.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return;
#endif
    std::filesystem::create_directory("tmp");
    for (const rlim_t files : {4, 8, 12}) {
        SCOPED_TRACE(files);
        const int status = WaitForHost(StartHost({"clean.xml"}, -1, -1, {{RLIMIT_NOFILE, files}}));
        const std::string report = ReadFileBytes("host.out") + ReadFileBytes("host.err");
        EXPECT_EQ(status, 3) << report;
        EXPECT_TRUE(Contains(report, "the process may have only " + std::to_string(files) +
                                         " files open at once (ulimit -n " + std::to_string(files) +
                                         "), too few for the library: raise the limit"))
            << report;
        EXPECT_FALSE(Contains(report, "missing or not well formed")) << report;
        EXPECT_FALSE(Contains(report, "damaged")) << report;
    }
    EXPECT_TRUE(std::filesystem::is_empty("tmp"));
    EXPECT_FALSE(FileExists("VUDEFVR.NTS"));
}

// The library reads US-ASCII only: a byte order mark, a letter of another encoding, a control byte or a
// character reference stop it, and the host names the byte in hex with its line and column. Nothing the host
// prints echoes a raw control or high byte of a submission, also not the library's own texts about it.
TEST_F(VudeValidateTest, BytesOutsideUsAsciiAreNamedAndNeverEchoed) {
    const std::string record = Record(1);
    const size_t value = record.find("<Height>") + 8;
    const auto withValue = [&](const std::string& text) {
        return Submission({std::string(record).insert(value, text)});
    };
    const std::string recordLine = std::to_string(3);
    const std::string column = std::to_string(value + 1);
    const struct {
        std::string name, bytes, summary;
    } cases[] = {
        {"bom.xml", "\xef\xbb\xbf" + Submission({record}),
         "bom.xml: not validated: not well formed: line 1, column 1: byte 0xEF: only US-ASCII is read"},
        {"reference.xml", withValue("&#65;"),
         "reference.xml: not validated: not well formed: line 3, column " + column + ": a character reference"},
        {"latin1.xml", withValue("\xe9"),
         "latin1.xml: 0 records, not read to the end: line 3, column " + column + ": byte 0xE9: only US-ASCII is read"},
        {"utf8.xml", withValue("\xc3\xa9"),
         "utf8.xml: 0 records, not read to the end: line 3, column " + column + ": byte 0xC3: only US-ASCII is read"},
        {"binary.xml", std::string("\x1b[2J\x07\x00\xff\xfe", 7) + "\x9b" "31m",
         "binary.xml: not validated: not well formed: line 1, column 1: byte 0x1B: a control character"},
        // Names with control bytes, also in the line of the result file.
        {"clean\x1b[2J.xml", Submission({record}), "clean\\x1B[2J.xml: 1 record, read to the end"},
        {"cut\x07\xe9.xml", "<VudeRecords>", "cut\\x07\\xE9.xml: not validated: not well formed: line 1, column 14"},
    };
    std::string names;
    for (const auto& c : cases) {
        WriteFileBytes(c.name, c.bytes);
        names += " '" + c.name + "'";
    }
    for (const char* how : {"", "--records "}) {
        SCOPED_TRACE(how);
        const PROGRAM_RUN run = Run(how + names.substr(1));
        EXPECT_EQ(run.exitCode, 2);
        for (const auto& c : cases) EXPECT_TRUE(Contains(run.out, c.summary)) << c.summary << "\n" << run.out;
        for (const std::string& output : {run.out, run.err})
            for (const char ch : output) {
                const auto byte = static_cast<unsigned char>(ch);
                EXPECT_TRUE(byte == '\n' || (byte >= 32 && byte < 127)) << "byte " << static_cast<int>(byte) << " in\n"
                                                                        << output;
            }
    }
    // The library's syntax texts name the byte order mark as its current token: shown in hex.
    const PROGRAM_RUN bom = Run("bom.xml");
    EXPECT_TRUE(Contains(bom.err, "\\xEF\\xBB\\xBF")) << bom.err;
    const PROGRAM_RUN named = Run(names.substr(1));
    EXPECT_TRUE(Contains(named.out, "  result file: clean\\x1B[2J.csv\n")) << named.out;
    EXPECT_TRUE(Contains(named.out, "  result file: cut\\x07\\xE9.csv (the texts of the syntax check)\n")) << named.out;
}

// Where the library's reader stops at an XML error that its syntax pass let through, the host names it with
// its place as not well formed, reading the file as the library does: behind a document type, which the
// library leaves unread, a reference to an entity XML does not define is an undefined entity, in the
// root's start tag (the library refuses the file there) or in a record (the reading breaks off); and a file
// that needs more of the parser's memory than the library gives it ends there.
TEST_F(VudeValidateTest, XmlErrorsWhereTheLibraryStoppedAreNamed) {
    const auto typed = [](std::string xml) {
        return xml.insert(xml.find("?>") + 2, "<!DOCTYPE VudeRecords SYSTEM \"vude.dtd\">");
    };
    const std::string clean = Submission({Record(1)});
    std::string second = Record(2);
    second.replace(second.find("<Height>178"), 11, "<Height>17&x;8");
    const std::string text = typed(Submission({Record(1), second}));
    const std::string before = text.substr(0, text.find("&x;"));
    const std::string textPlace = "line " + std::to_string(std::count(before.begin(), before.end(), '\n') + 1) +
                                  ", column " + std::to_string(before.size() - before.rfind('\n'));
    std::string names;
    for (int i = 0; i < 100000; ++i) names += "<n" + std::to_string(i) + " a" + std::to_string(i) + "='1'/>";
    std::string crowded = Record(2);
    crowded.insert(crowded.find("<HomeCity>"), names);
    const std::string limit = "the file needs more than the 8 MiB the library's XML parser may take";
    const struct {
        std::string name, bytes, summary;
        bool stoppedAtTop;
    } cases[] = {
        {"root_entity.xml", typed(std::string(clean).replace(clean.find("\"2.1\""), 5, "\"2.&x;1\"")),
         "root_entity.xml: not validated: not well formed: line 2, column 1: undefined entity", true},
        {"root_duplicate.xml", std::string(clean).insert(clean.find("VUDEVersion"), "V=\"1\" V=\"2\" "),
         "root_duplicate.xml: not validated: not well formed: line 2, column 20: duplicate attribute", true},
        {"text_entity.xml", text, "text_entity.xml: 1 record, not read to the end: " + textPlace + ": undefined entity",
         false},
        {"crowded.xml", Submission({Record(1), crowded}), "crowded.xml: 1 record, not read to the end: line 4, column ",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(c.name, c.bytes);
        const PROGRAM_RUN whole = Run(c.name);
        EXPECT_EQ(whole.exitCode, 2);
        const std::string left = c.stoppedAtTop ? "; its result file " + c.name.substr(0, c.name.size() - 4) +
                                                      ".csv is empty\n"
                                                : "";
        EXPECT_TRUE(Contains(whole.out, c.summary + left)) << whole.out;
        const PROGRAM_RUN records = Run("--records " + c.name);
        EXPECT_EQ(records.exitCode, 2);
        EXPECT_TRUE(Contains(records.out, c.summary)) << records.out;
        for (const PROGRAM_RUN* run : {&whole, &records}) {
            EXPECT_FALSE(Contains(run->out, "cannot tell")) << run->out;
            EXPECT_FALSE(Contains(run->out, "a read error")) << run->out;
            EXPECT_EQ(Contains(run->out, limit), c.name == "crowded.xml") << run->out;
        }
    }
}

// Standard input is read from a copy in the temporary directory; the texts of the syntax check name it as the
// report does.
TEST_F(VudeValidateTest, SyntaxTextsOfStandardInputNameIt) {
    WriteFileBytes("reference.xml", "<VudeRecords>\n<R><A>&#65;</A></R>\n</VudeRecords>\n");
    const PROGRAM_RUN run = Run("- < reference.xml");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(Contains(run.out, "(standard input): not validated: not well formed")) << run.out;
    EXPECT_TRUE(Contains(run.err, "Error parsing (standard input)")) << run.err;
    EXPECT_FALSE(Contains(run.out + run.err, Dir() + "/vude_validate.")) << run.err;
    EXPECT_FALSE(Contains(run.out + run.err, "stdin_")) << run.err;
    // So does its result file, which outlives the copy.
    const std::string texts = ReadFileBytes("stdin.csv");
    EXPECT_TRUE(Contains(texts, "Error parsing (standard input)")) << texts;
    EXPECT_FALSE(Contains(texts, "stdin_")) << texts;
}

// Waits (at most 20 seconds) until the condition holds.
template <typename CONDITION>
bool Eventually(CONDITION condition) {
    for (int i = 0; i < 20000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Whatever somebody put at the note's name in the current directory, the host reads the file as on any
// other day and ends in time: the name is removed (a directory stays), the file behind a link keeps its
// bytes, and nothing of the run is left.
TEST_F(VudeValidateTest, WhateverIsAtTheNotesNameTheHostEndsAsUsual) {
    std::filesystem::create_directory("tmp");
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    const std::string own = "the host's own file\n";
    const struct {
        const char* what;
        std::function<void()> plant;
        bool stays;
    } cases[] = {
        {"a pipe", [] { ASSERT_EQ(mkfifo("VUDEFVR.NTS", 0600), 0); }, false},
        {"a second link to another file", [] { ASSERT_EQ(link("other.txt", "VUDEFVR.NTS"), 0); }, false},
        {"a symbolic link", [] { std::filesystem::create_symlink("other.txt", "VUDEFVR.NTS"); }, false},
        {"a directory", [] { std::filesystem::create_directory("VUDEFVR.NTS"); }, true},
    };
    for (const char* records : {"", "--records"}) {
        std::vector<std::string> arguments = {"clean.xml"};
        if (records[0] != '\0') arguments.insert(arguments.begin(), records);
        ASSERT_EQ(WaitForHost(StartHost(arguments)), 0);
        const std::string normal = ReadFileBytes("host.out");
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " " << records);
            WriteFileBytes("other.txt", own);
            c.plant();
            const pid_t host = StartHost(arguments);
            int status = 0;
            const bool ended = Eventually([&] { return waitpid(host, &status, WNOHANG) == host; });
            if (!ended) {
                kill(host, SIGKILL);
                waitpid(host, &status, 0);
            }
            EXPECT_TRUE(ended) << "the host hung";
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(ReadFileBytes("host.out"), normal);
            EXPECT_EQ(ReadFileBytes("other.txt"), own);
            const auto left = std::filesystem::symlink_status("VUDEFVR.NTS");
            if (c.stays) EXPECT_TRUE(std::filesystem::is_directory(left));
            else EXPECT_FALSE(std::filesystem::exists(left));
            EXPECT_TRUE(std::filesystem::is_empty("tmp"));
            EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
            std::filesystem::remove("VUDEFVR.NTS");
            // What a killed host left must not fail the cases after it.
            for (const auto& entry : std::filesystem::directory_iterator("tmp")) std::filesystem::remove_all(entry);
        }
    }
}

class VudeValidateInterruptTest : public VudeValidateTest {
protected:
    void SetUp() override {
        VudeValidateTest::SetUp();
        std::filesystem::create_directory("tmp");
        // Long enough that a signal meets the library at work.
        std::string xml = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<VudeRecords VUDEVersion=\"2.1\">\n";
        const std::string record = Record(1, {{"Sex", "7"}}) + "\n";
        while (xml.size() < 24'000'000) xml += record;
        WriteFileBytes("big.xml", xml + "</VudeRecords>\n");
    }
    // The files the host made in its temporary directory, and in its own scratch directory there.
    std::vector<std::string> TempLeft() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator("tmp"))
            names.push_back(entry.path().string());
        return names;
    }
    // Nothing that looks whole is left: no note, nothing in the temporary directory, no result's temporary
    // file, and the result file as it was before the run (earlier: its rows; "": none).
    void ExpectNothingLeft(const std::string& earlier = "") {
        EXPECT_EQ(FileExists("big.csv"), !earlier.empty());
        if (!earlier.empty()) {
            EXPECT_EQ(ReadFileBytes("big.csv"), earlier);
        }
        EXPECT_FALSE(FileExists("VUDEFVR.NTS"));
        EXPECT_EQ(TempLeft(), std::vector<std::string>{});
        EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    }
};

// Defined with the gated runs below: whether a call makes one of the library's scratch files, and the host run
// with a signal sent as a chosen call starts.
bool LibraryMakesAScratchFile(const GATED_CALL& call);
int RunSignalledAt(const std::vector<std::string>& arguments, int number, const std::vector<int>& numbers,
                   const std::function<bool(const GATED_CALL&)>& at, bool* sent,
                   const std::function<void()>& prepare = nullptr);

// A note that another process holds under its lock is never removed: neither at the program's end, where
// the library removes the note by its own rule, nor when a signal ends the run.
TEST_F(VudeValidateInterruptTest, ANoteAnotherProcessHoldsIsNeverRemoved) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    WriteFileBytes("VUDEFVR.NTS", "9.9\n");
    // An open's lock: the test's own reads of the note do not drop it, as they would a process's lock.
    const int note = HoldWriteLock("VUDEFVR.NTS");
    ASSERT_GE(note, 0);
    EXPECT_EQ(WaitForHost(StartHost({"clean.xml"})), 0) << ReadFileBytes("host.err");
    EXPECT_EQ(ReadFileBytes("VUDEFVR.NTS"), "9.9\n");
    bool sent = false;
    const int status = RunSignalledAt({"big.xml"}, SIGTERM, {__NR_openat}, LibraryMakesAScratchFile, &sent);
    EXPECT_EQ(ReadFileBytes("VUDEFVR.NTS"), "9.9\n");
    close(note);
    if (status == -2) GTEST_SKIP() << "no seccomp gate here";
    EXPECT_TRUE(sent);
    EXPECT_EQ(status, 128 + SIGTERM) << ReadFileBytes("host.err");
}

// Interrupted, terminated or hung up while the library works on a file: the host removes its scratch files and
// the note, keeps an earlier result file as it was, says what stopped it and exits with 128 + the signal's number.
TEST_F(VudeValidateInterruptTest, SignalsThatEndTheRunLeaveNothingBehind) {
    const struct {
        int signal;
        const char* name;
        std::string earlier;
    } cases[] = {
        {SIGINT, "SIGINT", ""},
        {SIGTERM, "SIGTERM", "earlier rows\r\n"},
        {SIGHUP, "SIGHUP", "earlier rows\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.earlier.empty()) WriteFileBytes("big.csv", c.earlier);
        bool sent = false;
        const int status = RunSignalledAt({"big.xml"}, c.signal, {__NR_openat}, LibraryMakesAScratchFile, &sent);
        if (status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_TRUE(sent);
        EXPECT_EQ(status, 128 + c.signal);
        EXPECT_EQ(ReadFileBytes("host.err"), std::string("vude_validate: stopped by ") + c.name + "\n");
        ExpectNothingLeft(c.earlier);
        std::filesystem::remove("big.csv");
    }
    // Waiting for standard input, whose copy is in the scratch directory: as it reads again after a first block.
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(write(input[1], "<VudeRecords>\n", 14), 14);
    int reads = 0;
    bool sent = false;
    const int status = RunSignalledAt(
        {"-"}, SIGTERM, {__NR_read}, [&](const GATED_CALL& call) { return call.args[0] == 0 && ++reads == 2; }, &sent,
        [&] { dup2(input[0], STDIN_FILENO); });
    close(input[0]);
    close(input[1]);
    EXPECT_TRUE(sent);
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(ReadFileBytes("host.err"), "vude_validate: stopped by SIGTERM\n");
    EXPECT_EQ(TempLeft(), std::vector<std::string>{});
}

// A signal at any moment of a run, from the program's start to its end, leaves nothing behind and the
// earlier result file as it was: whole-file and record by record.
TEST_F(VudeValidateInterruptTest, ASignalAtAnyMomentLeavesNothingBehind) {
    const std::string earlier = "earlier rows\r\n";
    for (const bool records : {false, true}) {
        for (const int delay : {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233}) {
            SCOPED_TRACE(testing::Message() << (records ? "--records, " : "") << delay << " ms");
            WriteFileBytes("big.csv", earlier);
            const pid_t host = StartHost(records ? std::vector<std::string>{"--records", "big.xml"}
                                                 : std::vector<std::string>{"big.xml"});
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            kill(host, SIGTERM);
            int status = 0;
            waitpid(host, &status, 0);
            // Before its handler is set the signal ends the program as it ends any; after, with its status.
            EXPECT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM)) << status;
            ExpectNothingLeft(earlier);
        }
    }
}

// A signal that the parent set to be ignored stays ignored, as the usual command-line tools keep it: a
// background job of a script is not stopped by SIGINT, a run under nohup not by SIGHUP. The run goes on to
// its end and its result file.
TEST_F(VudeValidateInterruptTest, SignalsIgnoredByTheParentStayIgnored) {
    ASSERT_EQ(WaitForHost(StartHost({"big.xml"})), 1);
    const std::string rows = ReadFileBytes("big.csv");
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(number));
        std::filesystem::remove("big.csv");
        bool sent = false;
        const int status = RunSignalledAt({"big.xml"}, number, {__NR_openat}, LibraryMakesAScratchFile, &sent,
                                          [number] { signal(number, SIG_IGN); });
        if (status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_TRUE(sent);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(ReadFileBytes("host.err"), "");
        EXPECT_EQ(ReadFileBytes("big.csv"), rows);
    }
}

// A reader that closes the pipe (vude_validate --records big.xml | head -2) ends the host quietly; the
// file-size limit ends it with its cause named. Neither leaves a file behind, nor replaces an earlier
// result file: also not a pipe that is closed before the library has begun the file.
TEST_F(VudeValidateInterruptTest, ClosedPipeAndFileSizeLimitLeaveNothingBehind) {
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t reader = StartHost({"--records", "big.xml"}, -1, output[1]);
    close(output[1]);
    std::string lines;
    char ch = 0;
    while (std::count(lines.begin(), lines.end(), '\n') < 2 && read(output[0], &ch, 1) == 1) lines += ch;
    close(output[0]);
    EXPECT_EQ(WaitForHost(reader), 128 + SIGPIPE);
    EXPECT_EQ(ReadFileBytes("host.err"), "");
    ExpectNothingLeft();

    // The report is written out before the library's call begins the file: into a pipe nobody reads.
    WriteFileBytes("big.csv", "earlier rows\r\n");
    int closed[2];
    ASSERT_EQ(pipe(closed), 0);
    close(closed[0]);
    EXPECT_EQ(WaitForHost(StartHost({"big.xml"}, -1, closed[1])), 128 + SIGPIPE);
    close(closed[1]);
    EXPECT_EQ(ReadFileBytes("host.err"), "");
    ExpectNothingLeft("earlier rows\r\n");

    const pid_t limited = StartHost({"big.xml"}, -1, -1, {{RLIMIT_FSIZE, 65536}});
    EXPECT_EQ(WaitForHost(limited), 128 + SIGXFSZ);
    EXPECT_TRUE(Contains(ReadFileBytes("host.err"), "vude_validate: a file reached the file-size limit (ulimit -f: "
                                                    "65536 bytes); the run was stopped\n"))
        << ReadFileBytes("host.err");
    ExpectNothingLeft("earlier rows\r\n");
}

// Whatever ends the process while the library is loaded or at work, the fatal-error routine or memory that
// cannot be had, comes out as exit 3 with its cause, never as a file with level-1 messages (1) or an abort.
// Address-space limits from the smallest under which the program starts to one under which it validates.
TEST_F(VudeValidateTest, MemoryLimitsAroundTheLibrarysLoadExitWithThree) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer reserves more address space than any limit tried here";
#endif
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    int refused = 0;
    for (int kilobytes = 4000; kilobytes <= 16000; kilobytes += 80) {
        SCOPED_TRACE(kilobytes);
        const PROGRAM_RUN run = RunAfter("ulimit -v " + std::to_string(kilobytes), "--temp '" + Dir() + "' clean.xml");
        // 127: the system's loader could not start the program at all.
        if (run.exitCode == 127 || run.exitCode == 0) continue;
        ++refused;
        EXPECT_EQ(run.exitCode, 3) << run.err;
        EXPECT_TRUE(Contains(run.err, "vude_validate: ")) << run.err;
        if (Contains(run.err, "FATAL ERROR")) {
            EXPECT_TRUE(Contains(run.err, "the library ended the process")) << run.err;
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    EXPECT_FALSE(FileExists("VUDEFVR.NTS"));
}

// The program replaces no function of the C library: it exports none of the functions the C library
// exports, so the library it loads (and a sanitizer's interceptors) meet the C library's own.
TEST_F(VudeValidateTest, NoFunctionOfTheCLibraryIsReplaced) {
    const PROGRAM_RUN symbols = RunProgram("nm", std::string("-D --defined-only '") + VUDE_VALIDATE_TOOL + "'");
    ASSERT_EQ(symbols.exitCode, 0) << symbols.err;
    void* c = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(c, nullptr);
    std::istringstream lines(symbols.out);
    for (std::string address, type, name; lines >> address >> type >> name;) {
        name = name.substr(0, name.find('@'));
        if (type == "T" || type == "W" || type == "i") {
            EXPECT_EQ(dlsym(c, name.c_str()), nullptr) << name;
        }
    }
    dlclose(c);
}

// The summary line of a file in a report.
std::string SummaryLine(const std::string& report, const std::string& name) {
    const size_t start = report.find(name + ": ");
    if (start == std::string::npos) return "";
    return report.substr(start, report.find('\n', start) - start);
}

// Wherever the result path leads (a descriptor the program inherited, new or appended to, by any spelling of
// its name, also through a link; standard output into a file, a pipe or a file removed since it was opened;
// /dev/null; a FIFO that a process reads) the exit status and the counts are those of the plain run, and the
// rows reach the place it leads to and nothing else does; a FIFO that no process reads is refused at once,
// and so is the submission itself on standard input. Nothing waits, and nothing but the rows' place changes.
TEST_F(VudeValidateTest, RowsReachWhereverTheResultPathLeads) {
    const std::string sample = SampleSubmissionPath();
    const PROGRAM_RUN plain = Run("--csv plain.csv '" + sample + "'");
    ASSERT_EQ(plain.exitCode, 1) << plain.err;
    const std::string summary = SummaryLine(plain.out, sample);
    ASSERT_TRUE(Contains(summary, "200 records, read to the end; 65 messages (level 1: 17, ")) << plain.out;
    const std::string rows = ReadFileBytes("plain.csv");
    ASSERT_FALSE(rows.empty());
    ASSERT_LT(rows.size(), 65536u) << "the rows fit a pipe's buffer: the test reads the FIFO after the run";
    std::filesystem::remove("plain.csv");
    ASSERT_EQ(mkfifo("read.fifo", 0600), 0);
    ASSERT_EQ(mkfifo("lonely.fifo", 0600), 0);
    // The host's run, its exit status into status.txt; a hang ends in time.
    const std::string host =
        "timeout -s KILL 60 '" + std::string(VUDE_VALIDATE_TOOL) + "' --temp '" + Dir() + "' --csv ";
    const std::string status = "; echo $? >status.txt";
    struct CASE {
        std::string what, script;
        std::string rowsIn, before;  // where the rows are expected after what stood there before; "": nowhere
        std::string report;          // the file the program's own lines go to
        std::string refusal = "";    // the summary of a run refused: rowsIn keeps what stood there
    };
    std::vector<CASE> cases = {
        {"a descriptor to a new file", host + "/dev/fd/3 '" + sample + "' 3>out.csv >report.txt 2>errors.txt" + status,
         "out.csv", "", "report.txt"},
        {"a descriptor appending", "printf 'earlier line\\n' >app.log; " + host + "/dev/fd/3 '" + sample +
         "' 3>>app.log >report.txt 2>errors.txt" + status, "app.log", "earlier line\n", "report.txt"},
        {"/proc/self/fd", host + "/proc/self/fd/3 '" + sample + "' 3>out.csv >report.txt 2>errors.txt" + status,
         "out.csv", "", "report.txt"},
        {"standard output into a file", host + "/dev/stdout '" + sample + "' >out.txt 2>report.txt" + status,
         "out.txt", "", "report.txt"},
        {"a link to standard output", "ln -s /dev/stdout rows.link; " + host + "rows.link '" + sample +
         "' >out.txt 2>report.txt" + status, "out.txt", "", "report.txt"},
        {"standard output into a pipe", "{ " + host + "/dev/stdout '" + sample + "' 2>report.txt" + status +
         "; } | cat >out.txt", "out.txt", "", "report.txt"},
        {"standard output into a removed file", "exec 4>gone.txt 5<gone.txt; rm gone.txt; " + host + "/dev/stdout '" +
         sample + "' >&4 2>report.txt" + status + "; cat <&5 >out.txt", "out.txt", "", "report.txt"},
        {"/dev/null", host + "/dev/null '" + sample + "' >report.txt 2>errors.txt" + status, "", "", "report.txt"},
        {"a FIFO with a reader", host + "read.fifo '" + sample + "' >report.txt 2>errors.txt" + status, "fifo.rows",
         "", "report.txt"},
        {"a FIFO without a reader", host + "lonely.fifo '" + sample + "' >report.txt 2>errors.txt" + status, "", "",
         "report.txt", sample + ": not validated: the result file lonely.fifo cannot be written: it is a FIFO that no "
                                "process reads\n"},
    };
    for (const std::string spelling : {"/dev//fd/3", "/dev/../dev/fd/3", "/proc/thread-self/fd/3"})
        cases.push_back({"appending through " + spelling, "printf 'earlier line\\n' >app.log; " + host + spelling + " '" +
                         sample + "' 3>>app.log >report.txt 2>errors.txt" + status, "app.log", "earlier line\n",
                         "report.txt"});
    const std::string submission = ReadFileBytes(sample);
    for (const std::string name : {"/dev/stdin", "/dev/fd/0"})
        cases.push_back({"the submission on standard input as " + name, "cp '" + sample + "' s2.xml; " + host + name +
                         " - <>s2.xml >report.txt 2>errors.txt" + status, "s2.xml", submission, "report.txt",
                         "(standard input): not validated: the result file " + name + " cannot be written: it is the "
                         "submission itself\n"});
    const std::set<std::string> fixtures = {"read.fifo", "lonely.fifo", "program.out", "program.err", "rows.link"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int reader = open("read.fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reader, 0);
        ExpectWithinSeconds(90, [&] { return std::system(c.script.c_str()) != -1; });
        std::string piped;
        char block[4096];
        for (ssize_t n; (n = read(reader, block, sizeof block)) > 0;) piped.append(block, static_cast<size_t>(n));
        close(reader);
        if (!piped.empty()) WriteFileBytes("fifo.rows", piped);
        const std::string report = ReadFileBytes(c.report);
        if (!c.refusal.empty()) {
            EXPECT_EQ(ReadFileBytes("status.txt"), "2\n") << report;
            EXPECT_TRUE(Contains(report, "\n" + c.refusal)) << report;
        } else {
            EXPECT_EQ(ReadFileBytes("status.txt"), "1\n") << report << ReadFileBytes("errors.txt");
            EXPECT_EQ(SummaryLine(report, sample), summary) << report;
            EXPECT_FALSE(Contains(report, TextLines(rows)[0])) << "no row in the program's own lines";
            EXPECT_EQ(ReadFileBytes("errors.txt"), "");
        }
        if (!c.rowsIn.empty()) {
            EXPECT_EQ(ReadFileBytes(c.rowsIn), c.before + (c.refusal.empty() ? rows : ""));
        }
        EXPECT_EQ(piped.empty(), c.rowsIn != "fifo.rows") << "only the FIFO's reader gets rows through it";
        const std::set<std::string> own = {c.rowsIn, c.report, "errors.txt", "status.txt", "fifo.rows"};
        for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(fixtures.count(name) + own.count(name) > 0) << name << " made";
        }
        EXPECT_TRUE(std::filesystem::is_fifo("read.fifo") && std::filesystem::is_fifo("lonely.fifo"));
        for (const char* made :
             {"out.csv", "app.log", "out.txt", "report.txt", "errors.txt", "status.txt", "fifo.rows", "rows.link", "s2.xml"})
            std::filesystem::remove(made);
    }
}

// The library's own writer in a process of its own: the whole-file call into path, as another registry
// program makes it. Its answer.
int LibraryWrites(const std::string& submission, const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        void* library = dlopen(EditionLibrary("2012.1.5").c_str(), RTLD_NOW);
        const auto initialize = reinterpret_cast<decltype(&InitializeRavok)>(dlsym(library, "InitializeRavok"));
        const auto validate = reinterpret_cast<decltype(&ValidateVudeFile)>(dlsym(library, "ValidateVudeFile"));
        int16_t completed = 0;
        if (initialize == nullptr || validate == nullptr || initialize(RAVOK_DATA_DIR, "tmp") != 0) _exit(99);
        _exit(validate(submission.c_str(), path.c_str(), 0, &completed, 5) >= 0 ? 0 : 1);
    }
    return WaitForHost(child);
}

// The host run in a thread of the test with both its outputs into one file, held as the library first creates
// a scratch file (by then the run holds its result's name, with the earlier file or none there, and the unnamed
// file its rows go into) until Release lets it go on. Its temporary directory is tmp.
class HELD_HOST {
public:
    HELD_HOST(const std::vector<std::string>& arguments, const std::string& output) {
        std::vector<std::string> argv = {VUDE_VALIDATE_TOOL, "--temp", "tmp"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        thread = std::thread([this, argv, output] {
            const int status = RunGated(
                argv, {__NR_openat},
                [this](const GATED_CALL& call) {
                    if (held == 0 && LibraryMakesAScratchFile(call)) {
                        Change([&] { held = call.pid; });
                        call.Hold([this] {
                            std::lock_guard<std::mutex> lock(mutex);
                            return released;
                        });
                    }
                    return 0;
                },
                "", "",
                [&output] {
                    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                    dup2(fd, STDOUT_FILENO);
                    dup2(fd, STDERR_FILENO);
                    close(fd);
                });
            Change([&] {
                ended = true;
                exitStatus = status;
            });
        });
    }
    ~HELD_HOST() { Release(); }
    // The held run's process once it is held (a minute at most: a hang fails the test instead), or 0 when it
    // ended first.
    pid_t Held() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait_for(lock, std::chrono::minutes(1), [this] { return held != 0 || ended; });
        return held;
    }
    // Lets the run go on; its exit status once it has ended (-1: a signal ended it, -2: no gate here).
    int Release() {
        Change([this] { released = true; });
        if (thread.joinable()) thread.join();
        return exitStatus;
    }

private:
    void Change(const std::function<void()>& change) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            change();
        }
        changed.notify_all();
    }
    std::mutex mutex;
    std::condition_variable changed;
    pid_t held = 0;
    bool released = false, ended = false;
    int exitStatus = -2;
    std::thread thread;
};

// One result file, two writers: the library's lock on the result file is the one protocol. An earlier
// result that a run holds is taken by no other writer (another run of the host is refused, the library's
// own writer fails), and a result that appears at the name during a run (another run's, or the library's
// writer's) is never replaced: that run reports that its rows were not put in place, never success. Runs
// started together each leave their result whole, and every run's counts are its own submission's. No lock
// file is made, and a run killed in the middle leaves nothing beside the result.
TEST_F(VudeValidateTest, TwoWritersOfOneResultFileNeverMixOrReplaceEachOther) {
    std::filesystem::create_directory("tmp");
    std::vector<std::string> many;
    for (int n = 1; n <= 2000; ++n) many.push_back(Record(n, {{"Sex", "7"}}));
    WriteFileBytes("big.xml", Submission(many));
    WriteFileBytes("small.xml", Submission({Record(1, {{"Age", "42"}})}));
    struct OWN {
        std::string name;
        int status;
        std::string summary, rows;
    } own[] = {{"big.xml", 1, "", ""}, {"small.xml", 0, "", ""}};
    for (OWN& run : own) {
        ASSERT_EQ(WaitForHost(StartHost({"--csv", "alone.csv", run.name})), run.status);
        run.summary = SummaryLine(ReadFileBytes("host.out"), run.name);
        run.rows = ReadFileBytes("alone.csv");
    }
    ASSERT_NE(own[0].rows, own[1].rows);
    // Each run with outputs of its own, ended in time whatever it waits for.
    const auto start = [&](const OWN& run, const std::string& tag) {
        const pid_t child = fork();
        if (child != 0) return child;
        const int out = open((tag + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        close_range(3, ~0U, 0);
        execl(VUDE_VALIDATE_TOOL, VUDE_VALIDATE_TOOL, "--temp", "tmp", "--csv", "shared.csv", run.name.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    };
    const auto wait = [&](pid_t child) {
        int status = 0;
        if (!Eventually([&] { return waitpid(child, &status, WNOHANG) == child; })) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "a run did not end";
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    const std::string held = ": not validated: the result file shared.csv cannot be written: another process holds it\n";
    const std::string appeared = ": its result file shared.csv was not put in place: a file appeared at its name during "
                                 "the run, and is kept\n";
    // Its own counts and status, or refused, or its rows not put in place.
    const auto ownOrRefused = [&](const OWN& run, int status, const std::string& report) {
        if (status == 2) {
            EXPECT_TRUE(Contains(report, run.name + held) || Contains(report, run.name + appeared)) << report;
            return false;
        }
        EXPECT_EQ(status, run.status) << report;
        EXPECT_EQ(SummaryLine(report, run.name), run.summary) << report;
        return true;
    };
    for (const bool earlier : {true, false}) {
        SCOPED_TRACE(earlier ? "an earlier result" : "no earlier result");
        // Another run of the host, then the library's own writer, while the big file's run is held.
        for (const bool host : {true, false}) {
            SCOPED_TRACE(host ? "another run" : "the library's writer");
            std::filesystem::remove("shared.csv");
            if (earlier) WriteFileBytes("shared.csv", "earlier rows\r\n");
            // The big file's run held as its library begins the file.
            HELD_HOST big({"--csv", "shared.csv", own[0].name}, "big.out");
            if (big.Held() == 0 && big.Release() == -2) GTEST_SKIP() << "no seccomp gate here";
            ASSERT_NE(big.Held(), 0) << "held as the library begins the file";
            const int other = host ? wait(start(own[1], "small")) : LibraryWrites("small.xml", "shared.csv");
            const std::string written = ReadFileBytes("shared.csv");
            const int bigStatus = big.Release();
            if (earlier) {
                EXPECT_EQ(other, host ? 2 : 1) << "refused while the held run holds the earlier result";
                EXPECT_EQ(written, "earlier rows\r\n");
                if (host) {
                    EXPECT_TRUE(Contains(ReadFileBytes("small.out"), "small.xml" + held)) << ReadFileBytes("small.out");
                }
                EXPECT_EQ(bigStatus, own[0].status) << ReadFileBytes("big.out");
                EXPECT_EQ(ReadFileBytes("shared.csv"), own[0].rows);
            } else {
                EXPECT_EQ(other, host ? own[1].status : 0);
                EXPECT_EQ(bigStatus, 2) << "its rows were not put in place";
                EXPECT_TRUE(Contains(ReadFileBytes("big.out"), "big.xml" + appeared)) << ReadFileBytes("big.out");
                EXPECT_EQ(ReadFileBytes("shared.csv"), written);
                if (host) {
                    EXPECT_EQ(written, own[1].rows);
                }
            }
            EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
        }
    }

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::filesystem::remove("shared.csv");
        const pid_t big = start(own[0], "big");
        const pid_t small = start(own[1], "small");
        const int bigStatus = wait(big);
        const int smallStatus = wait(small);
        const bool bigDone = ownOrRefused(own[0], bigStatus, ReadFileBytes("big.out"));
        const bool smallDone = ownOrRefused(own[1], smallStatus, ReadFileBytes("small.out"));
        EXPECT_TRUE(bigDone || smallDone);
        const std::string result = ReadFileBytes("shared.csv");
        EXPECT_TRUE((bigDone && result == own[0].rows) || (smallDone && result == own[1].rows));
        EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    }

    // Killed while it is held: nothing is left beside the result, which stays as it was.
    WriteFileBytes("shared.csv", "earlier rows\r\n");
    HELD_HOST killed({"--csv", "shared.csv", own[0].name}, "big.out");
    ASSERT_NE(killed.Held(), 0);
    kill(killed.Held(), SIGKILL);
    EXPECT_EQ(killed.Release(), -1);
    EXPECT_EQ(ReadFileBytes("shared.csv"), "earlier rows\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(Dir()))
        EXPECT_FALSE(Contains(entry.path().filename().string(), "shared.csv.")) << entry.path();
    EXPECT_EQ(WaitForHost(start(own[1], "small")), own[1].status) << "nothing of the killed run stands in the way";
}

// A result file on a file system that keeps no locks (the lock shim of the fault tests makes every lock
// below a directory fail, as an NFS mount without its lock service does): refused before it validates with
// the environment's status, the cause named, an earlier result file as it was and nothing left beside it.
TEST_F(VudeValidateTest, ResultFileOnAFileSystemWithoutLocksIsRefusedAndNamed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(RAVOK_LOCK_SHIM)
    GTEST_SKIP() << "the lock shim cannot be preloaded into a sanitizer build (or is not built)";
#else
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    std::filesystem::create_directory("lockless");
    for (const std::string earlier : {"earlier rows\r\n", ""}) {
        SCOPED_TRACE(earlier.empty() ? "no earlier result" : "an earlier result");
        if (!earlier.empty()) WriteFileBytes("lockless/kept.csv", earlier);
        const PROGRAM_RUN run = RunAfter("LD_PRELOAD='" + std::string(RAVOK_LOCK_SHIM) + "' RAVOK_FAULT_LOCK_DIR='" +
                                             Dir() + "/lockless'; export LD_PRELOAD RAVOK_FAULT_LOCK_DIR",
                                         "--temp '" + Dir() + "' --csv lockless/kept.csv clean.xml");
        EXPECT_EQ(run.exitCode, 3) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, "clean.xml: not validated: the result file lockless/kept.csv cannot be written: "
                                      "its file system keeps no locks"))
            << run.out << run.err;
        EXPECT_EQ(FileExists("lockless/kept.csv"), !earlier.empty());
        if (!earlier.empty()) {
            EXPECT_EQ(ReadFileBytes("lockless/kept.csv"), earlier);
        }
        EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
        std::filesystem::remove("lockless/kept.csv");
    }
#endif
}

// A small device that fills in the middle of the file, under the temporary directory or under the result
// file, while the rows are copied through a descriptor, or while standard input is copied: the run reaches
// no verdict, so an earlier result
// file stays as it was and no new one is made, the cause is named in plain words (the program cannot tell a
// full device from another failed write), the status is the environment's (3), record by record too, and
// nothing of the run is left on the device. A file written through a descriptor ends at a row's end.
TEST_F(VudeValidateTest, DeviceFullInTheMiddleOfAFileKeepsTheEarlierResult) {
    // A row each, and in the middle a record with more rows than the device has room for while it is read.
    std::vector<std::string> many;
    for (int n = 1; n <= 100; ++n) {
        std::string record = Record(n, {{"Sex", "7"}});
        std::string unlisted;
        for (int i = 0; n == 50 && i < 200; ++i) unlisted += "<" + std::string(200, 'L') + std::to_string(i) + "/>";
        many.push_back(record.insert(record.find('>') + 1, unlisted));
    }
    WriteFileBytes("full.xml", Submission(many));
    std::filesystem::create_directories("device");
    std::filesystem::create_directories("tmp");
    const std::string device = File("device");
    const auto failed = [](const std::string& temp) {
        return "a scratch file in the temporary directory " + temp + " could not be written (a full device or an I/O "
               "error)";
    };
    const struct {
        std::string temp, arguments, result;  // result: "" when none is written
        std::string earlier;                  // what stood there before
        std::string summary;
    } cases[] = {
        {device, "--csv kept.csv full.xml", "kept.csv", "earlier rows\r\n",
         "full.xml: not validated: the result file in the directory . or " + failed(device)},
        {device, "--csv new.csv full.xml", "new.csv", "",
         "full.xml: not validated: the result file in the directory . or " + failed(device)},
        {device, "--records full.xml", "", "", " records, not read to the end: a read error (the file was not well "
                                                "formed where the library read it, or it changed while it was read), "
                                                "or " + failed(device)},
        {"tmp", "--csv device/kept.csv full.xml", "device/kept.csv", "earlier rows\r\n",
         "full.xml: not validated: the result file in the directory device or " + failed("tmp")},
        {"tmp", "--csv /dev/fd/3 full.xml 3>>device/app.log", "device/app.log", "earlier line\n",
         "full.xml: its result file /dev/fd/3 was not put in place: its device is full; the first "},
        {device, "- <full.xml", "", "", "(standard input): not validated: it cannot be copied into the temporary "
                                        "directory " + device + ": its device is full\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.temp + " " + c.arguments);
        std::filesystem::remove("status.txt");
        // The device in a mount namespace of its own, which goes with the run: what is left on it is listed
        // there.
        const std::string script =
            "unshare -m sh -c 'mount --make-rprivate / && mount -t tmpfs -o size=64k,mode=0700 ravok-device device "
            "|| exit; " + std::string(!c.earlier.empty() ? "printf \"" + c.earlier + "\" >" + c.result + "; " : "") +
            "timeout -s KILL 60 " + VUDE_VALIDATE_TOOL + " --temp " + c.temp + " " + c.arguments +
            " >host.out 2>host.err; echo $? >status.txt; " +
            (c.result.empty() ? "" : "[ ! -e " + c.result + " ] || cat " + c.result + " >result.after; ") + "ls -A device >device.left'";
        std::filesystem::remove("result.after");
        ExpectWithinSeconds(90, [&] { return std::system(script.c_str()) != -1; });
        if (!FileExists("status.txt")) GTEST_SKIP() << "no device can be made here (not the superuser, or no mount "
                                                       "namespace)";
        const std::string report = ReadFileBytes("host.out") + ReadFileBytes("host.err");
        EXPECT_EQ(ReadFileBytes("status.txt"), "3\n") << report;
        EXPECT_TRUE(Contains(report, c.summary)) << report;
        EXPECT_EQ(FileExists("result.after"), !c.earlier.empty()) << "no new result file";
        const std::string after = ReadFileBytes("result.after");
        if (c.result == "device/app.log") {
            // Its own lines, then whole rows up to where the device filled.
            EXPECT_EQ(after.rfind(c.earlier, 0), 0u);
            EXPECT_GT(after.size(), c.earlier.size() + 1000);
            EXPECT_EQ(after.substr(after.size() - 2), "\r\n");
        } else if (!c.earlier.empty()) {
            EXPECT_EQ(after, c.earlier);
        }
        const std::string left = c.result.rfind("device/", 0) == 0 ? c.result.substr(7) + "\n" : "";
        EXPECT_EQ(ReadFileBytes("device.left"), left);
        EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
        EXPECT_TRUE(std::filesystem::is_empty("tmp"));
        std::filesystem::remove("kept.csv");
    }
}

// The host run with some of its system calls handed to the test as they start (syscall_gate.h): decide
// answers each (0: it goes on) and may say that the test acted; prepare runs in the new process first. Its
// outputs are in host.out and host.err, its temporary directory is tmp; status -2 where no gate can be set up.
struct GATED_RUN {
    int status = -2;
    bool acted = false;
    std::string out, err;
};
GATED_RUN RunHostGated(const std::vector<std::string>& arguments, const std::vector<int>& numbers,
                       const std::function<int(const GATED_CALL&, bool* acted)>& decide,
                       const std::function<void()>& prepare = nullptr) {
    std::vector<std::string> argv = {VUDE_VALIDATE_TOOL, "--temp", "tmp"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    GATED_RUN run;
    run.status = RunGated(argv, numbers, [&](const GATED_CALL& call) { return decide(call, &run.acted); }, "host.out",
                          "host.err", prepare);
    run.out = ReadFileBytes("host.out");
    run.err = ReadFileBytes("host.err");
    return run;
}

// The host sent the signal as the first call of the given numbers that `at` picks starts; prepare runs in the
// new process first. Its exit status (-2: no gate here); sent tells whether the signal went.
int RunSignalledAt(const std::vector<std::string>& arguments, int number, const std::vector<int>& numbers,
                   const std::function<bool(const GATED_CALL&)>& at, bool* sent, const std::function<void()>& prepare) {
    return RunHostGated(arguments, numbers, [&](const GATED_CALL& call, bool* acted) {
        if (!*acted && at(call)) *sent = *acted = kill(call.pid, number) == 0;
        return 0;
    }, prepare).status;
}

bool SameInode(const std::string& path, const struct stat& file) {
    struct stat named {};
    return stat(path.c_str(), &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

// The file is opened once by the host and read through that open file by the library and by every check: a
// file cut short, removed, renamed or locked by a writer as the library opens it for its second pass (the
// host's own open and the library's first pass come before) is no verdict, with that cause and status 2, and
// an earlier result stays as it was, whole-file or record by record.
TEST_F(VudeValidateTest, TheSubmissionIsTheFileOpenedFromStartToEnd) {
    std::filesystem::create_directory("tmp");
    const std::string xml = ReadFileBytes(SampleSubmissionPath());
    int writer = -1;
    const std::string changed = "the file changed during the run";
    const struct {
        std::string what;
        std::function<void()> act;
        std::string cause;
    } cases[] = {
        {"cut short", [] { std::filesystem::resize_file("sub.xml", 5000); }, changed},
        {"removed", [] { std::filesystem::remove("sub.xml"); }, changed},
        {"renamed", [] { std::filesystem::rename("sub.xml", "moved.xml"); }, changed},
        {"locked by a writer", [&] {
             writer = HoldWriteLock("sub.xml");
             ASSERT_GE(writer, 0);
         }, "it is locked by another program"},
    };
    for (const auto& c : cases) {
        for (const std::string mode : {"", "--records"}) {
            SCOPED_TRACE(c.what + " " + mode);
            WriteFileBytes("sub.xml", xml);
            WriteFileBytes("sub.csv", "earlier rows\r\n");
            struct stat submission {};
            ASSERT_EQ(stat("sub.xml", &submission), 0);
            int opens = 0;
            std::vector<std::string> arguments = {"-q", "sub.xml"};
            if (!mode.empty()) arguments.insert(arguments.begin(), mode);
            const GATED_RUN run = RunHostGated(arguments, {__NR_openat}, [&](const GATED_CALL& call, bool* acted) {
                if (!*acted && SameInode(call.Path(1, 0), submission) && ++opens == 3) {
                    c.act();
                    *acted = true;
                }
                return 0;
            });
            if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
            EXPECT_TRUE(run.acted);
            EXPECT_EQ(run.status, 2) << run.out << run.err;
            EXPECT_TRUE(Contains(run.out, c.cause)) << run.out << run.err;
            if (mode.empty()) {
                EXPECT_EQ(run.out, "sub.xml: not validated: " + c.cause + "\n");
            }
            EXPECT_EQ(ReadFileBytes("sub.csv"), "earlier rows\r\n");
            EXPECT_TRUE(std::filesystem::is_empty("tmp"));
            if (writer >= 0) close(writer);
            writer = -1;
            std::filesystem::remove("moved.xml");
        }
    }
}

// A submission's path is the host's to open: one longer than the library's own paths (1023 bytes and more)
// is validated as any other, and the texts of the syntax check in its result name it as it was given.
TEST_F(VudeValidateTest, ASubmissionOnALongPathIsValidatedAsAnyOther) {
    std::string directory = ".";
    while (directory.size() < 1100) directory += "/" + std::string(200, 'd');
    std::filesystem::create_directories(directory);
    const std::string sample = SampleSubmissionPath();
    ASSERT_EQ(Run("-q --csv sample_rows.csv '" + sample + "'").exitCode, 1);
    const std::string reference = "<VudeRecords>\n<R><A>&#65;</A></R>\n</VudeRecords>\n";
    WriteFileBytes("short.xml", reference);
    ASSERT_EQ(Run("-q short.xml").exitCode, 2);
    const std::string texts = ReadFileBytes("short.csv");
    ASSERT_TRUE(Contains(texts, "Error parsing short.xml")) << texts;
    std::filesystem::copy_file(sample, directory + "/sample.xml");
    WriteFileBytes(directory + "/short.xml", reference);
    for (const std::string name : {"sample", "short"}) {
        SCOPED_TRACE(name);
        const std::string given = directory + "/" + name + ".xml";
        WriteFileBytes(directory + "/" + name + ".csv", "earlier rows\r\n");
        const PROGRAM_RUN run = Run("-q '" + given + "'");
        if (name == "sample") {
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_TRUE(Contains(run.out, given + ": 200 records, read to the end; 65 messages")) << run.out;
            EXPECT_EQ(ReadFileBytes(directory + "/sample.csv"), ReadFileBytes("sample_rows.csv"));
        } else {
            EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
            std::string named = texts;
            for (size_t at = named.find("short.xml"); at != std::string::npos; at = named.find("short.xml", at + given.size()))
                named.replace(at, 9, given);
            EXPECT_EQ(ReadFileBytes(directory + "/short.csv"), named);
        }
    }
}

// The result's directory is opened once, at the start: a directory that another user moves away during the
// run, and replaces with a link to a directory of the superuser's, never leads the rows there. They are put
// in place in the directory opened, new or over an earlier result, as the run ends.
TEST_F(VudeValidateTest, TheResultsDirectoryIsHeldFromStartToEnd) {
    std::filesystem::create_directory("tmp");
    std::filesystem::create_directories("theirs/out");
    MakeDirectory("own", 0700);
    // Another user's directories, where the superuser can.
    if (geteuid() == 0) {
        ASSERT_EQ(chown("theirs", 65534, 65534), 0);
        ASSERT_EQ(chown("theirs/out", 65534, 65534), 0);
    }
    const std::string sample = SampleSubmissionPath();
    ASSERT_EQ(Run("-q --csv rows.csv '" + sample + "'").exitCode, 1);
    const std::string rows = ReadFileBytes("rows.csv");
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier result" : "a new result");
        if (earlier) WriteFileBytes("theirs/out/r.csv", "earlier rows\r\n");
        // As the rows are put in place: the directory moved away, a link to the superuser's in its place.
        const GATED_RUN run = RunHostGated({"-q", "--csv", "theirs/out/r.csv", sample}, {__NR_linkat, __NR_renameat2},
                                           [&](const GATED_CALL&, bool* acted) {
                                               if (!*acted) {
                                                   std::filesystem::rename("theirs/out", "theirs/out.old");
                                                   std::filesystem::create_symlink(Dir() + "/own", "theirs/out");
                                                   *acted = true;
                                               }
                                               return 0;
                                           });
        if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_TRUE(run.acted);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_TRUE(std::filesystem::is_empty("own"));
        EXPECT_EQ(ReadFileBytes("theirs/out.old/r.csv"), rows);
        std::filesystem::remove("theirs/out");
        std::filesystem::rename("theirs/out.old", "theirs/out");
        std::filesystem::remove("theirs/out/r.csv");
        for (const auto& entry : std::filesystem::directory_iterator("theirs/out")) ADD_FAILURE() << entry.path() << " left";
    }
}

// Only the earlier file that the run holds is ever replaced, and nothing is removed that is not the
// program's own: a file that another writer put at the name as the rows are exchanged gets its name back,
// and stays beside it when it cannot; an earlier result removed during the run is as none, and the rows
// take the free name; a file system that cannot exchange two files is the environment's (3), named.
TEST_F(VudeValidateTest, TheExchangeReplacesOnlyTheEarlierFileItHolds) {
    std::filesystem::create_directory("tmp");
    const std::string sample = SampleSubmissionPath();
    ASSERT_EQ(Run("-q --csv rows.csv '" + sample + "'").exitCode, 1);
    const std::string rows = ReadFileBytes("rows.csv");
    const std::string theirs = "another writer's rows\r\n";
    const auto exchange = [](const GATED_CALL& call) { return (call.args[4] & RENAME_EXCHANGE) != 0; };
    const struct {
        std::string what;
        std::function<int(const GATED_CALL&, int)> decide;  // the nth exchange, from 1
        int status;
        std::string summary;
        std::string atName;  // what the result's name holds after the run
        bool theirsBeside;   // the other writer's file stands beside it
    } cases[] = {
        {"another writer's file taken back", [&](const GATED_CALL&, int nth) {
             if (nth == 1) {
                 WriteFileBytes("theirs.csv", theirs);
                 std::filesystem::rename("theirs.csv", "r.csv");
             }
             return nth == 2 ? EIO : 0;
         }, 2, "its rows stand at ./r.csv, and the file that took that name during the run, which could not be given it "
               "back, at ./r.csv.unfinished-", rows, true},
        {"the earlier result removed", [](const GATED_CALL&, int nth) {
             if (nth == 1) std::filesystem::remove("r.csv");
             return 0;
         }, 1, "200 records, read to the end", rows, false},
        {"no exchange on the file system", [](const GATED_CALL&, int) { return EINVAL; }, 3,
         "its result file r.csv was not put in place: its file system cannot exchange two files (RENAME_EXCHANGE)",
         "earlier rows\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("r.csv", "earlier rows\r\n");
        int exchanges = 0;
        const GATED_RUN run = RunHostGated({"-q", "--csv", "r.csv", sample}, {__NR_renameat2},
                                           [&](const GATED_CALL& call, bool* acted) {
                                               *acted = true;
                                               return exchange(call) ? c.decide(call, ++exchanges) : 0;
                                           });
        if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, c.summary)) << run.out;
        EXPECT_EQ(ReadFileBytes("r.csv"), c.atName);
        bool beside = false;
        for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("r.csv.unfinished-", 0) != 0) continue;
            beside = ReadFileBytes(name) == theirs;
            EXPECT_TRUE(beside) << name << " left";
            std::filesystem::remove(name);
        }
        EXPECT_EQ(beside, c.theirsBeside);
    }
}

// The default result name (the submission's, with .csv) is a regular file or nothing: a link there (to a
// descriptor of the run, to a device), or a FIFO, is refused with its reason and nothing goes through it, a
// log that standard error appends to included; only --csv names such a place, on purpose.
TEST_F(VudeValidateTest, TheDefaultResultNameIsARegularFileOrNothing) {
    std::filesystem::copy_file(SampleSubmissionPath(), "sub.xml");
    MakeDirectory("own", 0700);
    WriteFileBytes("own/log", "the owner's log\n");
    std::filesystem::permissions("own/log", static_cast<std::filesystem::perms>(0600));
    const std::string only = ", and a result named after its submission is a regular file only: give --csv to name a "
                             "device, a FIFO or a descriptor\n";
    const struct {
        std::string what;
        std::function<void()> plant;
        std::string reason;
    } cases[] = {
        {"a link to standard error", [] { std::filesystem::create_symlink("/proc/self/fd/2", "sub.csv"); },
         "a symbolic link stands at its name"},
        {"a link to a device", [] { std::filesystem::create_symlink("/dev/null", "sub.csv"); },
         "a symbolic link stands at its name"},
        {"a FIFO", [] { ASSERT_EQ(mkfifo("sub.csv", 0600), 0); }, "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant();
        const PROGRAM_RUN run = RunShell("'" + std::string(VUDE_VALIDATE_TOOL) + "' --temp '" + Dir() + "' -q sub.xml",
                                         ">program.out 2>>own/log");
        EXPECT_EQ(run.exitCode, 2) << run.out;
        EXPECT_EQ(run.out, "sub.xml: not validated: the result file sub.csv cannot be written: " + c.reason + only);
        EXPECT_EQ(ReadFileBytes("own/log"), "the owner's log\n");
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status("sub.csv")));
        std::filesystem::remove("sub.csv");
    }
    std::filesystem::create_symlink("/dev/null", "sub.csv");
    EXPECT_EQ(Run("-q --csv sub.csv sub.xml").exitCode, 1) << "named with --csv";
}

// Descriptors 0, 1 and 2 are open before any file is: one that was closed at the start is /dev/null, so no
// file the program opens takes its number, and a closed standard output never gets the program's lines
// written into an earlier result (a report that nobody gets still exits with 3). A destination that the
// program itself reads, or a descriptor that is not open for writing or not open at all, is refused at
// once with its reason.
TEST_F(VudeValidateTest, StandardDescriptorsAreNeverTakenForAFile) {
    WriteFileBytes("huge.xml", "<VudeRecords>");
    std::filesystem::resize_file("huge.xml", 1ull << 31);
    WriteFileBytes("e.csv", "earlier rows\r\n");
    const PROGRAM_RUN closed = RunShell("'" + std::string(VUDE_VALIDATE_TOOL) + "' --temp '" + Dir() +
                                        "' --csv e.csv huge.xml", ">&- 2>program.err");
    EXPECT_EQ(closed.exitCode, 3);
    EXPECT_EQ(ReadFileBytes("e.csv"), "earlier rows\r\n");
    EXPECT_TRUE(Contains(closed.err, "the report could not be written to standard output: Bad file descriptor"))
        << closed.err;

    std::filesystem::create_directory("tmp");
    std::filesystem::copy_file(SampleSubmissionPath(), "sub.xml");
    WriteFileBytes("other.txt", "read only\n");
    ASSERT_EQ(mkfifo("f.fifo", 0600), 0);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    const std::string refused = "sub.xml: not validated: the result file ";
    const struct {
        std::string what;
        std::vector<std::string> arguments;
        int input;
        std::string summary;
    } cases[] = {
        {"its standard input's pipe", {"--csv", "/dev/stdin"}, ends[0],
         refused + "/dev/stdin cannot be written: descriptor 0 is not open for writing\n"},
        {"a file it reads", {"--csv", "/dev/fd/0"}, open("other.txt", O_RDONLY | O_CLOEXEC),
         refused + "/dev/fd/0 cannot be written: descriptor 0 is not open for writing\n"},
        {"a FIFO it reads", {"--csv", "f.fifo"}, open("f.fifo", O_RDWR | O_CLOEXEC),
         refused + "f.fifo cannot be written: it is a pipe that this program reads\n"},
        {"a descriptor not open", {"--csv", "/dev/fd/7"}, -1, refused + "/dev/fd/7 cannot be written: descriptor 7 is not open\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "-q");
        arguments.push_back("sub.xml");
        const pid_t host = StartHost(arguments, c.input);
        int status = 0;
        const bool ended = Eventually([&] { return waitpid(host, &status, WNOHANG) == host; });
        if (!ended) kill(host, SIGKILL);
        EXPECT_TRUE(ended) << "refused at once, never waiting";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << ReadFileBytes("host.err");
        EXPECT_EQ(ReadFileBytes("host.out"), c.summary);
        EXPECT_EQ(ReadFileBytes("other.txt"), "read only\n");
        if (c.input >= 0) close(c.input);
    }
    close(ends[1]);
}

// A copy of the rows through a descriptor ends at a row's end whatever stops it, and says how many rows were
// left out. The file-size limit is told as a full device is (the environment's status, the rows before it
// whole); a part of a row is cut back only where the file ends where the program's write ended (never in a
// file that goes on past it), and a cut that fails is named.
TEST_F(VudeValidateTest, ACopyThroughADescriptorEndsAtARowsEnd) {
    std::filesystem::create_directory("tmp");
    const std::string sample = SampleSubmissionPath();
    ASSERT_EQ(Run("-q --csv rows.csv '" + sample + "'").exitCode, 1);
    const std::string rows = ReadFileBytes("rows.csv");
    const std::string before(1000000, 'x');
    // Whether `got` is whole rows of `all`, from its start.
    const auto wholeRows = [](const std::string& got, const std::string& all) {
        return all.rfind(got, 0) == 0 && (got.empty() || got.substr(got.size() - 2) == "\r\n");
    };
    const std::string limited = ": its result file /dev/fd/3 was not put in place: it reached the file-size limit "
                                "(ulimit -f: 1003000 bytes); the first ";
    const struct {
        std::string what;
        std::string file;  // what the file holds before the run
        int flags;
        bool cutFails;
        std::string summary;  // after the count of rows
    } limits[] = {
        {"appended, cut back", before, O_WRONLY | O_APPEND, false, " of 65 rows reached it whole; the rest were left out\n"},
        {"appended, the cut fails", before, O_WRONLY | O_APPEND, true,
         " of 65 rows reached it whole, then part of the next, which could not be cut back (Input/output error); the "
         "rest were left out\n"},
        {"the file goes on past the write", before + before, O_RDWR, false,
         " of 65 rows reached it whole, then part of the next, which stays: the file goes on past it; the rest were "
         "left out\n"},
    };
    for (const auto& c : limits) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("app.log", c.file);
        // The limit falls within the rows, past everything else the run writes.
        const GATED_RUN run = RunHostGated(
            {"-q", "--csv", "/dev/fd/3", sample}, {__NR_ftruncate},
            [&](const GATED_CALL& call, bool*) { return c.cutFails && call.args[0] == 3 ? EIO : 0; },
            [&] {
                const int fd = open("app.log", c.flags);
                lseek(fd, static_cast<off_t>(before.size()), SEEK_SET);
                dup2(fd, 3);
                const struct rlimit limit{before.size() + 3000, before.size() + 3000};
                setrlimit(RLIMIT_FSIZE, &limit);
            });
        if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_EQ(run.status, 3) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, limited)) << run.out;
        EXPECT_TRUE(Contains(run.out, c.summary)) << run.out;
        const std::string got = ReadFileBytes("app.log");
        EXPECT_EQ(got.substr(0, before.size()), before);
        if (c.file.size() > before.size()) {
            EXPECT_EQ(got.size(), c.file.size()) << "another writer's bytes are never cut";
            EXPECT_EQ(got.substr(std::min(got.size(), before.size() + 3000)), c.file.substr(before.size() + 3000));
        } else if (!c.cutFails) {
            EXPECT_TRUE(wholeRows(got.substr(before.size()), rows)) << got.substr(before.size());
            EXPECT_GT(got.size(), before.size());
        }
    }

}

// A copy through a descriptor ends at a row's end when a signal stops it, into a regular file as into a
// FIFO a slow reader drains, and into a full terminal set not to block, which is waited for with the signals
// let through; the line of the signal says which rows were left out. A reader that goes away, or a
// descriptor that takes no rows (an eventfd), is named as such.
TEST_F(VudeValidateTest, ASignalOrAFailedWriteEndsACopyAtARowsEnd) {
    std::filesystem::create_directory("tmp");
    const std::string sample = SampleSubmissionPath();
    const auto wholeRows = [](const std::string& got, const std::string& all) {
        return all.rfind(got, 0) == 0 && (got.empty() || got.substr(got.size() - 2) == "\r\n");
    };
    // Rows of many records: more than a pipe holds, and more than one block of a copy into a file.
    std::vector<std::string> many;
    for (int n = 1; n <= 2000; ++n) many.push_back(Record(n, {{"Sex", "7"}}));
    WriteFileBytes("many.xml", Submission(many));
    ASSERT_EQ(Run("-q --csv rows.csv many.xml").exitCode, 1);
    const std::string manyRows = ReadFileBytes("rows.csv");
    ASSERT_GT(manyRows.size(), 100000u);
    const std::string leftOut = " rows reached /dev/fd/3 whole; the rest were left out\n";

    // SIGTERM as the first block is written into a file appended to: that block, whole, and no more.
    WriteFileBytes("app.log", "earlier line\n");
    const GATED_RUN stopped = RunHostGated(
        {"-q", "--csv", "/dev/fd/3", "many.xml"}, {__NR_write},
        [&](const GATED_CALL& call, bool* acted) {
            if (!*acted && call.args[0] == 3) *acted = kill(call.pid, SIGTERM) == 0;
            return 0;
        },
        [] { dup2(open("app.log", O_WRONLY | O_APPEND), 3); });
    if (stopped.status == -2) GTEST_SKIP() << "no seccomp gate here";
    EXPECT_EQ(stopped.status, 128 + SIGTERM) << stopped.err;
    EXPECT_TRUE(Contains(stopped.err, "vude_validate: stopped by SIGTERM: the first ") && Contains(stopped.err, leftOut))
        << stopped.err;
    const std::string appended = ReadFileBytes("app.log").substr(13);
    EXPECT_TRUE(wholeRows(appended, manyRows) && !appended.empty()) << appended.size();
    EXPECT_LT(appended.size(), manyRows.size()) << "rows were left out";

    // A FIFO whose reader takes its rows slowly; SIGTERM once some have arrived.
    ASSERT_EQ(mkfifo("rows.fifo", 0600), 0);
    int reader = open("rows.fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    pid_t host = StartHost({"-q", "--csv", "rows.fifo", "many.xml"});
    std::string got;
    bool signalled = false;
    char block[512];
    for (pollfd ready{reader, POLLIN, 0}; poll(&ready, 1, 20000) > 0;) {
        const ssize_t n = read(reader, block, sizeof block);
        if (n == 0) break;
        if (n > 0) got.append(block, static_cast<size_t>(n));
        if (!signalled && got.size() >= 8192) signalled = kill(host, SIGTERM) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    close(reader);
    EXPECT_EQ(WaitForHost(host), 128 + SIGTERM);
    EXPECT_GE(got.size(), 8192u);
    EXPECT_TRUE(wholeRows(got, manyRows)) << "ends with: " << got.substr(got.size() > 80 ? got.size() - 80 : 0);

    // Its reader goes away after a block: the run names it, with the rows that reached it.
    reader = open("rows.fifo", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    host = StartHost({"-q", "--csv", "rows.fifo", "many.xml"});
    pollfd ready{reader, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 60000), 1);
    EXPECT_GT(read(reader, block, sizeof block), 0);
    close(reader);
    EXPECT_EQ(WaitForHost(host), 2);
    EXPECT_TRUE(Contains(ReadFileBytes("host.out"), "many.xml: its result file rows.fifo was not put in place: its "
                                                    "reader closed it; the first "))
        << ReadFileBytes("host.out") << ReadFileBytes("host.err");

    // An eventfd takes no rows: that write's error, not the exchange of a file system.
    const GATED_RUN event = RunHostGated({"-q", "--csv", "/dev/fd/3", sample}, {}, [](const GATED_CALL&, bool*) {
        return 0;
    }, [] { dup2(eventfd(0, 0), 3); });
    if (event.status == -2) GTEST_SKIP() << "no seccomp gate here";
    EXPECT_EQ(event.status, 2) << event.out << event.err;
    EXPECT_TRUE(Contains(event.out, ": its result file /dev/fd/3 was not put in place: it cannot be written: Invalid "
                                    "argument; the first 0 of 65 rows reached it whole"))
        << event.out;

    // A terminal set not to block that nobody reads: full, it takes part of a block, and the rest is waited
    // for with the signals let through. SIGTERM as the run waits, after a write, on a terminal that takes
    // nothing more (a byte of the test's own is refused).
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_TRUE(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0);
    const int screen = open(ptsname(terminal), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(screen, 0);
    int writes = 0;
    std::mutex mutex;
    std::condition_variable ended;
    bool over = false;
    std::thread watchdog;
    const GATED_RUN full = RunHostGated(
        {"-q", "--csv", "/dev/fd/3", "many.xml"}, {__NR_write, __NR_poll, __NR_ppoll},
        [&](const GATED_CALL& call, bool* acted) {
            if (call.number == __NR_write) {
                writes += call.args[0] == 3 ? 1 : 0;
                return 0;
            }
            if (!*acted && writes > 0 && write(screen, "x", 1) < 0 && errno == EAGAIN)
                *acted = kill(call.pid, SIGTERM) == 0;
            writes = 0;
            // A run held with its signals: ended after a while, for the test to fail rather than hang.
            if (*acted && !watchdog.joinable())
                watchdog = std::thread([&, pid = call.pid] {
                    std::unique_lock<std::mutex> lock(mutex);
                    if (!ended.wait_for(lock, std::chrono::seconds(60), [&] { return over; })) kill(pid, SIGKILL);
                });
            return 0;
        },
        [&] { dup2(screen, 3); });
    {
        std::lock_guard<std::mutex> lock(mutex);
        over = true;
    }
    ended.notify_all();
    if (watchdog.joinable()) watchdog.join();
    close(screen);
    close(terminal);
    EXPECT_TRUE(full.acted);
    EXPECT_EQ(full.status, 128 + SIGTERM) << "a full terminal held the run with its signals held";
    EXPECT_TRUE(Contains(full.err, "vude_validate: stopped by SIGTERM: the first ") &&
                Contains(full.err, " rows reached /dev/fd/3 whole") && Contains(full.err, "; the rest were left out\n"))
        << full.err;
}

// A result that replaces an earlier one keeps that file's owner and group, where the program may give them
// (the superuser may), and its permissions without the set-user-ID, set-group-ID and sticky bits.
TEST_F(VudeValidateTest, AReplacedResultKeepsItsOwnerAndNoSetIdBits) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser gives a file to another user";
    MakeDirectory("st", 01777);
    const std::string sample = SampleSubmissionPath();
    for (const auto& [earlier, kept] : std::vector<std::pair<mode_t, mode_t>>{{06777, 0777}, {0640, 0640}, {01604, 0604}}) {
        SCOPED_TRACE(earlier);
        WriteFileBytes("st/r.csv", "earlier rows\r\n");
        ASSERT_EQ(chown("st/r.csv", 65534, 65534), 0);
        ASSERT_EQ(chmod("st/r.csv", earlier), 0);
        const PROGRAM_RUN run = Run("-q --csv st/r.csv '" + sample + "'");
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        struct stat result {};
        ASSERT_EQ(stat("st/r.csv", &result), 0);
        EXPECT_EQ(result.st_uid, 65534u);
        EXPECT_EQ(result.st_gid, 65534u);
        EXPECT_EQ(result.st_mode & 07777, kept);
    }
}

// On a terminal a long file shows how far each pass over it has come: "first pass, N of M MB read", then
// "second pass (records), N of M MB read", never going back and never past the file's size. The run is held
// at a read of the library's in the middle of each pass until the line has been drawn, so that both show
// whatever the machine's speed.
TEST_F(VudeValidateTest, ProgressTellsHowFarEachPassHasRead) {
    std::filesystem::create_directory("tmp");
    std::string xml = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<VudeRecords VUDEVersion=\"2.1\">\n";
    const std::string record = Record(1, {{"Sex", "7"}}) + "\n";
    while (xml.size() < 4'000'000) xml += record;
    WriteFileBytes("big.xml", xml + "</VudeRecords>\n");
    struct stat big {};
    ASSERT_EQ(stat("big.xml", &big), 0);
    const long size = static_cast<long>(big.st_size);
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_TRUE(terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0);
    const std::string screen = ptsname(terminal);
    std::mutex mutex;
    std::string shown;
    std::thread reader([&] {
        char block[4096];
        for (ssize_t n; (n = read(terminal, block, sizeof block)) > 0;) {
            std::lock_guard<std::mutex> lock(mutex);
            shown.append(block, static_cast<size_t>(n));
        }
    });
    // Until the terminal shows the pass's line (a minute at most: a hang fails the test instead).
    const auto drawn = [&](const std::string& pass) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        return [&, pass, until] {
            std::lock_guard<std::mutex> lock(mutex);
            return Contains(shown, "big.xml: " + pass + ", ") || std::chrono::steady_clock::now() > until;
        };
    };
    // The first pass reads the file from its start in blocks (read), the second by offset (pread64).
    int phase = 0;
    uint64_t asked = 0;
    const int status = RunGated(
        {VUDE_VALIDATE_TOOL, "--temp", "tmp", "-q", "big.xml"}, {__NR_read, __NR_pread64},
        [&](const GATED_CALL& call) {
            if (!SameInode("/proc/" + std::to_string(call.pid) + "/fd/" + std::to_string(call.args[0]), big)) return 0;
            const bool first = call.number == __NR_read;
            asked += first ? call.args[2] : 0;
            if (phase == (first ? 0 : 1) && (first ? asked : call.args[3]) >= static_cast<uint64_t>(size / 2)) {
                call.Hold(drawn(first ? "first pass" : "second pass (records)"));
                ++phase;
            }
            return 0;
        },
        "host.out", "",
        [&] {
            const int fd = open(screen.c_str(), O_RDWR | O_NOCTTY);
            dup2(fd, STDERR_FILENO);
            close(fd);
        });
    if (status == -2) GTEST_SKIP() << "no seccomp gate here";
    reader.join();
    close(terminal);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(phase, 2) << "held in each pass";
    long last = -1;
    int lines = 0;
    std::istringstream frames(shown);
    for (std::string frame; std::getline(frames, frame, '\r');) {
        if (frame.rfind("big.xml: ", 0) != 0) continue;
        const size_t comma = frame.find(", ");
        const std::string pass = frame.substr(9, comma - 9);
        long read = 0, readTenths = 0, of = 0, ofTenths = 0;
        if (comma == std::string::npos ||
            sscanf(frame.c_str() + comma + 2, "%ld.%ld of %ld.%ld MB read", &read, &readTenths, &of, &ofTenths) != 4) {
            ADD_FAILURE() << frame;
            continue;
        }
        const long second = pass == "first pass" ? 0 : pass == "second pass (records)" ? 1 : -1;
        ++lines;
        EXPECT_GE(second, 0) << frame;
        EXPECT_EQ(of * 10 + ofTenths, size / 100000) << frame;
        EXPECT_LE(read * 10 + readTenths, of * 10 + ofTenths) << frame;
        EXPECT_GE(second * 1000000 + read * 10 + readTenths, last) << frame;
        last = second * 1000000 + read * 10 + readTenths;
    }
    EXPECT_GT(lines, 1) << shown;
    EXPECT_GE(last, 1000000) << "the records are read last";
}

// Causes in words, told before the run where the program can tell them: as another user (nobody), a result's
// directory the program may not write, and an earlier result in a sticky directory that only its owner may
// replace. A temporary directory longer than the library's paths of 260 characters is none: the library
// reaches the run's scratch directory through the program's descriptor.
TEST_F(VudeValidateTest, CausesNamedBeforeTheRun) {
    std::string temp = Dir();
    while (temp.size() < 300) temp += "/" + std::string(40, 't');
    std::filesystem::create_directories(temp);
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    const PROGRAM_RUN run = RunProgram(VUDE_VALIDATE_TOOL, "--temp '" + temp + "' clean.xml");
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(std::filesystem::is_empty(temp));

    if (geteuid() != 0) GTEST_SKIP() << "another user's run needs the superuser";
    std::filesystem::permissions(Dir(), static_cast<std::filesystem::perms>(0711));
    MakeDirectory("shared", 01777);
    MakeDirectory("ro", 0555);
    MakeDirectory("st", 01777);
    WriteFileBytes("st/r.csv", "the superuser's rows\r\n");
    std::filesystem::permissions("st/r.csv", static_cast<std::filesystem::perms>(0666));
    const std::string refused = "clean.xml: not validated: the result file ";
    const struct {
        std::string csv, summary;
    } cases[] = {
        {"ro/r.csv", refused + "ro/r.csv cannot be written: its directory ro cannot be written: Permission denied\n"},
        {"st/r.csv", refused + "st/r.csv cannot be written: its directory st is sticky, and only the file's owner may "
                               "replace it there\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv);
        const PROGRAM_RUN nobody = RunShell("setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                                std::string(VUDE_VALIDATE_TOOL) + "' --temp shared -q --csv " + c.csv +
                                                " clean.xml",
                                            ">program.out 2>program.err");
        EXPECT_EQ(nobody.exitCode, 2) << nobody.out << nobody.err;
        EXPECT_EQ(nobody.out, c.summary);
    }
    EXPECT_EQ(ReadFileBytes("st/r.csv"), "the superuser's rows\r\n");
    EXPECT_TRUE(std::filesystem::is_empty("ro"));
}
// The library's first exclusive creation of a scratch file: the run is under way, its scratch directory
// made and given to the library.
bool LibraryMakesAScratchFile(const GATED_CALL& call) {
    return call.number == __NR_openat && (call.args[2] & O_CREAT) != 0 && Contains(call.Path(1, 0), "/rv");
}

// The scratch directory is held from the moment it is made: another user who moves it away in a temporary
// directory anybody may write (no sticky bit) and puts a link to a directory of the superuser's at its name,
// as the library makes its first scratch file, leads neither the library's scratch files nor the removal
// at the end there, at a normal end or a signal's. What stands at the name then is not the program's, and
// stays; the directory moved away is emptied.
TEST_F(VudeValidateTest, TheScratchDirectoryIsHeldFromStartToEnd) {
    MakeDirectory("pub", 0777);
    std::filesystem::create_directory("victim");
    WriteFileBytes("victim/own.txt", "the superuser's file\n");
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "a normal end");
        std::string name;
        const GATED_RUN run = RunHostGated({"--temp", "pub", "-q", "clean.xml"}, {__NR_openat},
                                           [&](const GATED_CALL& call, bool* acted) {
            if (*acted || !LibraryMakesAScratchFile(call)) return 0;
            for (const auto& entry : std::filesystem::directory_iterator("pub"))
                if (entry.path().filename().string().rfind("vude_validate.", 0) == 0) name = entry.path().string();
            std::filesystem::rename(name, "pub/moved");
            std::filesystem::create_symlink(Dir() + "/victim", name);
            *acted = !signal || kill(call.pid, SIGTERM) == 0;
            return 0;
        });
        if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_TRUE(run.acted);
        EXPECT_EQ(run.status, signal ? 128 + SIGTERM : 0) << run.out << run.err;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator("victim"))
            left.push_back(entry.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"own.txt"});
        EXPECT_EQ(ReadFileBytes("victim/own.txt"), "the superuser's file\n");
        EXPECT_TRUE(std::filesystem::is_empty("pub/moved"));
        EXPECT_TRUE(std::filesystem::is_symlink(name)) << "not the program's: it stays";
        std::filesystem::remove(name);
        std::filesystem::remove("pub/moved");
        std::filesystem::remove("clean.csv");
    }
}

// The note is removed at an early end under the library's own rule: a plain file only, and nothing else
// is opened: a FIFO that somebody put at its name as the run began is neither opened nor removed.
TEST_F(VudeValidateTest, AnEarlyEndTouchesNothingButAPlainNote) {
    std::filesystem::create_directory("tmp");
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    bool opened = false;
    const GATED_RUN run = RunHostGated({"-q", "clean.xml"}, {__NR_openat}, [&](const GATED_CALL& call, bool* acted) {
        if (*acted && Contains(call.Path(1, 0), "VUDEFVR.NTS") && (call.args[2] & O_PATH) == 0) opened = true;
        if (*acted || !LibraryMakesAScratchFile(call)) return 0;
        std::filesystem::remove("VUDEFVR.NTS");
        *acted = mkfifo("VUDEFVR.NTS", 0600) == 0 && kill(call.pid, SIGTERM) == 0;
        return 0;
    });
    if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
    EXPECT_TRUE(run.acted);
    EXPECT_EQ(run.status, 128 + SIGTERM) << run.err;
    EXPECT_FALSE(opened) << "what stands at the note's name is opened only once it is known to be a plain file";
    EXPECT_TRUE(std::filesystem::is_fifo("VUDEFVR.NTS"));
    EXPECT_TRUE(std::filesystem::is_empty("tmp"));
}

// The default result goes into the directory the submission was opened from, held from the submission's open
// on: a directory exchanged for a link to another directory between the two (as another user may, where
// the directory above is theirs) never leads the rows there, new or over an earlier result. A submission
// named through /dev or /proc gets its default result as standard input does, stdin.csv in the current
// directory: no file is ever made in /dev.
TEST_F(VudeValidateTest, TheDefaultResultGoesWhereTheSubmissionWasOpened) {
    std::filesystem::create_directory("tmp");
    std::filesystem::create_directories("u/data");
    std::filesystem::create_directory("victim");
    const std::string sample = SampleSubmissionPath();
    ASSERT_EQ(Run("-q --csv rows.csv '" + sample + "'").exitCode, 1);
    const std::string rows = ReadFileBytes("rows.csv");
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier result" : "a new result");
        std::filesystem::copy_file(sample, "u/data/sub.xml");
        struct stat submission {};
        ASSERT_EQ(stat("u/data/sub.xml", &submission), 0);
        WriteFileBytes("victim/sub.csv", "the superuser's rows\r\n");
        if (earlier) WriteFileBytes("u/data/sub.csv", "earlier rows\r\n");
        const GATED_RUN run = RunHostGated({"-q", "u/data/sub.xml"}, {__NR_openat}, [&](const GATED_CALL& call,
                                                                                         bool* acted) {
            if (!*acted && SameInode(call.Path(1, 0), submission)) {
                std::filesystem::rename("u/data", "u/data.old");
                std::filesystem::create_symlink("../victim", "u/data");
                *acted = true;
            }
            return 0;
        });
        if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_TRUE(run.acted);
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        EXPECT_EQ(ReadFileBytes("victim/sub.csv"), "the superuser's rows\r\n");
        EXPECT_EQ(ReadFileBytes("u/data.old/sub.csv"), rows);
        std::filesystem::remove("u/data");
        std::filesystem::remove_all("u/data.old");
        std::filesystem::create_directory("u/data");
    }

    for (const std::string name : {"/dev/stdin", "/proc/self/fd/0"}) {
        SCOPED_TRACE(name);
        const PROGRAM_RUN run = RunShell("'" + std::string(VUDE_VALIDATE_TOOL) + "' --temp tmp -q " + name,
                                         "<'" + sample + "' >program.out 2>program.err");
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_EQ(ReadFileBytes("stdin.csv"), rows);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name + ".csv")));
        std::filesystem::remove("stdin.csv");
        std::filesystem::remove(name + ".csv");
    }
}

// No success without the rows: a descriptor named as the result (/dev/stdout, /dev/fd/N, /proc/self/fd/N,
// /dev/stdin) is judged by what it was when the program started, whatever the program has put on its number
// since: one that was closed is not open, one open for reading only is not open for writing (a device too),
// and the run ends with 2 and the cause, never with the rows in a /dev/null opened for reading.
TEST_F(VudeValidateTest, ADescriptorIsJudgedAsTheProgramWasStartedWithIt) {
    std::filesystem::copy_file(SampleSubmissionPath(), "sub.xml");
    const std::string refused = "sub.xml: not validated: the result file ";
    const struct {
        std::string csv, redirections;
        std::string summary;  // "": the report is closed or silent
    } cases[] = {
        {"/dev/stdout", ">&- 2>program.err", ""},
        {"/dev/fd/1", ">&- 2>program.err", ""},
        {"/proc/self/fd/1", ">&- 2>program.err", ""},
        {"/dev/stderr", ">program.out 2>&-", refused + "/dev/stderr cannot be written: descriptor 2 is not open\n"},
        {"/dev/stdin", "<&- >program.out 2>program.err", refused + "/dev/stdin cannot be written: descriptor 0 is not open\n"},
        {"/dev/stdin", "</dev/zero >program.out 2>program.err",
         refused + "/dev/stdin cannot be written: descriptor 0 is not open for writing\n"},
        {"/dev/fd/3", "3>&- >program.out 2>program.err", refused + "/dev/fd/3 cannot be written: descriptor 3 is not open\n"},
        {"/dev/fd/4", "4>&- >program.out 2>program.err", refused + "/dev/fd/4 cannot be written: descriptor 4 is not open\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.csv + " " + c.redirections);
        WriteFileBytes("program.out", "");
        const PROGRAM_RUN run = RunShell("'" + std::string(VUDE_VALIDATE_TOOL) + "' --temp '" + Dir() + "' " +
                                             (c.summary.empty() ? "-qq" : "-q") + " --csv " + c.csv + " sub.xml",
                                         c.redirections);
        EXPECT_EQ(run.exitCode, 2) << run.out << run.err;
        EXPECT_EQ(run.out, c.summary);
        EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
    }
}

// A verdict only on the file as it was opened: a file whose permissions its owner changes as the library
// opens it again (the kernel checks them anew), or whose contents are rewritten in place with the time of
// its last change set back, is "the file changed during the run"; a file the library could not open again
// though nothing changed is no verdict either, and named. Each keeps an earlier result as it was.
TEST_F(VudeValidateTest, AVerdictOnlyOnTheFileAsItWasOpened) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's run needs the superuser";
    std::filesystem::permissions(Dir(), static_cast<std::filesystem::perms>(0711));
    MakeDirectory("tmp", 0777);
    MakeDirectory("n", 0777);
    const std::string xml = ReadFileBytes(SampleSubmissionPath());
    std::string rewritten = xml;
    rewritten.replace(rewritten.find("<Sex>"), 6, "<Sex>7");
    const struct {
        std::string what;
        bool nobody;
        std::function<int()> act;  // at the library's second open: what the open then answers
        std::string cause;
    } cases[] = {
        {"its permissions changed", true, [] { return chmod("n/sub.xml", 0600) == 0 ? 0 : EIO; },
         "the file changed during the run"},
        {"rewritten in place, its time set back", false, [&] {
             struct stat before {};
             stat("n/sub.xml", &before);
             const int fd = open("n/sub.xml", O_WRONLY);
             const bool written = pwrite(fd, rewritten.data(), rewritten.size(), 0) == static_cast<ssize_t>(rewritten.size());
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             close(fd);
             return written && utimensat(AT_FDCWD, "n/sub.xml", times, 0) == 0 ? 0 : EIO;
         }, "the file changed during the run"},
        {"the library could not open it again", false, [] { return EACCES; },
         "the library could not open the file again"},
    };
    // The run's outputs, which another user's run may write.
    for (const char* output : {"host.out", "host.err"}) {
        WriteFileBytes(output, "");
        std::filesystem::permissions(output, static_cast<std::filesystem::perms>(0666));
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("n/sub.xml", xml);
        WriteFileBytes("n/sub.csv", "earlier rows\r\n");
        std::filesystem::permissions("n/sub.csv", static_cast<std::filesystem::perms>(0666));
        struct stat submission {};
        ASSERT_EQ(stat("n/sub.xml", &submission), 0);
        int opens = 0;
        const GATED_RUN run = RunHostGated({"-q", "n/sub.xml"}, {__NR_openat}, [&](const GATED_CALL& call, bool* acted) {
            if (*acted || !SameInode(call.Path(1, 0), submission) || ++opens != 2) return 0;
            *acted = true;
            return c.act();
        }, [&] {
            if (c.nobody && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
        });
        if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_TRUE(run.acted);
        EXPECT_EQ(run.status, 2) << run.out << run.err;
        EXPECT_TRUE(Contains(run.out, "n/sub.xml: not validated: " + c.cause)) << run.out;
        EXPECT_EQ(ReadFileBytes("n/sub.csv"), "earlier rows\r\n");
    }
}

// A result never lets anyone read it who could not read its submission: its rows carry patient
// identifiers. An earlier result's owner, group and mode are taken only when the exchange replaced that very
// file (not when it was removed during the run), its owner and group only where they may read the
// submission, and group and others lose read where the submission denies it them: also for a new result,
// and for a submission named through a link to a file of the superuser's.
TEST_F(VudeValidateTest, AResultIsNoMoreReadableThanItsSubmission) {
    if (geteuid() != 0) GTEST_SKIP() << "only the superuser gives a file to another user";
    std::filesystem::create_directory("tmp");
    const mode_t made = [] {
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }();
    const struct {
        std::string what;
        mode_t submission;  // its permissions, the superuser's file
        bool link;          // named through a link another user planted
        mode_t earlier;     // nobody's earlier result, 0 for none
        bool removed;       // the earlier result removed as the rows are exchanged for it
        uid_t owner;
        mode_t mode;
    } cases[] = {
        {"an earlier result removed during the run", 0644, false, 0666, true, 0, made},
        {"a submission only its owner reads, over nobody's result", 0600, false, 0644, false, 0, 0600},
        {"a submission everybody reads, over nobody's result", 0644, false, 0646, false, 65534, 0646},
        {"a new result of a submission only its owner reads", 0600, false, 0, false, 0, made & 0600},
        {"a link to a file only the superuser reads", 0600, true, 0, false, 0, made & 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::copy_file(SampleSubmissionPath(), "own.xml", std::filesystem::copy_options::overwrite_existing);
        ASSERT_EQ(chmod("own.xml", c.submission), 0);
        if (c.link) std::filesystem::create_symlink("own.xml", "sub.xml");
        else std::filesystem::rename("own.xml", "sub.xml");
        if (c.earlier != 0) {
            WriteFileBytes("sub.csv", "");
            ASSERT_EQ(chown("sub.csv", 65534, 65534), 0);
            ASSERT_EQ(chmod("sub.csv", c.earlier), 0);
        }
        const GATED_RUN run = RunHostGated({"-q", "sub.xml"}, {__NR_renameat2}, [&](const GATED_CALL& call, bool* acted) {
            if (c.removed && !*acted && (call.args[4] & RENAME_EXCHANGE) != 0) *acted = unlink("sub.csv") == 0;
            return 0;
        });
        if (run.status == -2) GTEST_SKIP() << "no seccomp gate here";
        EXPECT_EQ(run.status, 1) << run.out << run.err;
        struct stat result {};
        ASSERT_EQ(stat("sub.csv", &result), 0);
        EXPECT_EQ(result.st_uid, c.owner);
        EXPECT_EQ(result.st_mode & 07777, c.mode);
        for (const char* made : {"sub.csv", "sub.xml", "own.xml"}) std::filesystem::remove(made);
    }
}

// Causes in words: standard input set not to block is waited for, not blamed on the temporary directory; a
// FIFO at a data set's MANIFEST.txt or LOSDIFF.CSV never holds the run; the library's end while it is loaded
// refers to the library's own text, which says what failed, and guesses nothing.
TEST_F(VudeValidateTest, CausesInWordsOfWhatHappened) {
    std::filesystem::create_directory("tmp");
    const std::string clean = Submission({Record(1)});
    int input[2];
    ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(input[0], F_SETFL, O_NONBLOCK), 0);
    // The data only once the program waits for it.
    const GATED_RUN waited = RunHostGated({"-q", "-"}, {__NR_poll, __NR_ppoll}, [&](const GATED_CALL&, bool* acted) {
        if (!*acted) *acted = write(input[1], clean.data(), clean.size()) == static_cast<ssize_t>(clean.size()) &&
                              close(input[1]) == 0;
        return 0;
    }, [&] { dup2(input[0], STDIN_FILENO); });
    if (waited.status == -2) GTEST_SKIP() << "no seccomp gate here";
    if (!waited.acted) close(input[1]);
    close(input[0]);
    EXPECT_EQ(waited.status, 0) << waited.out << waited.err;
    EXPECT_EQ(waited.out, "(standard input): 1 record, read to the end; 0 messages (level 1: 0, level 2: 0, level 3: 0, "
                          "level 4: 0, level 5: 0)\n");

    WriteFileBytes("clean.xml", clean);
    for (const std::string name : {"MANIFEST.txt", "LOSDIFF.CSV"}) {
        SCOPED_TRACE(name);
        const std::string data = DataSetWithout({name});
        ASSERT_EQ(mkfifo((data + "/" + name).c_str(), 0600), 0);
        const PROGRAM_RUN run = RunShell("timeout -s KILL 60 '" + std::string(VUDE_VALIDATE_TOOL) + "' --temp tmp --data '" +
                                             data + "' -q clean.xml", ">program.out 2>program.err");
        if (name == "MANIFEST.txt") {
            EXPECT_EQ(run.exitCode, 0) << run.err;
        } else {
            EXPECT_EQ(run.exitCode, 3) << run.err;
            EXPECT_TRUE(Contains(run.err, "lacks data files of edition 2012.1.5: LOSDIFF.CSV")) << run.err;
        }
        std::filesystem::remove_all(data);
    }

    std::filesystem::create_directories("lcl");
    WriteFileBytes("lcl/debug.flg", "");
    std::filesystem::create_directory("ruza204.LOG");
    const PROGRAM_RUN loaded = Run("-q clean.xml");
    EXPECT_EQ(loaded.exitCode, 3);
    EXPECT_TRUE(Contains(loaded.err, "FATAL ERROR: ")) << loaded.err;
    EXPECT_TRUE(Contains(loaded.err, "vude_validate: the library ended the process while it was loaded: its FATAL "
                                     "ERROR text above says why\n"))
        << loaded.err;
    EXPECT_FALSE(Contains(loaded.err, "memory")) << loaded.err;
}
// A run works under any umask, as another user: the scratch directory and the files the library opens
// again are its owner's to read and write, and a new result gets the permissions the umask leaves.
TEST_F(VudeValidateTest, ARunWorksUnderAnyUmask) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's run needs the superuser";
    std::filesystem::permissions(Dir(), static_cast<std::filesystem::perms>(0711));
    MakeDirectory("shared", 0777);
    WriteFileBytes("shared/clean.xml", Submission({Record(1)}));
    for (const mode_t mask : {0277, 0222}) {
        for (const std::string records : {"", "--records "}) {
            SCOPED_TRACE(testing::Message() << std::oct << mask << " " << records);
            std::filesystem::remove("shared/clean.csv");
            std::ostringstream umask;
            umask << "umask " << std::oct << mask << "; cd shared; setpriv --reuid=65534 --regid=65534 --clear-groups '";
            const PROGRAM_RUN run = RunShell(umask.str() + VUDE_VALIDATE_TOOL + "' --temp . -q " + records + "clean.xml",
                                             ">../program.out 2>../program.err");
            EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
            EXPECT_TRUE(Contains(run.out, "clean.xml: 1 record, read to the end")) << run.out << run.err;
            struct stat result {};
            EXPECT_EQ(stat("shared/clean.csv", &result) == 0, records.empty());
            if (records.empty()) {
                EXPECT_EQ(result.st_mode & 0777, 0666 & ~mask);
            }
            EXPECT_EQ(ScratchLeft(), std::vector<std::string>{});
        }
    }
}
}  // namespace
