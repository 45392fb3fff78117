// Writes the sample submission file of the data set: realistic records of the current edition, most of them
// clean, some breaking a rule of every kind (each rule table, the built-in rules, the AIS predot checks, a
// list limit), a few that the loader refuses, and the records that the file-level checks report. The file
// is the same on every build (no clock, no random numbers), so that its result file can be checked row by
// row. Usage: vude_sample [--count N] [--schema VUDE.PAX] OUTPUT. Records past the first 200 repeat the
// pattern with new patient numbers, which makes large files for the benchmarks. With a schema file, the
// records hold only the fields its record has: an earlier edition's record lacks some fields of the current
// one, and its sample leaves them out (a variation about such a field becomes a clean record, and its
// comment says so).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/sample_record.h"

namespace {

// The sample's length; a larger count repeats its pattern.
constexpr int PATTERN_LENGTH = 200;
// Variation j stands at record FIRST_VARIATION + VARIATION_STEP * j; the records between are clean.
constexpr int FIRST_VARIATION = 3;
constexpr int VARIATION_STEP = 3;

// ---------------------------------------------------------------- dates

// Every date of the record moved by the same number of days: intervals, ages and orders stay as they were.
// The clean record's dates lie from July to August; moves of up to four months keep every date (the date of
// birth in 1970 included) clear of a 29 February, so the age in full years stays too.
void ShiftDates(SAMPLE_RECORD& record, int days) {
    for (SAMPLE_VALUE& value : record.values) value.text = ShiftedDate(value.text, days);
    for (SAMPLE_ITEM& item : record.items)
        for (SAMPLE_VALUE& member : item.members) member.text = ShiftedDate(member.text, days);
}

// ---------------------------------------------------------------- records

// Replaces every item of the list with these, each given as its members' values.
void SetItems(SAMPLE_RECORD& record, const std::string& list, const std::vector<std::vector<SAMPLE_VALUE>>& items) {
    std::vector<SAMPLE_ITEM> kept;
    for (const SAMPLE_ITEM& item : record.items)
        if (item.list != list) kept.push_back(item);
    for (const std::vector<SAMPLE_VALUE>& members : items) kept.push_back({list, members});
    record.items = kept;
}

void AddItem(SAMPLE_RECORD& record, const std::string& list, const std::vector<SAMPLE_VALUE>& members) {
    record.items.push_back({list, members});
}

// The clean record for patient number n with its dates moved by shift days; the patient's sex and two vital
// signs vary with the number, within the ranges that no rule reports.
SAMPLE_RECORD Patient(int n, int shift) {
    SAMPLE_RECORD record = CleanRecord();
    char id[32];
    snprintf(id, sizeof id, "P%06d", n);
    record.With("PatientId", id);
    record.With("Sex", n % 2 != 0 ? "1" : "2");
    record.With("PulseRate", std::to_string(70 + n % 25));
    record.With("SystolicBloodPressure", std::to_string(110 + n % 30));
    ShiftDates(record, shift);
    return record;
}

// A clean record of the sample: admitted on one of seventeen days from late July to November 2012.
SAMPLE_RECORD CleanPatient(int n) {
    return Patient(n, (n % 17) * 7);
}

// ---------------------------------------------------------------- variations

// The element of the variation that the loader must not know: never left out for an edition's record.
const char* const UNKNOWN_ELEMENT = "Nickname";

const std::vector<SAMPLE_VALUE> AIS_1998_HEAD = {
    {"AisCodes[].AisPredot", "160600"}, {"AisCodes[].AisSeverity", "2"}, {"AisCodes[].IssRegion", "1"}};
const std::vector<SAMPLE_VALUE> AIS_1998_THORAX = {
    {"AisCodes[].AisPredot", "441004"}, {"AisCodes[].AisSeverity", "3"}, {"AisCodes[].IssRegion", "4"}};
const std::vector<SAMPLE_VALUE> AIS_1998_FEMUR = {
    {"AisCodes[].AisPredot", "853422"}, {"AisCodes[].AisSeverity", "3"}, {"AisCodes[].IssRegion", "5"}};
const std::vector<SAMPLE_VALUE> AIS_2005_HEAD = {
    {"AisCodes[].AisPredot", "161002"}, {"AisCodes[].AisSeverity", "2"}, {"AisCodes[].IssRegion", "1"}};
const std::vector<SAMPLE_VALUE> AIS_2005_RIB = {
    {"AisCodes[].AisPredot", "450201"}, {"AisCodes[].AisSeverity", "2"}, {"AisCodes[].IssRegion", "4"}};
const std::vector<SAMPLE_VALUE> CLEAN_PROCEDURE = {{"HospitalProcedures[].HospitalProcedure", "87.03"},
                                                   {"HospitalProcedures[].HospitalProcedureStartDate", "2012-07-24"},
                                                   {"HospitalProcedures[].HospitalProcedureStartTime", "00:45:00"}};

// One record of the sample that is not clean: what it shows, and the change made to the clean record of
// its patient number (dates not moved, so that what a rule compares is what the change says).
struct VARIATION {
    const char* what;
    void (*apply)(SAMPLE_RECORD& record, int number);
};

// In the order of the file. Each comment names the findings the change is meant to give.
const VARIATION VARIATIONS[] = {
    // the rule tables, one row of each kind
    {"ED discharge date before the arrival", [](SAMPLE_RECORD& r, int) { r.With("EdDischargeDate", "2012-07-23"); }},
    {"VTE prophylaxis after the discharge", [](SAMPLE_RECORD& r, int) { r.With("VteProphylaxisDate", "2012-08-02"); }},
    {"born in 1889, aged 122",
     [](SAMPLE_RECORD& r, int) { r.With("DateOfBirth", "1889-12-31").With("Age", "122"); }},
    {"sex not known", [](SAMPLE_RECORD& r, int) { r.With("Sex", "<NK>"); }},
    {"height of 260 cm", [](SAMPLE_RECORD& r, int) { r.With("Height", "260"); }},
    {"place of occurrence as the primary E-code", [](SAMPLE_RECORD& r, int) { r.With("PrimaryECode", "849.0"); }},
    {"arrival time missing", [](SAMPLE_RECORD& r, int) { r.Without("HospitalArrivalTime"); }},
    {"incident time not applicable and its date not known",
     [](SAMPLE_RECORD& r, int) { r.With("IncidentTime", "<NA>").With("IncidentDate", "<NK>"); }},
    {"ten ICU days in a stay of eight", [](SAMPLE_RECORD& r, int) { r.With("TotalIcuDays", "10"); }},
    {"EMS left the scene before arriving", [](SAMPLE_RECORD& r, int) { r.With("EmsLeftTime", "21:50:00"); }},
    {"incident after the EMS dispatch", [](SAMPLE_RECORD& r, int) { r.With("IncidentTime", "21:50:00"); }},
    {"ED GCS eye score 0", [](SAMPLE_RECORD& r, int) { r.With("GcsEye", "0").With("TotalGcs", "11"); }},
    {"ED pulse rate 260", [](SAMPLE_RECORD& r, int) { r.With("PulseRate", "260"); }},
    {"four days in the ED", [](SAMPLE_RECORD& r, int) { r.With("EdDischargeDate", "2012-07-28"); }},
    {"admitted without a hospital discharge date",
     [](SAMPLE_RECORD& r, int) { r.With("EdDischargeDisposition", "1").Without("HospitalDischargeDate"); }},
    // the built-in rules
    {"AIS severity 7",
     [](SAMPLE_RECORD& r, int) {
         SetItems(r, "AisCodes", {AIS_2005_HEAD, {{"AisCodes[].AisPredot", "450201"},
                                                  {"AisCodes[].AisSeverity", "7"},
                                                  {"AisCodes[].IssRegion", "4"}}});
     }},
    {"home state of one digit", [](SAMPLE_RECORD& r, int) { r.With("HomeState", "6"); }},
    {"AIS version missing", [](SAMPLE_RECORD& r, int) { r.Without("AisVersion"); }},
    {"local ISS of 7", [](SAMPLE_RECORD& r, int) { r.With("IssLocal", "7"); }},
    {"walk-in with EMS times", [](SAMPLE_RECORD& r, int) { r.With("TransportMode", "4"); }},
    {"child restraint without its kind",
     [](SAMPLE_RECORD& r, int) { SetItems(r, "ProtectiveDevices", {{{"ProtectiveDevices[].ProtectiveDevice", "6"}}}); }},
    {"airbag deployed without an airbag",
     [](SAMPLE_RECORD& r, int) { AddItem(r, "AirbagDeployments", {{"AirbagDeployments[].AirbagDeployment", "1"}}); }},
    {"home ZIP of four digits", [](SAMPLE_RECORD& r, int) { r.With("HomeZip", "1234"); }},
    {"injury ZIP with a blank", [](SAMPLE_RECORD& r, int) { r.With("InjuryZip", "12345 6789"); }},
    {"signs of life missing", [](SAMPLE_RECORD& r, int) { r.Without("DeathInEd"); }},
    {"no VTE prophylaxis, with its date and time", [](SAMPLE_RECORD& r, int) { r.With("VteProphylaxisType", "5"); }},
    {"diagnosis in ICD-10 form",
     [](SAMPLE_RECORD& r, int) { AddItem(r, "InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "S06.0"}}); }},
    {"no qualifying diagnosis",
     [](SAMPLE_RECORD& r, int) { SetItems(r, "InjuryDiagnoses", {{{"InjuryDiagnoses[].InjuryDiagnosis", "920"}}}); }},
    {"date of birth missing", [](SAMPLE_RECORD& r, int) { r.Without("DateOfBirth"); }},
    {"age one year off", [](SAMPLE_RECORD& r, int) { r.With("Age", "42"); }},
    {"a child of ten with an E-code for adults",
     [](SAMPLE_RECORD& r, int) {
         r.With("DateOfBirth", "2002-03-01").With("Age", "10").With("PrimaryECode", "810.0");
         r.With("Height", "140").With("Weight", "35.0");
     }},
    {"primary E-code out of range", [](SAMPLE_RECORD& r, int) { r.With("PrimaryECode", "799.9"); }},
    {"activity code as the primary E-code", [](SAMPLE_RECORD& r, int) { r.With("PrimaryECode", "030"); }},
    {"place of occurrence 10", [](SAMPLE_RECORD& r, int) { r.With("LocationECode", "10"); }},
    {"field GCS total one short", [](SAMPLE_RECORD& r, int) { r.With("EmsTotalGcs", "14"); }},
    {"ED GCS motor score missing", [](SAMPLE_RECORD& r, int) { r.Without("GcsMotor"); }},
    {"arrival 53 days after the incident", [](SAMPLE_RECORD& r, int) { r.With("IncidentDate", "2012-06-01"); }},
    {"procedure code malformed",
     [](SAMPLE_RECORD& r, int) {
         SetItems(r, "HospitalProcedures", {{{"HospitalProcedures[].HospitalProcedure", "1.23"},
                                             {"HospitalProcedures[].HospitalProcedureStartDate", "2012-07-24"},
                                             {"HospitalProcedures[].HospitalProcedureStartTime", "00:45:00"}}});
     }},
    {"the same procedure twice", [](SAMPLE_RECORD& r, int) { AddItem(r, "HospitalProcedures", CLEAN_PROCEDURE); }},
    {"procedure with only its date",
     [](SAMPLE_RECORD& r, int) {
         AddItem(r, "HospitalProcedures", {{"HospitalProcedures[].HospitalProcedureStartDate", "2012-07-25"}});
     }},
    {"field respiratory rate 100", [](SAMPLE_RECORD& r, int) { r.With("EmsRespiratoryRate", "100"); }},
    {"severe head injury, cerebral monitor not known",
     [](SAMPLE_RECORD& r, int) {
         r.With("TbiHighestTotalGcs", "7").With("TbiGcsMotor", "3");
         SetItems(r, "TbiCerebralMonitors", {{{"TbiCerebralMonitors[].TbiCerebralMonitor", "<NK>"}}});
     }},
    {"highest GCS below its motor part", [](SAMPLE_RECORD& r, int) { r.With("TbiHighestTotalGcs", "5"); }},
    {"hospital discharge disposition not known",
     [](SAMPLE_RECORD& r, int) { r.With("HospitalDischargeDisposition", "<NK>"); }},
    {"airbag present, deployment missing",
     [](SAMPLE_RECORD& r, int) { SetItems(r, "ProtectiveDevices", {{{"ProtectiveDevices[].ProtectiveDevice", "8"}}}); }},
    // the AIS predot checks
    {"AIS 1998 codes with AIS version 05",
     [](SAMPLE_RECORD& r, int) { SetItems(r, "AisCodes", {AIS_1998_HEAD, AIS_1998_THORAX}); }},
    {"AIS 2005 codes with AIS version 2", [](SAMPLE_RECORD& r, int) { r.With("AisVersion", "2"); }},
    {"AIS 1998 and 2005 codes in one record",
     [](SAMPLE_RECORD& r, int) { SetItems(r, "AisCodes", {AIS_2005_HEAD, AIS_1998_FEMUR}); }},
    {"predot code of five digits",
     [](SAMPLE_RECORD& r, int) {
         SetItems(r, "AisCodes", {{{"AisCodes[].AisPredot", "16100"},
                                   {"AisCodes[].AisSeverity", "2"},
                                   {"AisCodes[].IssRegion", "1"}},
                                  AIS_2005_RIB});
     }},
    // a list limit
    {"three races",
     [](SAMPLE_RECORD& r, int) {
         SetItems(r, "Races", {{{"Races[].Race", "5"}}, {{"Races[].Race", "3"}}, {{"Races[].Race", "2"}}});
     }},
    // values the loader refuses
    {"sex code 7", [](SAMPLE_RECORD& r, int) { r.With("Sex", "7"); }},
    {"an element the record does not have", [](SAMPLE_RECORD& r, int) { r.With(UNKNOWN_ELEMENT, "Bud"); }},
    {"arrival time 25:10", [](SAMPLE_RECORD& r, int) { r.With("HospitalArrivalTime", "25:10"); }},
    // the file-level checks
    {"a second facility", [](SAMPLE_RECORD& r, int) { r.With("FacilityId", "FAC0002"); }},
    {"arrival in 2013", [](SAMPLE_RECORD& r, int number) { r = Patient(number, 365); }},
    {"the previous record sent again", [](SAMPLE_RECORD& r, int number) { r = CleanPatient(number - 1); }},
};
constexpr int VARIATION_COUNT = static_cast<int>(sizeof VARIATIONS / sizeof VARIATIONS[0]);
static_assert(FIRST_VARIATION + VARIATION_STEP * (VARIATION_COUNT - 1) <= PATTERN_LENGTH,
              "every variation stands in the sample");
static_assert(VARIATION_STEP > 1, "the record before a variation is clean, so it can be sent again");

// The variation at this place of the pattern (1 to PATTERN_LENGTH), or null for a clean record.
const VARIATION* VariationAt(int place) {
    if (place < FIRST_VARIATION || (place - FIRST_VARIATION) % VARIATION_STEP != 0) return nullptr;
    const int index = (place - FIRST_VARIATION) / VARIATION_STEP;
    return index < VARIATION_COUNT ? &VARIATIONS[index] : nullptr;
}

int Usage(const char* program) {
    fprintf(stderr, "usage: %s [--count N] [--schema VUDE.PAX] OUTPUT\n", program);
    return 2;
}

// The paths of the values and lists that differ between two records.
std::set<std::string> ChangedPaths(const SAMPLE_RECORD& before, const SAMPLE_RECORD& after) {
    std::map<std::string, std::string> values[2];
    std::map<std::string, std::vector<std::string>> items[2];
    const SAMPLE_RECORD* records[2] = {&before, &after};
    for (int i = 0; i < 2; ++i) {
        for (const SAMPLE_VALUE& value : records[i]->values) values[i][value.path] = value.text;
        for (const SAMPLE_ITEM& item : records[i]->items)
            for (const SAMPLE_VALUE& member : item.members) items[i][item.list].push_back(member.path + "=" + member.text);
    }
    std::set<std::string> changed;
    for (int i = 0; i < 2; ++i) {
        for (const auto& [path, text] : values[i]) {
            const auto other = values[1 - i].find(path);
            if (other == values[1 - i].end() || other->second != text) changed.insert(path);
        }
        for (const auto& [list, members] : items[i]) {
            const auto other = items[1 - i].find(list);
            if (other == items[1 - i].end() || other->second != members) changed.insert(list);
        }
    }
    return changed;
}

// The record without the fields the edition's record lacks (all of them kept without a schema); the
// left-out paths in *dropped.
SAMPLE_RECORD ForEdition(const SAMPLE_RECORD& record, const std::set<std::string>* paths,
                         std::vector<std::string>* dropped) {
    if (paths == nullptr) return record;
    std::set<std::string> kept = *paths;
    kept.insert(UNKNOWN_ELEMENT);
    return OnlyPathsIn(record, kept, dropped);
}

}  // namespace

int main(int argc, char** argv) {
    long count = PATTERN_LENGTH;
    const char* output = nullptr;
    const char* schema = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--count") == 0 && i + 1 < argc) {
            char* end = nullptr;
            count = strtol(argv[++i], &end, 10);
            if (*end != '\0' || count < 1 || count > 999999) return Usage(argv[0]);
        } else if (strcmp(argv[i], "--schema") == 0 && i + 1 < argc) {
            schema = argv[++i];
        } else if (argv[i][0] != '-' && output == nullptr) {
            output = argv[i];
        } else {
            return Usage(argv[0]);
        }
    }
    if (output == nullptr) return Usage(argv[0]);
    std::set<std::string> paths;
    if (schema != nullptr && !ReadRecordPaths(schema, &paths)) {
        fprintf(stderr, "%s: %s holds no record definition\n", argv[0], schema);
        return 1;
    }
    FILE* file = fopen(output, "wb");
    if (file == nullptr) {
        fprintf(stderr, "%s: cannot create %s\n", argv[0], output);
        return 1;
    }
    fputs("<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<VudeRecords VUDEVersion=\"2.1\">\n", file);
    for (int number = 1; number <= count; ++number) {
        const VARIATION* variation = VariationAt((number - 1) % PATTERN_LENGTH + 1);
        SAMPLE_RECORD record = variation != nullptr ? Patient(number, 0) : CleanPatient(number);
        const std::set<std::string>* fields = schema != nullptr ? &paths : nullptr;
        if (variation != nullptr) {
            const SAMPLE_RECORD before = record;
            variation->apply(record, number);
            const std::set<std::string> changed = ChangedPaths(before, record);
            std::vector<std::string> dropped;
            record = ForEdition(record, fields, &dropped);
            // A variation only about fields the edition's record lacks leaves a clean record; the comment says so.
            std::string lacking;
            size_t changedAndLacking = 0;
            for (const std::string& path : dropped) {
                if (changed.count(path) == 0) continue;
                lacking += (lacking.empty() ? "" : ", ") + path;
                ++changedAndLacking;
            }
            if (changedAndLacking < changed.size()) fprintf(file, "  <!-- record %d: %s -->\n", number, variation->what);
            else fprintf(file, "  <!-- record %d: %s (not in this edition: its record has no %s) -->\n", number,
                         variation->what, lacking.c_str());
        } else {
            record = ForEdition(record, fields, nullptr);
        }
        fprintf(file, "  %s\n", RecordXml(record).c_str());
    }
    fputs("</VudeRecords>\n", file);
    if (fclose(file) != 0) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], output);
        return 1;
    }
    return 0;
}
