// The example host, run as a program: it finds an edition's library beside itself, looks for every data
// file before the library runs, validates files with the whole-file export (writing the result file beside
// the submission) or record by record, prints what it found per file, and says by its exit status whether
// every file was read and whether some message is at level 1.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/data_sets.h"
#include "support/run_program.h"
#include "support/sample_record.h"
#include "support/sample_submission.h"
#include "support/temp_dir.h"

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

// The summary line of the message counts.
std::string Counts(long total, long one, long two, long three, long four) {
    std::ostringstream text;
    text << "  messages: " << total << " (level 1: " << one << ", level 2: " << two << ", level 3: " << three
         << ", level 4: " << four << ", level 5: 0)\n";
    return text.str();
}

class VudeValidateTest : public TempDirTest {
protected:
    // The host with the test's directory for scratch files.
    PROGRAM_RUN Run(const std::string& arguments) {
        return RunProgram(VUDE_VALIDATE_TOOL, "--temp '" + Dir() + "' " + arguments);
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
};

TEST_F(VudeValidateTest, HelpPrintsTheUsage) {
    const PROGRAM_RUN run = RunProgram(VUDE_VALIDATE_TOOL, "--help");
    EXPECT_EQ(run.exitCode, 0);
    for (const char* part : {"usage: vude_validate", "--edition", "--library", "../lib", "--data", "build/data/E",
                             "--temp", "--max-level", "--mode", "--csv", "--records", "Exit status"})
        EXPECT_NE(run.out.find(part), std::string::npos) << part;
}

TEST_F(VudeValidateTest, UnusableArgumentsAndDirectoriesExitWithThree) {
    const std::string currentLibrary = std::string(RAVOK_BINARY_DIR) + "/lib/libravok-2012.1.5.so";
    const struct {
        std::string arguments;
        const char* message;
    } cases[] = {
        {"", "no submission file given"},
        {"--bogus a.xml", "unknown option --bogus"},
        {"a.xml --max-level", "--max-level: unknown option or missing value"},
        {"--max-level 6 a.xml", "--max-level 6: a level from 1 to 5"},
        {"--max-level 0 a.xml", "--max-level 0"},
        {"--mode 4 a.xml", "--mode 4: 0, 1, 2 or 3"},
        {"--edition 2013.1.1 a.xml", "unknown edition 2013.1.1"},
        {"--csv r.csv a.xml b.xml", "single submission"},
        {"--records --csv r.csv a.xml", "--records writes no result file"},
        {"--csv ./a.xml a.xml", "--csv ./a.xml names the submission itself"},
        {"--records --mode 1 a.xml", "--records writes no result file"},
        {"--edition 2009.1.1 --mode 3 a.xml", "edition 2009.1.1 has no file-level checks"},
        {"--library '" + Dir() + "/none.so' a.xml", "cannot load"},
        {"--edition 2011.1.3 --library '" + currentLibrary + "' a.xml", "edition 2012.1.5, not 2011.1.3"},
        {"--data '" + Dir() + "/none' a.xml", "the data directory"},
        {"--temp '" + Dir() + "/none' a.xml", "the temporary directory"},
    };
    WriteFileBytes("a.xml", "<VudeRecords/>");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        const PROGRAM_RUN run = Run(c.arguments);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("FATAL ERROR"), std::string::npos);
    }
    EXPECT_EQ(ReadFileBytes("a.xml"), "<VudeRecords/>");
    EXPECT_FALSE(FileExists("VUDEFVR.NTS"));
}

// A missing rule table would end the process inside the library when a run loads it; the host names every
// missing file of the edition first. Editions before 2011.1.3 have no AIS predot lookup to look for.
TEST_F(VudeValidateTest, EveryDataFileOfTheEditionIsLookedForFirst) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    const std::string lacking = DataSetWithout({"IFVALUE2.CSV", "PDOTLKUP.IDX"});
    const PROGRAM_RUN run = Run("--data '" + lacking + "' clean.xml");
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_NE(run.err.find("lacks data files of edition 2012.1.5: IFVALUE2.CSV PDOTLKUP.IDX"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("FATAL ERROR"), std::string::npos);
    EXPECT_FALSE(FileExists("clean.csv"));

    std::filesystem::copy_file(DATA_DIR + "/IFVALUE2.CSV", lacking + "/IFVALUE2.CSV");
    const PROGRAM_RUN older = Run("--edition 2010.1.5 --data '" + lacking + "' clean.xml");
    EXPECT_EQ(older.exitCode, 0) << older.err;
}

TEST_F(VudeValidateTest, CleanFileIsReadToItsEndWithItsResultFileBesideIt) {
    WriteFileBytes("clean.xml", Submission({Record(1), Record(2)}));
    const PROGRAM_RUN run = Run("clean.xml");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("edition 2012.1.5: " + std::string(RAVOK_BINARY_DIR) + "/lib/libravok-2012.1.5.so\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("clean.xml: 2 records, read to the end\n" + Counts(0, 0, 0, 0, 0) +
                           "  result file: clean.csv\n"),
              std::string::npos)
        << run.out;
    EXPECT_TRUE(FileExists("clean.csv"));
    EXPECT_EQ(ReadFileBytes("clean.csv"), "");
    EXPECT_FALSE(FileExists("VUDEFVR.NTS")) << "the host removes the library's version note";
}

// Exit 1 only for a message at level 1; the level filter keeps the others out of the counts and the file.
TEST_F(VudeValidateTest, MessagesAreCountedByLevel) {
    WriteFileBytes("late.xml", Submission({Record(1, {{"Age", "42"}}), Record(2)}));
    WriteFileBytes("refused.xml", Submission({Record(1, {{"Age", "42"}}), Record(2, {{"Sex", "7"}})}));
    const PROGRAM_RUN late = Run("late.xml");
    EXPECT_EQ(late.exitCode, 0) << late.err;
    EXPECT_NE(late.out.find("late.xml: 2 records, read to the end\n" + Counts(1, 0, 0, 1, 0)), std::string::npos)
        << late.out;

    const PROGRAM_RUN refused = Run("--csv result.csv refused.xml");
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.out.find(Counts(2, 1, 0, 1, 0) + "  result file: result.csv\n"), std::string::npos)
        << refused.out;
    EXPECT_EQ(ReadFileBytes("result.csv"),
              "FAC0001,P000001,1,Age,3,704,Ed/Hospital Arrival Date minus Date of Birth must equal submitted Age\r\n"
              "FAC0001,P000002,2,Sex,1,20070,Sex is not a valid code\r\n");

    const PROGRAM_RUN filtered = Run("--max-level 2 --csv result.csv refused.xml");
    EXPECT_EQ(filtered.exitCode, 1);
    EXPECT_NE(filtered.out.find(Counts(1, 1, 0, 0, 0)), std::string::npos) << filtered.out;
    EXPECT_EQ(ReadFileBytes("result.csv"), "FAC0001,P000002,2,Sex,1,20070,Sex is not a valid code\r\n");
}

// Exit 2 when a file is missing, not well formed, without its root, or broken off; the status is that of
// the worst file, and the other files are still validated.
TEST_F(VudeValidateTest, FilesNotReadToTheirEndExitWithTwo) {
    WriteFileBytes("clean.xml", Submission({Record(1)}));
    WriteFileBytes("wrong_root.xml", "<?xml version=\"1.0\"?>\n<Records>" + Record(1) + "</Records>\n");
    // A byte above 127 passes the first pass but stops the US-ASCII reader in the third record.
    std::string third = Record(3);
    third.replace(third.find("<Height>178"), 11, "<Height>17\xe9" "8");
    WriteFileBytes("broken.xml", Submission({Record(1), Record(2, {{"Sex", "7"}}), third}));

    const PROGRAM_RUN run = Run("clean.xml missing.xml wrong_root.xml broken.xml");
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.out.find("clean.xml: 1 record, read to the end\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("missing.xml: missing or not well formed\n  result file: missing.csv\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("  Unable to open file missing.xml"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("wrong_root.xml: no \"VudeRecords\" root element\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("broken.xml: 2 records, not read to the end (a read or XML error stopped the reading)\n" +
                           Counts(1, 1, 0, 0, 0)),
              std::string::npos)
        << run.out;
    EXPECT_EQ(ReadFileBytes("broken.csv"), "FAC0001,P000002,2,Sex,1,20070,Sex is not a valid code\r\n");

    const PROGRAM_RUN unwritable = Run("--csv '" + Dir() + "/none/result.csv' clean.xml");
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_NE(unwritable.out.find("cannot create or write the result file"), std::string::npos) << unwritable.out;
}

// Record by record: every record's messages with their number, level, rule id and tag, then the file-level
// messages of the checks that run per record; no result file.
TEST_F(VudeValidateTest, RecordsPrintsEveryMessageWithItsRecord) {
    WriteFileBytes("three.xml",
                   Submission({Record(1), Record(2, {{"Age", "42"}}), Record(3, {{"FacilityId", "FAC0002"}})}));
    const PROGRAM_RUN run = Run("--records three.xml");
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.out.find("three.xml\n"
                           "  record 2: level 3, rule 704, tag \"Age\": Ed/Hospital Arrival Date minus Date of Birth "
                           "must equal submitted Age\n"
                           "  file: level 1, rule 9901: The Facility ID must be consistent throughout the file -- "
                           "that is, only one Facility ID per file\n"
                           "three.xml: 3 records, read to the end\n" +
                           Counts(2, 1, 0, 1, 0)),
              std::string::npos)
        << run.out;
    EXPECT_FALSE(FileExists("three.csv"));

    const PROGRAM_RUN missing = Run("--records missing.xml");
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.out.find("missing.xml: missing or not well formed\n"), std::string::npos) << missing.out;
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
        EXPECT_NE(run.out.find(std::string("edition ") + c.edition + ": " + RAVOK_BINARY_DIR + "/lib/libravok-" +
                               c.edition + ".so\ndata set: " + DataSetDir(c.edition) + "\n"),
                  std::string::npos)
            << run.out;
        EXPECT_NE(run.out.find("two.xml: 2 records, read to the end\n" + Counts(c.levelOne, c.levelOne, 0, 0, 0)),
                  std::string::npos)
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.edition) + " with the data set of " + c.dataSet);
        const PROGRAM_RUN run =
            Run(std::string("--edition ") + c.edition + " --data '" + DataSetDir(c.dataSet) + "' clean.xml");
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("FATAL ERROR"), std::string::npos);
        EXPECT_EQ(run.out.find("edition "), std::string::npos) << "the library was initialised: " << run.out;
        EXPECT_FALSE(FileExists("clean.csv"));
    }
    // A data set of the edition's own layout, though not its own, is the registry's choice.
    const PROGRAM_RUN older = Run("--edition 2010.1.5 --data '" + DataSetDir("2012.1.5") + "' clean.xml");
    EXPECT_EQ(older.exitCode, 0) << older.err;

    // A library away from the build has no data set beside it: --data is then needed.
    std::filesystem::copy_file(EditionLibrary("2012.1.5"), File("libravok-2012.1.5.so"));
    const PROGRAM_RUN away = Run("--library '" + File("libravok-2012.1.5.so") + "' clean.xml");
    EXPECT_EQ(away.exitCode, 3);
    EXPECT_NE(away.err.find("the data directory " + Dir() + "/../data/2012.1.5 does not exist"), std::string::npos)
        << away.err;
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
    EXPECT_NE(run.out.find(sample + ": 200 records, read to the end\n" +
                           Counts(whole[0], whole[1], whole[2], whole[3], whole[4])),
              std::string::npos)
        << run.out;

    const PROGRAM_RUN records = Run("--records '" + sample + "'");
    EXPECT_EQ(records.exitCode, 1) << records.err;
    EXPECT_NE(records.out.find(sample + ": 200 records, read to the end\n" +
                               Counts(perRecord[0], perRecord[1], perRecord[2], perRecord[3], perRecord[4])),
              std::string::npos)
        << records.out;
    long recordLines = 0;
    for (size_t at = records.out.find("\n  record "); at != std::string::npos;
         at = records.out.find("\n  record ", at + 1))
        ++recordLines;
    EXPECT_EQ(recordLines, recordRows);
}

}  // namespace
