// Stepwise runs end to end on the data set: each record's messages and values through the query exports
// with their edge cases, the file-level checks of a stepwise run, starts that fail or replace an open run,
// and the XML export of a record read from a file, which a new run reads back to the same values and which
// never lands on the submission the run reads, whatever name leads to it by then.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "file_run_fixture.h"
#include "foundation/files/file_layer.h"
#include "include/ravok.h"
#include "support/sample_submission.h"
#include "validator/validator.h"

namespace {

constexpr int32_t UNTOUCHED = 77;
const char* const SENTINEL = "sentinel";

const HOST_MESSAGE AGE_REFUSED = {1, 20050, "Age", "Invalid Value"};
const HOST_MESSAGE PREDOT_VERSION = {3, 7004, "AisCodes[].AisPredot",
                                     "AIS PreDot codes are version AIS 2005 but do not match the AIS Version used"};
const HOST_MESSAGE TOO_MANY_RACES = {2, 0, "Races", "Too many items"};

class FileRunStepwiseTest : public FileRunTest {
protected:
    // The names in the test's directory.
    std::set<std::string> DirectoryNames() {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Dir()))
            names.insert(entry.path().filename().string());
        return names;
    }
    // Every per-run export answers as with no run open.
    static void ExpectNoRun() {
        EXPECT_EQ(CurrentValidator, nullptr);
        EXPECT_EQ(ValidateNextVudeRecord(), -1);
        EXPECT_EQ(NumVudeMessages(0), 0);
        EXPECT_EQ(VudeSchema(), nullptr);
        int32_t level = UNTOUCHED, rule = UNTOUCHED;
        char text[16];
        strcpy(text, SENTINEL);
        EXPECT_EQ(GetVudeMessageEntry(1, &level, 0, &rule, text, sizeof text), -1);
        EXPECT_EQ(GetVudeFieldValue("PatientId", text, sizeof text), -1);
        EXPECT_STREQ(text, SENTINEL);
        EXPECT_EQ(level, UNTOUCHED);
    }
};

// What the host reads between two records, with the edge cases of every query.
TEST_F(FileRunStepwiseTest, EachRecordsMessagesAndValuesThroughTheQueries) {
    std::string first = RecordElement(WithItems(Patient(1).With("AisVersion", "3"), "Races", "Race", "1", 3));
    first.replace(first.find("<Age>41</Age>"), 13, "<Age>abc</Age>");
    const std::string xml = Write("two.xml", SubmissionXml({first, RecordElement(Patient(2))}));
    ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);

    ASSERT_EQ(ValidateNextVudeRecord(), 0);
    EXPECT_EQ(Messages(), (std::vector<HOST_MESSAGE>{AGE_REFUSED, PREDOT_VERSION, TOO_MANY_RACES}));
    const std::pair<int16_t, int32_t> counts[] = {{0, 3}, {1, 1}, {2, 1}, {3, 1}, {4, 0}, {5, 0}, {6, 0}, {-1, 0}};
    for (const auto& [level, count] : counts) EXPECT_EQ(NumVudeMessages(level), count) << level;
    for (int32_t index : {0, 4}) {
        int32_t level = UNTOUCHED, rule = UNTOUCHED;
        char text[16];
        strcpy(text, SENTINEL);
        EXPECT_EQ(GetVudeMessageEntry(index, &level, 0, &rule, text, sizeof text), -1) << index;
        EXPECT_EQ(level, 0) << index;
        EXPECT_EQ(rule, 0) << index;
        EXPECT_STREQ(text, SENTINEL) << index;
        EXPECT_EQ(GetVudeMessageEntryTagName(index, text, sizeof text), -1) << index;
        EXPECT_STREQ(text, SENTINEL) << index;
    }
    int32_t level = 0, rule = 0;
    char one[1] = {'x'};
    EXPECT_EQ(GetVudeMessageEntry(2, &level, 0, &rule, one, 1), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(rule, 7004);
    one[0] = 'x';
    EXPECT_EQ(GetVudeMessageEntryTagName(3, one, 1), 0);
    EXPECT_EQ(one[0], '\0');
    const std::pair<const char*, int16_t> tags[] = {{"Races", 1}, {"races", 0}, {"Age", 1}, {"", 0}, {"AisCodes", 0}};
    for (const auto& [tag, count] : tags) EXPECT_EQ(ValidateVudeFieldValue(tag), count) << tag;
    EXPECT_EQ(FieldValue("PatientId"), "P000001");
    EXPECT_EQ(FieldValue("Age"), "") << "a refused value leaves the field blank";
    EXPECT_EQ(FieldValue("AisVersion"), "3");
    EXPECT_EQ(FieldValue("InjuryDiagnoses[].InjuryDiagnosis"), "807.01") << "the list's current item: its last";
    EXPECT_EQ(FieldValue("NoSuchField"), "<none>");
    one[0] = 'x';
    EXPECT_EQ(GetVudeFieldValue("PatientId", one, 1), 0);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(VudeSchema(), CurrentValidator->Schema());

    ASSERT_EQ(ValidateNextVudeRecord(), 0);
    EXPECT_EQ(Messages(), std::vector<HOST_MESSAGE>{}) << "the first record's messages are gone";
    EXPECT_EQ(FieldValue("Age"), "41");
    EXPECT_EQ(FieldValue("AisVersion"), "6") << "nothing of the first record stays";
    EXPECT_EQ(ValidateNextVudeRecord(), -2);
    StopValidatingVudeFile();
    ExpectNoRun();
    StopValidatingVudeFile();  // a second stop finds nothing to stop
    ExpectNoRun();
}

// A stepwise run has the per-record file-level checks only; the checks that need the whole file belong to
// the mode call.
TEST_F(FileRunStepwiseTest, FileLevelChecksOfAStepwiseRun) {
    const std::string xml = Submission(
        "four.xml", {Patient(1), Patient(2), Patient(3).With("FacilityId", "FAC0002").With("AisVersion", "3"),
                     Patient(1)});
    const auto readAll = [&](bool computing) {
        EXPECT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
        if (computing) {
            EXPECT_EQ(StartVudeAggregateComputing(0), 0);
        }
        int32_t records = 0;
        while (ValidateNextVudeRecord() == 0) ++records;
        EXPECT_EQ(records, 4);
    };
    readAll(false);
    EXPECT_EQ(NumVudeAggregateMessages(0), 0) << "not switched on";
    StopValidatingVudeFile();

    readAll(true);
    ASSERT_EQ(NumVudeAggregateMessages(0), 2);
    const std::pair<int32_t, int32_t> expected[] = {{1, 9901}, {1, 9903}};
    for (int32_t i = 1; i <= 2; ++i) {
        int32_t level = 0, rule = 0;
        char text[512] = "";
        EXPECT_EQ(GetVudeAggregateMessageEntry(i, &level, 0, &rule, text, sizeof text), 0);
        EXPECT_EQ(std::make_pair(level, rule), expected[i - 1]) << text;
    }
    StopVudeAggregateComputing();
    EXPECT_EQ(NumVudeAggregateMessages(0), 2) << "stopping keeps the messages";
    EXPECT_EQ(ClearVudeAggregateData(), 0);
    EXPECT_EQ(NumVudeAggregateMessages(0), 0);
    StopValidatingVudeFile();
}

TEST_F(FileRunStepwiseTest, AFailedStartLeavesNothingOpenOrBehind) {
    const std::string good = Submission("good.xml", {Patient(1)});
    EXPECT_EQ(Stepwise(good).size(), 1u);  // notes the file version once
    const struct {
        std::string name;
        std::string xml;  // empty: the file does not exist
        int16_t result;
    } cases[] = {
        {"missing.xml", "", -2},
        {"broken.xml", "<VudeRecords><R></VudeRecords>", -2},
        {"lower.xml", "<vuderecords>" + RecordElement(Patient(1)) + "</vuderecords>", -1},
        {"nested.xml", "<Other><VudeRecords>" + RecordElement(Patient(1)) + "</VudeRecords></Other>", -1},
    };
    for (const auto& c : cases) {
        if (!c.xml.empty()) Write(c.name, c.xml);
        const std::set<std::string> before = DirectoryNames();
        // A start over an open run ends that run first, whether or not it succeeds itself.
        ASSERT_EQ(StartValidatingVudeFile(good.c_str(), 5), 0);
        EXPECT_EQ(StartValidatingVudeFile(File(c.name).c_str(), 5), c.result) << c.name;
        ExpectNoRun();
        EXPECT_EQ(MainPool->Used(), mainPoolMark) << c.name;
        EXPECT_EQ(DirectoryNames(), before) << c.name << ": the first pass's scratch file is gone";
    }
    EXPECT_EQ(StartValidatingVudeFile(nullptr, 5), -1);
    ExpectNoRun();
    // A temporary directory that takes no scratch file.
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, File("missing").c_str()), 0);
    EXPECT_EQ(StartValidatingVudeFile(good.c_str(), 5), -1);
    ExpectNoRun();
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, Dir().c_str()), 0);
    EXPECT_EQ(Stepwise(good).size(), 1u) << "usable again";
    EXPECT_EQ(MainPool->Used(), mainPoolMark);
}

// The run's own scratch files on a full device (here: a file-size limit): the record that meets the failure
// answers -1 and the run gives up at once, its scratch files deleted; every later call of the run answers its
// failure value until the stop ends it; the host goes on, and with room the same run reads every record.
TEST_F(FileRunStepwiseTest, AScratchFileThatCannotBeWrittenEndsTheRunNotTheHost) {
    // Record HEAVY's unknown elements give messages of 16 kB, which the record store's file cannot take.
    constexpr int RECORDS = 20, HEAVY = 10;
    std::vector<std::string> records;
    for (int n = 1; n <= RECORDS; ++n) {
        std::string record = RecordElement(Patient(n));
        for (int i = 0; n == HEAVY && i < 40; ++i)
            record.insert(record.find('>') + 1, "<" + std::string(200, 'L') + "/>");
        records.push_back(record);
    }
    const std::string xml = Write("heavy.xml", SubmissionXml(records));
    const std::string temp = File("temp");
    std::filesystem::create_directory(temp);
    ASSERT_EQ(InitializeRavok(RAVOK_DATA_DIR, temp.c_str()), 0);
    ExpectOnFullDevice(8192, [&] {
        if (StartValidatingVudeFile(xml.c_str(), 5) != 0 || StartVudeAggregateComputing(0) != 0) return false;
        int read = 0;
        int16_t result;
        while ((result = ValidateNextVudeRecord()) == 0) ++read;
        const bool gaveUp = result == -1 && read == HEAVY - 1 && std::filesystem::is_empty(temp);
        int32_t level = 0, rule = 0;
        char text[16];
        const bool failing = ValidateNextVudeRecord() == -1 && NumVudeMessages(0) == 0 &&
                             GetVudeMessageEntry(1, &level, 0, &rule, text, sizeof text) == -1 &&
                             StartVudeAggregateComputing(0) == -1 && ClearVudeAggregateData() == -1 &&
                             NumVudeAggregateMessages(0) == 0 && VudeSchema() == nullptr;
        StopValidatingVudeFile();
        return gaveUp && failing && CurrentValidator == nullptr && MainPool->Used() == mainPoolMark;
    });
    EXPECT_EQ(Stepwise(xml).size(), static_cast<size_t>(RECORDS));
    EXPECT_TRUE(std::filesystem::is_empty(temp));
}

TEST_F(FileRunStepwiseTest, AStartOverAnOpenRunEndsItAndEachStopEndsOnlyItsKind) {
    const std::string xml = Submission("two.xml", {Patient(1), Patient(2)});
    ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
    ASSERT_EQ(ValidateNextVudeRecord(), 0);
    const int32_t oneRun = MainPool->Used();
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
        EXPECT_EQ(MainPool->Used(), oneRun) << "the open run was released, not abandoned";
        EXPECT_EQ(ValidateNextVudeRecord(), 0);
        EXPECT_EQ(FieldValue("PatientId"), "P000001") << "a new run starts at the first record";
    }
    StopMdmVudeValidating();
    EXPECT_EQ(ValidateNextVudeRecord(), 0) << "a host-record stop leaves a file run open";

    Start();
    EXPECT_EQ(ValidateNextVudeRecord(), -1) << "the host-record start ended the file run";
    StopValidatingVudeFile();
    Validate(CleanRecord());
    EXPECT_EQ(FieldValue("PatientId"), "P000123") << "a file stop leaves a host-record run open";
    ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
    EXPECT_EQ(ValidateMdmVudeRecord(host->Fill(CleanRecord())), -1) << "the file start ended the host-record run";
    StopValidatingVudeFile();
    ExpectNoRun();
}

// The export of a record read from a file, read back as a file of its own by a new run: the same values,
// value states and list items, and no load message. The export writes what the record holds, so a value
// the first reading refused is simply absent.
TEST_F(FileRunStepwiseTest, TheXmlExportOfARecordReadsBackToTheSameValues) {
    SAMPLE_RECORD sample = Patient(1).With("HomeZip", "<NA>").With("Weight", "<NK>").With("IncidentTime", "21:40");
    sample.items.push_back({"AirbagDeployments", {{"AirbagDeployments[].AirbagDeployment", "<NK>"}}});
    std::string record = RecordElement(sample);
    record.replace(record.find("<Age>41</Age>"), 13, "<Age>abc</Age>");
    const std::string xml = Write("original.xml", SubmissionXml({record}));

    // Each run's load messages (level 1: the sample breaks no rule at that level) and the values of every
    // field the sample touches, read before the record is exported.
    struct READING {
        std::vector<HOST_MESSAGE> loaded;
        std::vector<std::string> values;
    };
    std::vector<std::string> paths = {"AirbagDeployments[].AirbagDeployment"};
    for (const SAMPLE_VALUE& value : sample.values) paths.push_back(value.path);
    const auto readAndExport = [&](const std::string& source, const std::string& target) {
        READING reading;
        EXPECT_EQ(StartValidatingVudeFile(source.c_str(), 5), 0);
        EXPECT_EQ(ValidateNextVudeRecord(), 0);
        for (const HOST_MESSAGE& message : Messages())
            if (message.level == 1) reading.loaded.push_back(message);
        for (const std::string& path : paths) reading.values.push_back(path + "=" + FieldValue(path.c_str()));
        GetVudeSchemaXml(File(target).c_str());
        StopValidatingVudeFile();
        return reading;
    };
    const READING first = readAndExport(xml, "first.xml");
    EXPECT_EQ(first.loaded, std::vector<HOST_MESSAGE>{AGE_REFUSED});
    const std::string exported = ReadFileBytes(File("first.xml"));
    ASSERT_NE(exported.find("<HomeZip biu='1'"), std::string::npos) << exported;
    ASSERT_NE(exported.find("<Weight biu='2'"), std::string::npos) << exported;
    ASSERT_NE(exported.find("<IncidentTime>21:40:00</IncidentTime>"), std::string::npos) << exported;

    const READING second = readAndExport(Write("again.xml", SubmissionXml({exported})), "second.xml");
    EXPECT_EQ(second.loaded, std::vector<HOST_MESSAGE>{}) << "no load message";
    EXPECT_EQ(second.values, first.values);
    EXPECT_EQ(ReadFileBytes(File("second.xml")), exported);
}

// The export never lands on the submission that the run reads, whatever leads to it when the host asks: the
// name it was renamed to, a relative path after the host changed its current directory, a second link, a
// symbolic link. Each is refused twice, before any open (no lock of the run's is met, and none is lost),
// the submission keeps every byte and the run reads on to its last record. The name the run was started
// with, once it leads to another file, is that file's and gets the document.
TEST_F(FileRunStepwiseTest, TheExportRefusesTheSubmissionUnderWhateverNameLeadsToItNow) {
    const std::string sample = ReadFileBytes(SampleSubmissionPath());
    const std::string other = "<other/>";
    std::filesystem::create_directory(File("sub"));
    const auto renamed = [&] { return std::rename("a.xml", "b.xml") == 0; };
    const struct {
        const char* what;
        std::function<bool()> change;  // after the first records, in the test's directory
        const char* document;          // then named from the current directory
        const char* submission;        // where the submission is by then, in the test's directory
        bool refused;
    } cases[] = {
        {"the name it was renamed to", renamed, "b.xml", "b.xml", true},
        {"a relative path after a change of directory", [] { return chdir("sub") == 0; }, "../a.xml", "a.xml", true},
        {"a second link", [] { return link("a.xml", "hard.xml") == 0; }, "hard.xml", "a.xml", true},
        {"a symbolic link", [] { return symlink("sub/../a.xml", "soft.xml") == 0; }, "soft.xml", "a.xml", true},
        {"the start's name, now another file's",
         [&] {
             if (!renamed()) return false;
             WriteFileBytes("a.xml", other);
             return true;
         },
         "a.xml", "b.xml", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"a.xml", "b.xml", "hard.xml", "soft.xml"}) std::filesystem::remove(File(name));
        WriteFileBytes(File("a.xml"), sample);
        ASSERT_EQ(StartValidatingVudeFile("a.xml", 5), 0);
        int32_t records = 0;
        while (records < 5 && ValidateNextVudeRecord() == 0) ++records;
        ASSERT_TRUE(c.change());
        const uint32_t conflicts = FileLockConflicts();
        GetVudeSchemaXml(c.document);
        GetVudeSchemaXml(c.document);
        const uint32_t conflictsMet = FileLockConflicts() - conflicts;
        ASSERT_EQ(chdir(Dir().c_str()), 0);
        int16_t next;
        while ((next = ValidateNextVudeRecord()) == 0) ++records;
        StopValidatingVudeFile();
        EXPECT_EQ(next, -2);
        EXPECT_EQ(records, SAMPLE_SUBMISSION_RECORDS);
        EXPECT_TRUE(ReadFileBytes(File(c.submission)) == sample) << "the submission changed";
        if (c.refused) {
            EXPECT_EQ(conflictsMet, 0u) << "refused as the submission, not as a file that another open holds";
        } else {
            const std::string document = ReadFileBytes(File("a.xml"));
            EXPECT_NE(document, other);
            EXPECT_NE(document.find("<PatientId>P000005</PatientId>"), std::string::npos) << document;
        }
    }
}

}  // namespace
