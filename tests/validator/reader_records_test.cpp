// The streaming record reader: one record per call in blocks of 4096 bytes, suspended between records; the
// root only as the document's top element and its end only as the root's own end tag; the end of the
// records and a file that breaks off, every later call included; the file version note; and a file that
// cannot be opened or read, which fails the run without ending the host.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "file_run_fixture.h"
#include "foundation/files/cache.h"
#include "include/ravok.h"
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
