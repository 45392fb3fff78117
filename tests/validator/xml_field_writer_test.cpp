// The schema XML export of a run's record: ISO dates and times, value states as biu, a blank record, and
// paths that cannot be written, which leave no document and never end the host.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/text/date_time.h"
#include "include/ravok.h"
#include "run_fixture.h"
#include "schema/field.h"
#include "validator/validator.h"
#include "validator/xml_field_writer.h"

namespace {

class XmlFieldWriterTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        Start();
        record = VudeSchema();
        ASSERT_NE(record, nullptr);
    }
    // The run's record as the export writes it.
    std::string Export() {
        const std::string path = File("record.xml");
        GetVudeSchemaXml(path.c_str());
        EXPECT_TRUE(FileExists(path));
        return ReadFileBytes(path);
    }
    SCHEMA_FIELD* F(const char* path) {
        SCHEMA_FIELD* field = record->FindField(path);
        EXPECT_NE(field, nullptr) << path;
        return field;
    }

    MEM_DM_SCHEMA* record = nullptr;
};

TEST_F(XmlFieldWriterTest, ABlankRecordIsItsRootAlone) {
    EXPECT_EQ(Export(), "<VudeRecord>\r\n</VudeRecord>\r\n");
}

TEST_F(XmlFieldWriterTest, DatesAndTimesInIsoForm) {
    ASSERT_EQ(F("DateOfBirth")->SetText("2012-03-02"), 0);
    ASSERT_EQ(F("IncidentTime")->SetText("07:05:09"), 0);
    ASSERT_EQ(F("LastModifiedDateTime")->SetText("2012-03-02T07:05:09"), 0);
    // 07:05:09.9996 rounds to the next second.
    ASSERT_EQ(F("EmsNotifyTime")->SetDateTime(TimeFraction(7, 5, 9, 999) + 0.6 / MILLISECONDS_PER_DAY), 0);
    // A time that rounds to the end of the day is no ISO time of day: the field's own text is written.
    ASSERT_EQ(F("EmsArrivalTime")->SetDateTime(1.0 - 0.1 / MILLISECONDS_PER_DAY), 0);
    const std::string xml = Export();
    EXPECT_NE(xml.find("<DateOfBirth>2012-03-02</DateOfBirth>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<IncidentTime>07:05:09</IncidentTime>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<LastModifiedDateTime>2012-03-02T07:05:09</LastModifiedDateTime>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<EmsNotifyTime>07:05:10</EmsNotifyTime>"), std::string::npos) << xml;
    EXPECT_EQ(xml.find("24:00"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<EmsArrivalTime>"), std::string::npos) << xml;
}

// A date-time before 1899-12-30 with a time of day is its day (the one below the value) and the time above
// it: a host's record keeps it when it is copied into the run, and the export writes it in ISO form that
// reads back to the same value.
TEST_F(XmlFieldWriterTest, DateTimesBeforeDayZeroKeepTheirDayAndTime) {
    Validate(CleanRecord().With("LastModifiedDateTime", "1850-06-01T06:00:00"));
    EXPECT_EQ(F("LastModifiedDateTime")->GetDateTime(), -18108.75);
    EXPECT_EQ(FieldValue("LastModifiedDateTime"), "18500601060000");
    const std::string xml = Export();
    const std::string element = "<LastModifiedDateTime>1850-06-01T06:00:00</LastModifiedDateTime>";
    EXPECT_NE(xml.find(element), std::string::npos) << xml;
    ASSERT_EQ(F("LastModifiedDateTime")->SetText("1850-06-01T06:00:00"), 0);
    EXPECT_EQ(F("LastModifiedDateTime")->GetDateTime(), -18108.75);
}

TEST_F(XmlFieldWriterTest, ValueStatesAndOtherValues) {
    ASSERT_EQ(F("IncidentDate")->SetUnknown(), 0);
    ASSERT_EQ(F("EmsNotifyTime")->SetInappropriate(), 0);
    ASSERT_EQ(F("FacilityId")->SetText("A&B"), 0);
    ASSERT_EQ(F("Age")->SetText("41"), 0);
    const std::string xml = Export();
    EXPECT_NE(xml.find("<IncidentDate biu='2'></IncidentDate>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<EmsNotifyTime biu='1'></EmsNotifyTime>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<FacilityId>A&amp;B</FacilityId>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<Age>41</Age>"), std::string::npos) << xml;
}

TEST_F(XmlFieldWriterTest, TheRecordAfterItsChecks) {
    Validate(CleanRecord());
    const std::string xml = Export();
    EXPECT_NE(xml.find("<FacilityId>FAC0001</FacilityId>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<IncidentTime>21:40:00</IncidentTime>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<InjuryDiagnoses>\r\n<item>"), std::string::npos) << xml;
}

TEST_F(XmlFieldWriterTest, APathThatCannotBeWrittenGetsNoDocument) {
    ASSERT_EQ(F("FacilityId")->SetText("FAC0001"), 0);
    std::filesystem::create_directory(File("dir"));
    const int32_t used = MainPool->Used();
    for (const char* path : {"missing/record.xml", "dir", ""}) {
        GetVudeSchemaXml(path);
        EXPECT_EQ(WriteRecordXml(MainPool, record->GetRootField(), path), -1) << path;
        EXPECT_EQ(MainPool->Used(), used) << "the writer's objects went back";
    }
    GetVudeSchemaXml(nullptr);
    EXPECT_FALSE(FileExists(File("missing")));
    EXPECT_TRUE(std::filesystem::is_empty(File("dir")));
    EXPECT_EQ(WriteRecordXml(MainPool, record->GetRootField(), File("ok.xml").c_str()), 0);
    // A full device: the failure is the caller's to see, and the host goes on.
    SCHEMA_FIELD* root = record->GetRootField();
    ExpectOnFullDevice(10, [root] {
        GetVudeSchemaXml("full.xml");
        return WriteRecordXml(MainPool, root, "full.xml") == -1;
    });
}

}  // namespace
