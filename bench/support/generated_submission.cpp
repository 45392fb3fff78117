// Generated submissions for the benchmarks.
#include "support/generated_submission.h"

#include <cinttypes>
#include <vector>

#include "support/submission_file.h"

namespace {

// The same number always draws the same values: a 64-bit mix of the record number and a draw count.
class DRAW {
public:
    // Seeded with the mixed number, so that neighbouring records draw unrelated values.
    explicit DRAW(int64_t number) : state(static_cast<uint64_t>(number)) { state = Next(); }
    // A value from 0 to n - 1.
    int Below(int n) { return static_cast<int>(Next() % static_cast<uint64_t>(n)); }
    int Between(int low, int high) { return low + Below(high - low + 1); }
    bool OneIn(int n) { return Below(n) == 0; }

private:
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint64_t state;
};

// ---------------------------------------------------------------- dates

// Every date moved by the same days keeps the record's intervals and order. The clean record's dates lie
// from late July to August, so a move of up to ten weeks either way never meets a 29 February and keeps
// the age in full years; the date of birth also moves by whole years, and the age with it.
void ShiftDates(SAMPLE_RECORD& record, int days, int birthYears) {
    for (SAMPLE_VALUE& value : record.values)
        value.text = ShiftedDate(value.text, days, value.path == "DateOfBirth" ? birthYears : 0);
    for (SAMPLE_ITEM& item : record.items)
        for (SAMPLE_VALUE& member : item.members) member.text = ShiftedDate(member.text, days);
}

// ---------------------------------------------------------------- lists

void SetItems(SAMPLE_RECORD& record, const std::string& list, const std::vector<std::vector<SAMPLE_VALUE>>& items) {
    std::erase_if(record.items, [&](const SAMPLE_ITEM& item) { return item.list == list; });
    for (const std::vector<SAMPLE_VALUE>& members : items) record.items.push_back({list, members});
}

// Qualifying injury diagnoses.
const char* const DIAGNOSES[] = {"850.1", "807.01", "823.20", "805.4", "864.01", "873.42",
                                 "802.0", "812.21", "852.21", "861.01", "881.00", "824.4"};

// AIS 2005 predots (none of them also a 1998 code) with a severity and body region that go together.
struct AIS_CODE {
    const char* predot;
    int severity;
    int region;
};
const AIS_CODE AIS_CODES[] = {{"161002", 2, 1}, {"140655", 4, 1}, {"150206", 3, 1}, {"251200", 2, 2},
                              {"441010", 3, 4}, {"442205", 3, 4}, {"450201", 2, 4}, {"541824", 2, 5},
                              {"640264", 2, 5}, {"752602", 2, 6}, {"854002", 3, 6}};

// Procedure codes; each procedure of a record starts half an hour after the one before.
const char* const PROCEDURES[] = {"87.03", "88.01", "79.35", "38.93", "96.04", "96.71", "34.04", "81.08"};

// The local ISS: the squares of the three highest severities of different regions.
int IssOf(const std::vector<const AIS_CODE*>& codes) {
    int best[8] = {};
    for (const AIS_CODE* code : codes) best[code->region] = std::max(best[code->region], code->severity);
    std::vector<int> severities(best, best + 8);
    std::sort(severities.rbegin(), severities.rend());
    return severities[0] * severities[0] + severities[1] * severities[1] + severities[2] * severities[2];
}

void VaryLists(SAMPLE_RECORD& record, DRAW& draw) {
    std::vector<std::vector<SAMPLE_VALUE>> diagnoses;
    const int diagnosisCount = draw.Between(1, 5);
    for (int i = 0; i < diagnosisCount; ++i)
        diagnoses.push_back({{"InjuryDiagnoses[].InjuryDiagnosis", DIAGNOSES[draw.Below(std::size(DIAGNOSES))]}});
    SetItems(record, "InjuryDiagnoses", diagnoses);

    std::vector<const AIS_CODE*> chosen;
    const int aisCount = draw.Between(1, 4);
    for (int i = 0; i < aisCount; ++i) chosen.push_back(&AIS_CODES[draw.Below(std::size(AIS_CODES))]);
    std::vector<std::vector<SAMPLE_VALUE>> ais;
    for (const AIS_CODE* code : chosen)
        ais.push_back({{"AisCodes[].AisPredot", code->predot},
                       {"AisCodes[].AisSeverity", std::to_string(code->severity)},
                       {"AisCodes[].IssRegion", std::to_string(code->region)}});
    SetItems(record, "AisCodes", ais);
    record.With("IssLocal", std::to_string(IssOf(chosen)));

    // Procedures on the day of arrival, from 00:45 on (the clean record's dates, moved with the rest later).
    std::vector<std::vector<SAMPLE_VALUE>> procedures;
    const int procedureCount = draw.Between(0, 6);
    for (int i = 0; i < procedureCount; ++i) {
        char time[16];
        snprintf(time, sizeof time, "%02d:%02d:00", (45 + 30 * i) / 60, (45 + 30 * i) % 60);
        procedures.push_back({{"HospitalProcedures[].HospitalProcedure", PROCEDURES[draw.Below(std::size(PROCEDURES))]},
                              {"HospitalProcedures[].HospitalProcedureStartDate", "2012-07-24"},
                              {"HospitalProcedures[].HospitalProcedureStartTime", time}});
    }
    SetItems(record, "HospitalProcedures", procedures);

    std::vector<std::vector<SAMPLE_VALUE>> comorbid;
    const int comorbidCount = draw.Between(0, 4);
    for (int i = 0; i < comorbidCount; ++i)
        comorbid.push_back({{"ComorbidConditions[].ComorbidCondition", std::to_string(draw.Between(1, 20))}});
    SetItems(record, "ComorbidConditions", comorbid);
}

// ---------------------------------------------------------------- rules broken

// About one record in six breaks a rule: a table row, a built-in rule, a load refusal or a list limit.
using BREAK = void (*)(SAMPLE_RECORD&);
const BREAK BREAKS[] = {
    [](SAMPLE_RECORD& r) { r.With("Height", "260"); },                      // a rule-table value
    [](SAMPLE_RECORD& r) { r.With("EmsPulseRate", "270"); },                // a rule-table range
    [](SAMPLE_RECORD& r) { r.With("Sex", "<NK>"); },                        // a rule-table condition
    [](SAMPLE_RECORD& r) { r.With("TotalIcuDays", "12"); },                 // longer than the stay
    [](SAMPLE_RECORD& r) { r.With("HomeZip", "1234"); },                    // a built-in rule
    [](SAMPLE_RECORD& r) { r.With("EmsTotalGcs", "13"); },                  // parts and total disagree
    [](SAMPLE_RECORD& r) { r.With("TransportMode", "4"); },                 // walk-in with EMS times
    [](SAMPLE_RECORD& r) { r.Without("DeathInEd"); },                       // a required field missing
    [](SAMPLE_RECORD& r) {                                                  // a list limit
        SetItems(r, "Races", {{{"Races[].Race", "5"}}, {{"Races[].Race", "3"}}, {{"Races[].Race", "2"}}});
    },
    [](SAMPLE_RECORD& r) {                                                  // a procedure twice
        SetItems(r, "HospitalProcedures", {{{"HospitalProcedures[].HospitalProcedure", "87.03"},
                                            {"HospitalProcedures[].HospitalProcedureStartDate", "2012-07-24"},
                                            {"HospitalProcedures[].HospitalProcedureStartTime", "00:45:00"}},
                                           {{"HospitalProcedures[].HospitalProcedure", "87.03"},
                                            {"HospitalProcedures[].HospitalProcedureStartDate", "2012-07-24"},
                                            {"HospitalProcedures[].HospitalProcedureStartTime", "00:45:00"}}});
    },
    // The last ones are refused when the record is loaded, as a schema of its types refuses them.
    [](SAMPLE_RECORD& r) { r.With("HospitalArrivalTime", "25:10"); },       // refused at load
    [](SAMPLE_RECORD& r) { r.With("Nickname", "Bud"); },                    // an element the record lacks
};
constexpr int SCHEMA_REFUSED_BREAKS = 2;

// ---------------------------------------------------------------- identities

// A balanced Feistel network over two halves of four decimal digits: a bijection of 0 to 99,999,999 whose
// order looks random, computed per number, so that no table of the file's size is needed.
int64_t PermuteIdentity(int64_t number) {
    constexpr int64_t HALF = 10000;
    int64_t left = number / HALF % HALF;
    int64_t right = number % HALF;
    for (uint64_t round = 1; round <= 4; ++round) {
        uint64_t z = static_cast<uint64_t>(right) * 0x9E3779B97F4A7C15ull + round;
        z = (z ^ (z >> 29)) * 0xBF58476D1CE4E5B9ull;
        z ^= z >> 32;
        const int64_t mixed = (left + static_cast<int64_t>(z % HALF)) % HALF;
        left = right;
        right = mixed;
    }
    return left * HALF + right;
}

}  // namespace

int64_t PatientNumber(int64_t number, bool shuffled) {
    return shuffled ? PermuteIdentity(number) : number;
}

SAMPLE_RECORD GeneratedRecord(int64_t number, const GENERATION& generation) {
    DRAW draw(number);
    SAMPLE_RECORD record = CleanRecord();
    char id[32];
    snprintf(id, sizeof id, "P%08" PRId64, PatientNumber(number, generation.shuffledIdentities));
    record.With("PatientId", id);
    record.With("Sex", draw.OneIn(2) ? "1" : "2");
    const int years = draw.Between(-25, 45);
    record.With("Age", std::to_string(41 + years));
    record.With("PulseRate", std::to_string(draw.Between(55, 120)));
    record.With("SystolicBloodPressure", std::to_string(draw.Between(95, 170)));
    record.With("RespiratoryRate", std::to_string(draw.Between(12, 26)));
    record.With("Height", std::to_string(draw.Between(150, 195)));
    record.With("Weight", std::to_string(draw.Between(50, 120)) + "." + std::to_string(draw.Below(10)));
    VaryLists(record, draw);
    const int breaks = static_cast<int>(std::size(BREAKS)) - (generation.schemaValid ? SCHEMA_REFUSED_BREAKS : 0);
    if (draw.OneIn(6)) BREAKS[draw.Below(breaks)](record);
    ShiftDates(record, draw.Between(-70, 70), -years);
    return record;
}

int64_t WriteGeneratedSubmission(FILE* stream, int64_t records, int64_t minimumBytes, const GENERATION& generation) {
    // The prologue and root as the tests' submissions have them, without their end.
    const std::string empty = SubmissionXml({});
    const std::string rootEnd = "</VudeRecords>\n";
    const std::string head = empty.substr(0, empty.size() - rootEnd.size());
    if (fputs(head.c_str(), stream) < 0) return -1;
    int64_t bytes = static_cast<int64_t>(head.size());
    int64_t written = 0;
    while ((records <= 0 || written < records) && (minimumBytes <= 0 || bytes < minimumBytes)) {
        const std::string line = RecordElement(GeneratedRecord(written + 1, generation)) + "\n";
        if (fwrite(line.data(), 1, line.size(), stream) != line.size()) return -1;
        bytes += static_cast<int64_t>(line.size());
        ++written;
    }
    if (fputs(rootEnd.c_str(), stream) < 0) return -1;
    return written;
}

int64_t WriteGeneratedSubmissionFile(const std::string& path, int64_t records, int64_t minimumBytes,
                                     const GENERATION& generation) {
    FILE* stream = fopen(path.c_str(), "wb");
    if (stream == nullptr) return -1;
    const int64_t written = WriteGeneratedSubmission(stream, records, minimumBytes, generation);
    return fclose(stream) == 0 ? written : -1;
}
