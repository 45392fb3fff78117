// Each edition's real library, loaded as a host loads it, validates one file that touches every difference
// between the editions: list limits, rules that exist only in some editions, levels and texts that changed,
// the diagnosis pattern, activity codes, the AIS predot checks, the file-level checks, the HH:MM time form,
// the "<Not Known>" keyword of the rule tables and the 2009.1.1 layout of the length-of-stay table. Every
// edition's result file is compared with the rows that edition must write.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/sample_record.h"
#include "support/submission_file.h"
#include "support/temp_dir.h"

namespace {

using INITIALIZE = int16_t (*)(const char*, const char*);
using VALIDATE_FILE = int32_t (*)(const char*, const char*, int32_t, int16_t*, int16_t);
using VALIDATE_FILE_WITH_MODES = int32_t (*)(const char*, const char*, int32_t, int16_t*, int16_t, int16_t);

using ROWS = std::vector<std::string>;

SAMPLE_RECORD WithItems(SAMPLE_RECORD sample, const std::string& list, const std::string& member,
                        const std::string& value, int count) {
    std::erase_if(sample.items, [&](const SAMPLE_ITEM& item) { return item.list == list; });
    for (int i = 0; i < count; ++i) sample.items.push_back({list, {{list + "[]." + member, value}}});
    return sample;
}

// Three records. The first breaks what changed between editions; the second has another facility, another
// AIS version (the file-level checks) and a discharge date not known; the third a death in the ED with
// "Death in ED" not applicable (2009.1.1) and a respiratory rate without an age (from 2012.1.1 on).
std::string DifferencesFile() {
    SAMPLE_RECORD first = CleanRecord();
    first.With("IncidentTime", "21:40")           // HH:MM: not a time form in 2009.1.1
        .With("DateOfBirth", "")                  // 603: level and text of 2009.1.1
        .With("PrimaryECode", "005.1")            // an activity code
        .With("AisVersion", "3")                  // 2005 codes with version 3: 7004 in 2012.1.5 only
        .With("HospitalDischargeDisposition", "<NK>")  // 7909 from 2011.1.3 on
        .With("DeathInEd", "")                    // signs of life: 2012.1.5
        .With("VteProphylaxisType", "5")          // VTE prophylaxis: 2012.1.5
        .With("TbiHighestTotalGcs", "5")          // head injury: 2012.1.5
        .With("GcsMotor", "")                     // 5703 of 2009.1.1, 5704 from 2011.1.3 on
        .With("TotalGcs", "10");
    first.items.push_back({"InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "S06"}}});  // older pattern
    first = WithItems(first, "ComorbidConditions", "ComorbidCondition", "1", 24);  // limit 23 before 2012.1.1
    first = WithItems(first, "TbiGcsQualifiers", "TbiGcsQualifier", "1", 4);      // limit 3 in 2012.1.5
    SAMPLE_RECORD second = CleanRecord();
    second.With("FacilityId", "FAC0002")
        .With("PatientId", "P000124")
        .With("HospitalDischargeDisposition", "")
        .With("HospitalDischargeDate", "<NK>");
    SAMPLE_RECORD third = CleanRecord();
    third.With("PatientId", "P000125")
        .With("DeathInEd", "<NA>")
        .With("EdDischargeDisposition", "5")
        .With("Age", "")
        .With("AgeUnits", "")
        .With("EmsRespiratoryRate", "130");
    return SubmissionXml({RecordElement(first), RecordElement(second), RecordElement(third)});
}

const std::string FIRST = "FAC0001,P000123,1,";
const std::string SECOND = "FAC0002,P000124,2,";
const std::string THIRD = "FAC0001,P000125,3,";
const std::string FILE_LEVEL = "9999999999,9999999999,99999,";

const std::string DOB_BLANK = FIRST + "DateOfBirth,2,603,\"Blank, required field\"";
const std::string ACTIVITY_CODE = FIRST +
                                  "PrimaryECode,3,1705,E-code should not be an activity code. Primary E-Code must be "
                                  "within the range of E800-999.9";
const std::string GCS_WITHOUT_COMPONENTS =
    FIRST + "TotalGcs,4,5704,Initial ED/Hospital GCS - Total is valued but components are blank";
const std::string DISPOSITION_NOT_KNOWN =
    FIRST +
    "HospitalDischargeDisposition,2,7909,\"If Hospital Arrival Date and Hospital Discharge Date are valued, the "
    "Hospital Discharge Disposition cannot be Not Known/Not Recorded\"";
const std::string TOO_MANY_COMORBID = FIRST + "ComorbidConditions,2,0,Too many items";
const std::string EMS_RATE_INVALID =
    THIRD +
    "EmsRespiratoryRate,1,3801,\"Invalid value.  RR cannot be > 99 for age in years >= 6 OR RR cannot be > 120 for "
    "age in years < 6.  If age and age units are not valued, RR cannot be > 120.\"";
const std::string EMS_RATE_RANGE =
    THIRD +
    "EmsRespiratoryRate,3,3803,\"Invalid, out of range.  RR cannot be > 99 and <=120 for age in years < 6.  If age "
    "and age units are not valued, RR cannot be > 99.\"";
const std::string ONE_FACILITY = FILE_LEVEL +
                                 "FacilityId,1,9901,\"The Facility ID must be consistent throughout the file -- that "
                                 "is, only one Facility ID per file\"";
// 2009.1.1 reads the length-of-stay rows without their time columns: the current data set's rows then compare
// the stay with the wrong columns and report, with the column that now stands for the text. (Here every
// edition reads the current data set on purpose; the example host refuses that pairing, and the edition's
// own data set has the table in its layout.)
const std::string STAY_ROWS_2009[] = {"TotalIcuDays,2,12601,HospitalDischargeDate",
                                      "TotalVentilatorDays,2,12602,HospitalDischargeDate"};

const std::map<std::string, ROWS> EXPECTED = {
    {"2009.1.1",
     {FIRST + "IncidentTime,1,20160,Invalid Value", FIRST + STAY_ROWS_2009[0], FIRST + STAY_ROWS_2009[1],
      FIRST + "DateOfBirth,3,603,\"Blank, required to complete variables: Age and Age Units if less than 24 hours\"",
      FIRST + "PrimaryECode,1,1701,\"Invalid, out of range\"",
      FIRST +
          "TotalGcs,4,5703,\"Initial ED/Hospital GCS - Total does not equal the sum of Initial ED/Hospital GCS - Eye, "
          "Initial ED/Hospital GCS - Verbal, and Initial ED/Hospital GCS - Motor\"",
      TOO_MANY_COMORBID, SECOND + STAY_ROWS_2009[0], SECOND + STAY_ROWS_2009[1], THIRD + STAY_ROWS_2009[0],
      THIRD + STAY_ROWS_2009[1], THIRD + "DeathInEd,3,6202,\"Blank, required field\""}},
    {"2010.1.5", {DOB_BLANK, TOO_MANY_COMORBID, ONE_FACILITY}},
    {"2011.1.3",
     {DOB_BLANK, ACTIVITY_CODE, GCS_WITHOUT_COMPONENTS, DISPOSITION_NOT_KNOWN, TOO_MANY_COMORBID, ONE_FACILITY}},
    {"2012.1.1",
     {DOB_BLANK, ACTIVITY_CODE, GCS_WITHOUT_COMPONENTS, DISPOSITION_NOT_KNOWN, EMS_RATE_INVALID, EMS_RATE_RANGE,
      ONE_FACILITY}},
    {"2012.1.5",
     {FIRST + "InjuryDiagnoses[].InjuryDiagnosis,1,6901,Invalid Value", DOB_BLANK, ACTIVITY_CODE,
      GCS_WITHOUT_COMPONENTS, DISPOSITION_NOT_KNOWN, FIRST + "SignsOfLife,2,6202,\"Blank, required field\"",
      FIRST + "TbiHighestTotalGcs,2,10003,Highest GCS Total cannot be less than GCS Motor Component of Highest GCS "
              "Total",
      FIRST + "VteProphylaxisDate,2,10708,\"If VTE Prophylaxis is None (5), then VTE Prophylaxis Date should be NA\"",
      FIRST + "VteProphylaxisTime,2,10808,\"If VTE Prophylaxis is None (5), then VTE Prophylaxis Time should be NA\"",
      FIRST + "AisCodes[].AisPredot,3,7004,AIS PreDot codes are version AIS 2005 but do not match the AIS Version used",
      FIRST + "TbiGcsQualifiers,2,0,Too many items",
      SECOND + "HospitalDischargeDisposition,2,12405,Hospital Discharge Disposition is required when Hospital "
               "Discharge Date is Not Known",
      EMS_RATE_INVALID, EMS_RATE_RANGE, ONE_FACILITY,
      FILE_LEVEL + "AisVersion,4,9904,More than one AIS Version has been used in the submission file"}},
};

std::vector<std::string> EditionLibraries() {
    std::vector<std::string> libraries;
    std::stringstream list(RAVOK_EDITION_LIBRARIES);
    for (std::string path; std::getline(list, path, ',');) libraries.push_back(path);
    return libraries;
}

template <typename FUNCTION>
FUNCTION Find(void* library, const char* name) {
    auto function = reinterpret_cast<FUNCTION>(dlsym(library, name));
    EXPECT_NE(function, nullptr) << name;
    return function;
}

class FileRunEditionsTest : public TempDirTest {};

TEST_F(FileRunEditionsTest, EachEditionWritesItsOwnRows) {
    WriteFileBytes(File("differences.xml"), DifferencesFile());
    const std::string xml = File("differences.xml");
    const std::string csv = File("result.csv");
    const auto libraries = EditionLibraries();
    ASSERT_EQ(libraries.size(), EXPECTED.size());
    for (const auto& [edition, rows] : EXPECTED) {
        SCOPED_TRACE(edition);
        const auto path = std::find_if(libraries.begin(), libraries.end(), [&](const std::string& library) {
            return library.find("libravok-" + edition + ".so") != std::string::npos;
        });
        ASSERT_NE(path, libraries.end());
        void* library = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        auto initialize = Find<INITIALIZE>(library, "InitializeRavok");
        auto validate = Find<VALIDATE_FILE>(library, "ValidateVudeFile");
        auto validateWithModes = Find<VALIDATE_FILE_WITH_MODES>(library, "ValidateVudeFileWithModeOptions");
        ASSERT_TRUE(initialize != nullptr && validate != nullptr && validateWithModes != nullptr);
        ASSERT_EQ(initialize(RAVOK_DATA_DIR, Dir().c_str()), 0);

        std::remove(csv.c_str());
        int16_t completed = 0;
        int32_t result;
        if (edition == "2009.1.1") {
            // No file-level checks: the mode call does nothing, the plain call writes the record rows.
            EXPECT_EQ(validateWithModes(xml.c_str(), csv.c_str(), 0, &completed, 5, 3), -1);
            EXPECT_FALSE(FileExists(csv));
            EXPECT_EQ(completed, 0);
            result = validate(xml.c_str(), csv.c_str(), 0, &completed, 5);
        } else {
            result = validateWithModes(xml.c_str(), csv.c_str(), 0, &completed, 5, 3);
        }
        EXPECT_EQ(result, 3);
        EXPECT_EQ(completed, 1);
        EXPECT_EQ(ResultRows(csv), rows);
        EXPECT_EQ(dlclose(library), 0);
    }
}

}  // namespace
