// The order of a record's messages: the clean sample record broken so that a rule-table row of every table,
// a rule of every built-in operation and the predot check all report, run through CheckRecord in each
// edition. Each expected message names the editions that give it; the relative order is the same in every
// edition, so one list filtered per edition is that edition's whole result, compared exactly.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "checks_test_support.h"
#include "support/sample_record.h"

namespace {

// The editions a message appears in, one bit per entry of ALL_EDITIONS (oldest first).
enum EDITIONS : uint8_t {
    IN_2009 = 1,
    IN_2010 = 2,
    IN_2011 = 4,
    IN_2012_1 = 8,
    IN_2012_5 = 16,
    FROM_2010 = IN_2010 | IN_2011 | IN_2012_1 | IN_2012_5,
    FROM_2011 = IN_2011 | IN_2012_1 | IN_2012_5,
    FROM_2012_1 = IN_2012_1 | IN_2012_5,
    EVERY_EDITION = IN_2009 | FROM_2010,
};

struct EXPECTED_MESSAGE {
    uint8_t editions;
    STORED_MESSAGE message;
};

// A value of the sample that is not a text: "<NA>", "<NK>" or "" (Blank). With a list, a new item of it whose
// member at path has that state.
struct STATE_EDIT {
    const char* path;
    const char* state;
    const char* list = nullptr;
};

constexpr const char* INVALID_VALUE = "Invalid value";
constexpr const char* BLANK_REQUIRED = "Blank, required field";

class CheckOrderTest : public ChecksTest {
protected:
    // Fills the blank record with sample, then gives the listed fields their states.
    void Load(SAMPLE_RECORD sample, const std::vector<STATE_EDIT>& states) {
        for (const STATE_EDIT& edit : states)
            if (edit.list == nullptr) sample.Without(edit.path);
        std::string failed;
        ASSERT_TRUE(FillRecord(record, sample, &failed)) << failed;
        for (const STATE_EDIT& edit : states) {
            const std::string state = edit.state;
            if (edit.list != nullptr) AddItem(edit.list, {{edit.path, edit.state}});
            else if (state == "<NA>") SetNotApplicable(edit.path);
            else if (state == "<NK>") SetNotKnown(edit.path);
        }
    }

    // The record checked in every edition, each against the expected messages of its bit.
    void ExpectInEveryEdition(const SAMPLE_RECORD& sample, const std::vector<STATE_EDIT>& states,
                              const std::vector<EXPECTED_MESSAGE>& expected) {
        for (size_t e = 0; e < std::size(ALL_EDITIONS); ++e) {
            const EDITION_PROFILE& profile = *ALL_EDITIONS[e];
            SCOPED_TRACE(profile.name);
            UseEdition(profile);
            Load(sample, states);
            if (HasFatalFailure()) return;
            std::vector<STORED_MESSAGE> messages;
            for (const EXPECTED_MESSAGE& entry : expected)
                if ((entry.editions & (1u << e)) != 0) messages.push_back(entry.message);
            EXPECT_EQ(Check(), messages);
        }
    }
};

void RemoveList(SAMPLE_RECORD& sample, const std::string& list) {
    std::erase_if(sample.items, [&](const SAMPLE_ITEM& item) { return item.list == list; });
}

// A patient with a hospital stay, broken at one place for nearly every check. Two kinds cannot join them: the
// ED discharge rule runs only without a hospital stay (where the hospital discharge rule is silent), and the
// data set's IFVALUE3 rows need no stay or no incident date (which the arrival-after-incident rule needs).
// The next test covers both.
SAMPLE_RECORD BrokenStayRecord() {
    SAMPLE_RECORD sample = CleanRecord();
    sample.With("HomeState", "6")                         // code length
        .With("VteProphylaxisDate", "2012-07-23")         // DTEARLY: before the arrival
        .With("TbiCerebralMonitorDate", "2012-08-02")     // DTLATER: after the discharge
        .With("DateOfBirth", "1889-12-31")                // DTRANGE; 120 years; age against the dates
        .With("Height", "251")                            // IFVALUE1
        .With("TotalIcuDays", "10")                       // LOSDIFF: a stay of 8 days begun
        .With("EmsArrivalTime", "21:40:00")               // SDTERLTM: before the dispatch, same day
        .With("EmsPulseRate", "260")                      // INTRANGE
        .With("PrimaryECode", "005.1")                    // an activity code
        .With("LocationECode", "10")
        .With("EmsTotalGcs", "14")                        // the parts add up to 15
        .With("IncidentDate", "2012-06-23")               // 31 days before the arrival; TOTALLOS
        .With("IssLocal", "7")
        .With("TransportMode", "4")                       // private vehicle, yet EMS times
        .With("HomeZip", "1234")
        .With("EmsRespiratoryRate", "100")                // too fast for an adult
        .With("TbiHighestTotalGcs", "5");                 // below its motor part (6)
    sample.items.push_back({"AisCodes",
                            {{"AisCodes[].AisPredot", "450203"},  // of both codings
                             {"AisCodes[].AisSeverity", "7"},
                             {"AisCodes[].IssRegion", "4"}}});
    sample.items.push_back({"InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "S06"}}});
    // The procedure starts after the discharge time on the discharge day (SDTLTRTM); a second one has no date.
    RemoveList(sample, "HospitalProcedures");
    sample.items.push_back({"HospitalProcedures",
                            {{"HospitalProcedures[].HospitalProcedure", "87.03"},
                             {"HospitalProcedures[].HospitalProcedureStartDate", "2012-07-31"},
                             {"HospitalProcedures[].HospitalProcedureStartTime", "12:00:00"}}});
    sample.items.push_back({"HospitalProcedures",
                            {{"HospitalProcedures[].HospitalProcedure", "96.71"},
                             {"HospitalProcedures[].HospitalProcedureStartTime", "02:00:00"}}});
    RemoveList(sample, "ProtectiveDevices");
    sample.items.push_back({"ProtectiveDevices", {{"ProtectiveDevices[].ProtectiveDevice", "8"}}});
    sample.items.push_back({"ProtectiveDevices", {{"ProtectiveDevices[].ProtectiveDevice", "10"}}});
    RemoveList(sample, "TbiCerebralMonitors");
    return sample;
}

TEST_F(CheckOrderTest, ARecordBreakingEveryKindOfCheckListsItsMessagesInTheCheckOrderOfEachEdition) {
    const std::vector<STATE_EDIT> states = {
        {"Sex", "<NK>"},                           // IFVALUE1, the row before the height's
        {"GcsVerbal", ""},                         // a total with a part missing
        {"AisVersion", ""},                        // AIS codes without their version
        {"HospitalDischargeDisposition", "<NK>"},  // after a hospital stay
        {"DeathInEd", "<NK>"},                     // signs of life
        {"VteProphylaxisTime", ""},
        {"TbiCerebralMonitors[].TbiCerebralMonitor", "<NK>", "TbiCerebralMonitors"},
    };
    const std::vector<EXPECTED_MESSAGE> expected = {
        // CheckAisSeverity, CheckCodeLengths
        {EVERY_EDITION, {1, 7101, "AisCodes[].AisSeverity", INVALID_VALUE}},
        {EVERY_EDITION, {1, 201, "HomeState", INVALID_VALUE}},
        // the tables before the built-in rules, in row order
        {EVERY_EDITION,
         {2, 12007, "VteProphylaxisDate", "VTE Prophylaxis Date is earlier than ED/Hospital Arrival Date"}},
        {EVERY_EDITION,
         {2, 12108, "TbiCerebralMonitorDate", "Cerebral Monitor Date is later than Hospital Discharge Date"}},
        {EVERY_EDITION, {2, 12204, "DateOfBirth", "Date of Birth is outside the years 1890 to 2013"}},
        {EVERY_EDITION, {4, 12304, "Sex", "Gender is Not Known"}},
        {EVERY_EDITION, {4, 12308, "Height", "Height is greater than 250 cm"}},
        {EVERY_EDITION,
         {2, 12406, "HospitalProcedures[].HospitalProcedureStartDate",
          "Hospital Procedure Start Date is blank for a recorded procedure"}},
        {FROM_2010, {2, 12601, "TotalIcuDays", "Total ICU Length of Stay is longer than the hospital stay"}},
        // 2009.1.1 reads the rows without times: the arrival time is its end date and a field name its text
        {IN_2009, {2, 12601, "TotalIcuDays", "HospitalDischargeDate"}},
        {IN_2009, {2, 12602, "TotalVentilatorDays", "HospitalDischargeDate"}},
        {EVERY_EDITION,
         {2, 12702, "EmsArrivalTime", "EMS Unit Arrival Time at Scene is earlier than EMS Dispatch Time on the same day"}},
        {EVERY_EDITION,
         {2, 12804, "HospitalProcedures[].HospitalProcedureStartTime",
          "Hospital Procedure Start Time is later than Hospital Discharge Time on the same day"}},
        {EVERY_EDITION,
         {4, 12908, "EmsPulseRate", "Initial Field Pulse Rate is above 250: check the value"}},
        // RunBuiltInChecks
        {IN_2012_5, {1, 6901, "InjuryDiagnoses[].InjuryDiagnosis", "Invalid Value"}},
        {FROM_2010, {2, 612, "DateOfBirth", "Date of Birth + 120 years must be less than Ed/Hospital Arrival Date"}},
        {IN_2009, {3, 612, "DateOfBirth", "Date of Birth + 120 must be less than Ed/Hospital Arrival Date"}},
        {EVERY_EDITION, {3, 704, "Age", "Ed/Hospital Arrival Date minus Date of Birth must equal submitted Age"}},
        {IN_2009, {1, 1701, "PrimaryECode", "Invalid, out of range"}},
        {EVERY_EDITION, {1, 1801, "LocationECode", "Invalid, out of range"}},
        {FROM_2011,
         {3, 1705, "PrimaryECode",
          "E-code should not be an activity code. Primary E-Code must be within the range of E800-999.9"}},
        {EVERY_EDITION,
         {4, 4303, "EmsTotalGcs",
          "Initial Field GCS - Total does not equal the sum of Initial Field GCS - Eye, Initial Field GCS - Verbal, "
          "and Initial Field GCS - Motor"}},
        {IN_2009,
         {4, 5703, "TotalGcs",
          "Initial ED/Hospital GCS - Total does not equal the sum of Initial ED/Hospital GCS - Eye, Initial "
          "ED/Hospital GCS - Verbal, and Initial ED/Hospital GCS - Motor"}},
        {FROM_2011, {4, 5704, "TotalGcs", "Initial ED/Hospital GCS - Total is valued but components are blank"}},
        {EVERY_EDITION,
         {3, 4513, "HospitalArrivalDate", "Ed/Hospital Arrival Date minus Injury Incident Date must be less than 30 days"}},
        {EVERY_EDITION, {4, 6609, "HospitalProcedures[].HospitalProcedureStartDate", BLANK_REQUIRED}},
        {EVERY_EDITION,
         {4, 7302, "AisVersion",
          "Blank, required to complete when AIS PreDot Code, AIS Severity, or ISS Body Region are provided"}},
        {EVERY_EDITION, {3, 7402, "IssLocal", "Must be the sum of three squares"}},
        {EVERY_EDITION,
         {4, 3403, "TransportMode",
          "If EMS response times are provided, Transport Mode cannot be 4 (Private/Public Vehicle/Walk-in)"}},
        {EVERY_EDITION,
         {4, 2703, "AirbagDeployments[].AirbagDeployment",
          "Blank, required to complete when Protective Device is 8 (Airbag Present)"}},
        {EVERY_EDITION, {1, 1, "HomeZip", INVALID_VALUE}},
        {FROM_2011,
         {2, 7909, "HospitalDischargeDisposition",
          "If Hospital Arrival Date and Hospital Discharge Date are valued, the Hospital Discharge Disposition "
          "cannot be Not Known/Not Recorded"}},
        {FROM_2012_1,
         {1, 3801, "EmsRespiratoryRate",
          "Invalid value.  RR cannot be > 99 for age in years >= 6 OR RR cannot be > 120 for age in years < 6.  If "
          "age and age units are not valued, RR cannot be > 120."}},
        {IN_2012_5, {3, 6206, "SignsOfLife", "Not Known/Not Recorded, required Inclusion Criterion"}},
        {IN_2012_5,
         {2, 10003, "TbiHighestTotalGcs",
          "Highest GCS Total cannot be less than GCS Motor Component of Highest GCS Total"}},
        {IN_2012_5,
         {2, 10303, "TbiCerebralMonitor",
          "If Highest GCS Total <= 8 within the first 24 hours OR Highest GCS Motor score <= 3 within  the first 24 "
          "hrs of ED/hospital arrival, AND at least one injury is in AIS head region,  then Cerebral Monitor cannot "
          "be NK/NR"}},
        {IN_2012_5,
         {2, 10804, "VteProphylaxisTime", "If VTE Prophylaxis is valued, then VTE Prophylaxis Time cannot be blank"}},
        // TOTALLOS, then the predot check
        {EVERY_EDITION,
         {3, 12952, "IncidentDate", "ED/Hospital Arrival Date is more than 30 days after Injury Incident Date"}},
        {FROM_2011,
         {4, 7006, "AisCodes[].AisPredot", "Both AIS 2005 and AIS 1998 versions have been detected in the same record"}},
    };
    ExpectInEveryEdition(BrokenStayRecord(), states, expected);
}

// A patient who died in the ED, with no incident date: an IFVALUE3 row reports, and the ED discharge rule runs
// after the ZIP rule, with the death-in-ED rule of 2009.1.1 between them.
TEST_F(CheckOrderTest, WithoutAHospitalStayTheEdDischargeRuleFollowsTheZipAndDeathInEdRules) {
    SAMPLE_RECORD sample = CleanRecord();
    for (const char* path : {"HospitalDischargeDate", "HospitalDischargeTime", "HospitalDischargeDisposition",
                             "TotalIcuDays", "TotalVentilatorDays", "VteProphylaxisType", "VteProphylaxisDate",
                             "VteProphylaxisTime", "EdDischargeTime"})
        sample.Without(path);
    sample.With("EdDischargeDisposition", "5").With("EdDischargeDate", "2012-07-28").With("HomeZip", "1234");
    const std::vector<STATE_EDIT> states = {
        {"DeathInEd", "<NA>"},
        {"IncidentDate", "<NK>"},
        {"IncidentTime", "<NA>"},
    };
    const std::vector<EXPECTED_MESSAGE> expected = {
        {EVERY_EDITION,
         {3, 12407, "EdDischargeTime", "ED Discharge Time is blank while ED Discharge Date is not Not Applicable"}},
        {EVERY_EDITION,
         {3, 12503, "IncidentTime", "Injury Incident Time cannot be Not Applicable: report it as Not Known"}},
        {EVERY_EDITION, {1, 1, "HomeZip", INVALID_VALUE}},
        {IN_2009, {3, 6202, "DeathInEd", BLANK_REQUIRED}},
        {EVERY_EDITION, {4, 6403, "EdDischargeTime", BLANK_REQUIRED}},
        {EVERY_EDITION, {4, 12953, "HospitalArrivalDate", "ED stay is longer than 3 days"}},
    };
    ExpectInEveryEdition(sample, states, expected);
}

}  // namespace
