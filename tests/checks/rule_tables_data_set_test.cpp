// The data set's rule tables on records built in memory: the clean sample record breaks no row, and every row
// reports a record made to break it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "checks/parameter_server.h"
#include "checks_test_support.h"
#include "foundation/port/c_locale.h"
#include "support/sample_record.h"

namespace {

// A break of the clean record: what changes in the sample before it is filled (a value of "" removes it),
// and the value states set after.
struct BREAK {
    // The row number that must appear exactly once among the messages of its table.
    int32_t rule;
    // The only table that is run for this break, so rows of other tables cannot add to the count.
    RULE_TABLE table;
    // Applied over the clean sample in order; an empty text removes the path instead of setting it
    // to blank.
    std::vector<SAMPLE_VALUE> values;
    // Optional; it runs after the values and before the record is filled, to add or drop list
    // elements.
    std::function<void(SAMPLE_RECORD&)> items;
    // Optional; it runs on the filled record to set states that a sample text cannot express, such
    // as not applicable, not known or not recorded.
    std::function<void(class DataSetRuleTablesTest&)> states;
};

// A second procedure, on the given start date and time.
std::function<void(SAMPLE_RECORD&)> Procedure(const char* date, const char* time) {
    // The lambda copies the two pointers, so string literals passed in stay valid; it appends an
    // element, and the sample's own procedures stay in place.
    return [=](SAMPLE_RECORD& sample) {
        sample.items.push_back({"HospitalProcedures",
                                {{"HospitalProcedures[].HospitalProcedure", "79.35"},
                                 {"HospitalProcedures[].HospitalProcedureStartDate", date},
                                 {"HospitalProcedures[].HospitalProcedureStartTime", time}}});
    };
}

// Removes every item of the named list with erase and remove_if, so that list ends up absent
// rather than empty of values.
void DropItems(SAMPLE_RECORD& sample, const std::string& list) {
    sample.items.erase(std::remove_if(sample.items.begin(), sample.items.end(),
                                      [&](const SAMPLE_ITEM& item) { return item.list == list; }),
                       sample.items.end());
}

// Adds to ChecksTest the steps that build one broken record and run a single table over it.
class DataSetRuleTablesTest : public ChecksTest {
public:
    // Order matters: values, then items, then filling, then states, since the states act on the
    // filled record's fields.
    void Fill(const BREAK& b) {
        SAMPLE_RECORD sample = CleanRecord();
        for (const SAMPLE_VALUE& value : b.values) {
            if (value.text.empty()) sample.Without(value.path);
            else sample.With(value.path, value.text);
        }
        if (b.items) b.items(sample);
        std::string failed;
        // On a failed fill the message names what failed; ASSERT leaves only Fill, so the test is
        // marked failed and the caller goes on.
        ASSERT_TRUE(FillRecord(record, sample, &failed)) << failed;
        // Skipped when no states function is given, as in Fill({}).
        if (b.states) b.states(*this);
    }

    // Clearing the store first keeps messages from an earlier run out of the returned rule
    // numbers.
    std::vector<int32_t> RunRules(RULE_TABLE which) {
        store->Clear();
        RunRuleTable(runner, which);
        return Rules();
    }

    using ChecksTest::SetNotApplicable;
    using ChecksTest::SetNotKnown;
    // Not recorded is set through SetModified(1) on the field, unlike the two inherited helpers
    // above.
    void SetNotRecorded(const char* path) { F(path)->SetModified(1); }
};

// Built once; EveryRowOfTheDataSetHasABreak checks that each row of every table has an entry here.
// In LOSDIFF the clean stay allows at most 9 days, so 10 ICU or ventilator days breaks it.
const std::vector<BREAK>& Breaks() {
    using T = DataSetRuleTablesTest;
    static const std::vector<BREAK> breaks = {
        // DTEARLY
        {12001, TABLE_DTEARLY, {{"HospitalArrivalDate", "2012-07-22"}}, {}, {}},
        {12002, TABLE_DTEARLY, {{"EmsArrivalDate", "2012-07-22"}}, {}, {}},
        {12003, TABLE_DTEARLY, {{"EmsLeftDate", "2012-07-22"}}, {}, {}},
        {12004, TABLE_DTEARLY, {{"EmsLeftDate", "2012-07-25"}}, {}, {}},
        {12005, TABLE_DTEARLY, {{"EdDischargeDate", "2012-07-23"}}, {}, {}},
        {12006, TABLE_DTEARLY, {}, Procedure("2012-07-23", "10:00:00"), {}},
        {12007, TABLE_DTEARLY, {{"VteProphylaxisDate", "2012-07-23"}}, {}, {}},
        {12008, TABLE_DTEARLY, {{"TbiCerebralMonitorDate", "2012-07-23"}}, {}, {}},
        {12009, TABLE_DTEARLY, {{"DateOfBirth", "2012-07-24"}}, {}, {}},
        // DTLATER
        {12101, TABLE_DTLATER, {{"HospitalDischargeDate", "2012-07-23"}}, {}, {}},
        {12102, TABLE_DTLATER, {{"DateOfBirth", "2012-07-25"}}, {}, {}},
        {12103, TABLE_DTLATER, {{"EmsNotifyDate", "2012-07-22"}}, {}, {}},
        {12104, TABLE_DTLATER, {{"EmsNotifyDate", "2012-07-25"}}, {}, {}},
        {12105, TABLE_DTLATER, {{"EdDischargeDate", "2012-08-01"}}, {}, {}},
        {12106, TABLE_DTLATER, {}, Procedure("2012-08-01", "10:00:00"), {}},
        {12107, TABLE_DTLATER, {{"VteProphylaxisDate", "2012-08-01"}}, {}, {}},
        {12108, TABLE_DTLATER, {{"TbiCerebralMonitorDate", "2012-08-01"}}, {}, {}},
        // DTRANGE
        {12201, TABLE_DTRANGE, {{"HospitalArrivalDate", "2010-12-31"}}, {}, {}},
        {12202, TABLE_DTRANGE, {{"HospitalDischargeDate", "2014-01-01"}}, {}, {}},
        {12203, TABLE_DTRANGE, {{"IncidentDate", "2009-12-31"}}, {}, {}},
        {12204, TABLE_DTRANGE, {{"DateOfBirth", "1889-12-31"}}, {}, {}},
        {12205, TABLE_DTRANGE, {{"EdDischargeDate", "2014-01-01"}}, {}, {}},
        {12206, TABLE_DTRANGE, {}, Procedure("2010-06-01", "10:00:00"), {}},
        // IFVALUE1
        {12301, TABLE_IFVALUE1, {{"HospitalArrivalDate", ""}}, {}, {}},
        {12302, TABLE_IFVALUE1, {{"HospitalArrivalDate", ""}}, {}, [](T& t) { t.SetNotApplicable("HospitalArrivalDate"); }},
        {12303, TABLE_IFVALUE1, {{"HospitalDischargeDate", ""}}, {}, [](T& t) { t.SetNotRecorded("HospitalDischargeDate"); }},
        {12304, TABLE_IFVALUE1, {{"Sex", ""}}, {}, [](T& t) { t.SetNotKnown("Sex"); }},
        {12305, TABLE_IFVALUE1, {}, [](SAMPLE_RECORD& s) { DropItems(s, "InjuryDiagnoses"); }, {}},
        {12306, TABLE_IFVALUE1, {},
         [](SAMPLE_RECORD& s) { s.items.push_back({"AisCodes", {{"AisCodes[].AisPredot", "450203"}}}); }, {}},
        {12307, TABLE_IFVALUE1, {{"PrimaryECode", "849.5"}}, {}, {}},
        {12308, TABLE_IFVALUE1, {{"Height", "260"}}, {}, {}},
        {12309, TABLE_IFVALUE1, {{"IncidentDate", "1992-05-01"}}, {}, {}},
        {12310, TABLE_IFVALUE1, {{"AgeUnits", "5"}}, {}, {}},
        // IFVALUE2
        {12401, TABLE_IFVALUE2, {{"HospitalArrivalTime", ""}}, {}, {}},
        {12402, TABLE_IFVALUE2, {{"EmsArrivalDate", ""}}, {}, {}},
        {12403, TABLE_IFVALUE2, {{"EmsArrivalDate", ""}}, {}, [](T& t) { t.SetNotApplicable("EmsArrivalDate"); }},
        {12404, TABLE_IFVALUE2, {{"HospitalDischargeDate", ""}, {"EdDischargeDisposition", "1"}}, {}, {}},
        {12405, TABLE_IFVALUE2, {{"HospitalDischargeDisposition", ""}, {"HospitalDischargeDate", ""}}, {},
         [](T& t) { t.SetNotKnown("HospitalDischargeDate"); }},
        {12406, TABLE_IFVALUE2, {},
         [](SAMPLE_RECORD& s) {
             // A procedure with no start date or time, unlike those that Procedure builds, is what
             // breaks 12406.
             s.items.push_back({"HospitalProcedures", {{"HospitalProcedures[].HospitalProcedure", "79.35"}}});
         },
         {}},
        {12407, TABLE_IFVALUE2, {{"EdDischargeTime", ""}}, {}, {}},
        {12408, TABLE_IFVALUE2, {{"RespiratoryRate", ""}}, {}, {}},
        // IFVALUE3
        {12501, TABLE_IFVALUE3, {{"EdDischargeDisposition", ""}, {"HospitalDischargeDate", ""}}, {},
         [](T& t) {
             // 12501 needs both fields not applicable; removing them in the sample only makes them
             // blank.
             t.SetNotApplicable("EdDischargeDisposition");
             t.SetNotApplicable("HospitalDischargeDate");
         }},
        {12502, TABLE_IFVALUE3, {{"HospitalArrivalTime", ""}, {"HospitalArrivalDate", ""}}, {},
         [](T& t) { t.SetNotKnown("HospitalArrivalDate"); }},
        {12503, TABLE_IFVALUE3, {{"IncidentTime", ""}, {"IncidentDate", ""}}, {},
         [](T& t) {
             // 12503 pairs a not applicable time with a not known date on the incident.
             t.SetNotApplicable("IncidentTime");
             t.SetNotKnown("IncidentDate");
         }},
        // LOSDIFF: the stay is a week and a part of a day, 8 days begun, so 9 days at most.
        {12601, TABLE_LOSDIFF, {{"TotalIcuDays", "10"}}, {}, {}},
        {12602, TABLE_LOSDIFF, {{"TotalVentilatorDays", "10"}}, {}, {}},
        // SDTERLTM
        {12701, TABLE_SDTERLTM, {{"HospitalArrivalDate", "2012-07-23"}, {"HospitalArrivalTime", "21:00:00"}}, {}, {}},
        {12702, TABLE_SDTERLTM, {{"EmsArrivalTime", "21:40:00"}}, {}, {}},
        {12703, TABLE_SDTERLTM, {{"EmsLeftTime", "21:50:00"}}, {}, {}},
        {12704, TABLE_SDTERLTM, {{"EdDischargeTime", "00:10:00"}}, {}, {}},
        {12705, TABLE_SDTERLTM, {}, Procedure("2012-07-24", "00:10:00"), {}},
        {12706, TABLE_SDTERLTM, {{"HospitalDischargeDate", "2012-07-24"}, {"HospitalDischargeTime", "00:10:00"}}, {}, {}},
        // SDTLTRTM
        {12801, TABLE_SDTLTRTM, {{"IncidentTime", "21:50:00"}}, {}, {}},
        {12802, TABLE_SDTLTRTM, {{"EmsLeftDate", "2012-07-24"}, {"EmsLeftTime", "00:30:00"}}, {}, {}},
        {12803, TABLE_SDTLTRTM, {{"EdDischargeDate", "2012-07-31"}, {"EdDischargeTime", "12:00:00"}}, {}, {}},
        {12804, TABLE_SDTLTRTM, {}, Procedure("2012-07-31", "12:00:00"), {}},
        {12805, TABLE_SDTLTRTM, {{"VteProphylaxisDate", "2012-07-31"}, {"VteProphylaxisTime", "12:00:00"}}, {}, {}},
        // INTRANGE
        {12901, TABLE_INTRANGE, {{"EmsGcsEye", "5"}}, {}, {}},
        {12902, TABLE_INTRANGE, {{"EmsGcsVerbal", "0"}}, {}, {}},
        {12903, TABLE_INTRANGE, {{"EmsGcsMotor", "7"}}, {}, {}},
        {12904, TABLE_INTRANGE, {{"GcsEye", "0"}}, {}, {}},
        {12905, TABLE_INTRANGE, {{"GcsVerbal", "9"}}, {}, {}},
        {12906, TABLE_INTRANGE, {{"GcsMotor", "7"}}, {}, {}},
        {12907, TABLE_INTRANGE, {{"EmsSystolicBloodPressure", "280"}}, {}, {}},
        {12908, TABLE_INTRANGE, {{"EmsPulseRate", "260"}}, {}, {}},
        {12909, TABLE_INTRANGE, {{"SystolicBloodPressure", "251"}}, {}, {}},
        {12910, TABLE_INTRANGE, {{"PulseRate", "300"}}, {}, {}},
        {12911, TABLE_INTRANGE, {{"TotalIcuDays", "0"}}, {}, {}},
        {12912, TABLE_INTRANGE, {{"TotalVentilatorDays", "400"}}, {}, {}},
        // TOTALLOS
        {12951, TABLE_TOTALLOS, {{"HospitalDischargeDate", "2013-07-25"}}, {}, {}},
        {12952, TABLE_TOTALLOS, {{"IncidentDate", "2012-06-01"}}, {}, {}},
        {12953, TABLE_TOTALLOS, {{"EdDischargeDate", "2012-07-28"}}, {}, {}},
    };
    // Returns a reference to the static list, so each test shares the same built breaks.
    return breaks;
}

// Fill({}) breaks nothing, so every table run over the clean record must report no rules.
TEST_F(DataSetRuleTablesTest, TheCleanRecordBreaksNoRow) {
    Fill({});
    // Each table index is cast to RULE_TABLE and run on its own; the stream output names the table
    // on failure.
    for (uint16_t i = 0; i < RULE_TABLE_COUNT; ++i) EXPECT_EQ(RunRules(static_cast<RULE_TABLE>(i)), std::vector<int32_t>{}) << i;
}

// Each break starts from a reset record, so edits from the previous break do not carry over.
TEST_F(DataSetRuleTablesTest, EveryRowReportsARecordThatBreaksIt) {
    for (const BREAK& b : Breaks()) {
        ResetRecord();
        Fill(b);
        const std::vector<int32_t> rules = RunRules(b.table);
        // Only this row's count is checked; other rows of the table may fire too without failing
        // the test.
        EXPECT_EQ(std::count(rules.begin(), rules.end(), b.rule), 1) << b.rule;
    }
}

// Two rows whose texts say what the other field holds: an arrival by ambulance (12403), an admission from
// the ED (12404). They fire for those codes only, never when the other field has no value to say it.
TEST_F(DataSetRuleTablesTest, RowsThatNameAnotherFieldsCodeFireOnlyForThatCode) {
    // One row's rule, its field, the field whose code it depends on, the codes that must fire it
    // and the codes that must not.
    struct ROW {
        int32_t rule;
        const char* field;
        const char* other;
        std::set<std::string> firing;
        std::vector<std::string> silent;
    };
    // 12403 fires for transport modes 1 to 3 but not 4 to 6; 12404 fires for ED dispositions 1, 2,
    // 3, 7 and 8.
    const ROW rows[] = {
        {12403, "EmsArrivalDate", "TransportMode", {"1", "2", "3"}, {"4", "5", "6"}},
        {12404, "HospitalDischargeDate", "EdDischargeDisposition", {"1", "2", "3", "7", "8"},
         {"4", "5", "6", "9", "10", "11"}},
    };
    for (const ROW& row : rows) {
        // The firing codes come from a set, so they run in sorted string order, then the silent
        // codes follow.
        std::vector<std::string> values(row.firing.begin(), row.firing.end());
        values.insert(values.end(), row.silent.begin(), row.silent.end());
        // No value at all: Blank, not applicable, not known.
        for (const char* state : {"", "<NA>", "<NK>"}) values.push_back(state);
        for (const std::string& value : values) {
            ResetRecord();
            // "<NA>" and "<NK>" are written as blank in the sample and then given their state
            // after filling.
            Fill({row.rule, TABLE_IFVALUE2, {{row.field, ""}, {row.other, value == "<NA>" || value == "<NK>" ? "" : value}},
                  {}, [&](DataSetRuleTablesTest& t) {
                      // 12403 needs its own field not applicable, as in its break in Breaks.
                      if (row.rule == 12403) t.SetNotApplicable(row.field);
                      if (value == "<NA>") t.SetNotApplicable(row.other);
                      if (value == "<NK>") t.SetNotKnown(row.other);
                  }});
            const std::vector<int32_t> rules = RunRules(TABLE_IFVALUE2);
            // The row must fire once when the value is in its firing set, and not at all
            // otherwise.
            EXPECT_EQ(std::count(rules.begin(), rules.end(), row.rule), row.firing.count(value) ? 1 : 0)
                << row.rule << " with " << row.other << " \"" << value << "\"";
        }
    }
}

// So that the break list stays complete as rows are added.
TEST_F(DataSetRuleTablesTest, EveryRowOfTheDataSetHasABreak) {
    // Every rule number that has at least one break.
    std::set<int32_t> broken;
    for (const BREAK& b : Breaks()) broken.insert(b.rule);
    for (uint16_t i = 0; i < RULE_TABLE_COUNT; ++i) {
        // Each table the runner holds is read row by row from the start.
        KAV_PARAMETER_SERVER* table = runner->table[i];
        // The first row after a rewind is read and dropped, so it is never checked as a rule.
        table->Rewind();
        table->NextRow();
        char rule[RUNNER_COLUMN_SIZE];
        // NextRow returns 0 while there is a row to read.
        while (table->NextRow() == 0) {
            // Token 2 of each row holds the rule number, read as text into a buffer of the
            // runner's column size.
            table->GetToken(2, rule, sizeof rule);
            // Each rule number parsed from the table must have a break; the message names the
            // table index and the row's text.
            EXPECT_EQ(broken.count(ParseLong32(rule)), 1u) << "table " << i << " rule " << rule;
        }
    }
}

}  // namespace
