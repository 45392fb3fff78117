// The clinical-code rules: injury diagnoses (pattern and inclusion), E-codes (pattern, range, activity codes,
// age) and hospital procedures (pattern, duplicates, companions), each at its boundaries; what the earlier
// editions do otherwise; the procedure key built from long values; patterns compiled once per runner.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "built_in_rule_cases.h"
#include "checks/clinical_code_rules.h"
#include "foundation/memory/pool.h"
#include "foundation/text/pattern.h"
#include "stores/kav_sxref.h"

namespace {

const char* const DIAGNOSIS = "InjuryDiagnoses[].InjuryDiagnosis";
const char* const CODE = "HospitalProcedures[].HospitalProcedure";
const char* const DATE = "HospitalProcedures[].HospitalProcedureStartDate";
const char* const TIME = "HospitalProcedures[].HospitalProcedureStartTime";
const char* const BLANK = "Blank, required field";
// Each expected message lists level, rule id, field path and text in that order, as they are
// stored. A message on a list member names the member path with its "[]", not the item it came
// from.
const STORED_MESSAGE DIAGNOSIS_INVALID = {1, 6901, DIAGNOSIS, "Invalid Value"};
// Level 2 and reported against the diagnosis path even when the list has no items at all, as the
// "no diagnoses" case expects.
const STORED_MESSAGE NO_QUALIFYING = {2, 6903, DIAGNOSIS,
                                      "At least one diagnosis must be provided and meet inclusion criteria (800 - "
                                      "959.9, except for 905 - 909.9, 910 - 924.9, 930 - 939.9)"};
const STORED_MESSAGE DIAGNOSIS_BLANK = {4, 6902, DIAGNOSIS, BLANK};
// Reported when the primary code is one of the ten listed codes and the patient is under 15 years.
// The cases below show this through Age, through the dates, and when there is no arrival date.
const STORED_MESSAGE ADULT_E_CODE = {
    4, 1703, "PrimaryECode",
    "E-code should not be = (810.0, 811.0, 812.0, 813.0, 814.0, 815.0, 816.0, 817.0, 818.0, 819.0) and Age < 15"};
const STORED_MESSAGE SAME_E_CODES = {4, 1902, "AdditionalECode",
                                     "If completed, Additional E-Code cannot be equal to Primary E-Code"};
const STORED_MESSAGE PRIMARY_OUT_OF_RANGE = {1, 1701, "PrimaryECode", "Invalid, out of range"};
const STORED_MESSAGE ADDITIONAL_OUT_OF_RANGE = {1, 1901, "AdditionalECode", "Invalid, out of range"};
const STORED_MESSAGE LOCATION_OUT_OF_RANGE = {1, 1801, "LocationECode", "Invalid, out of range"};
const STORED_MESSAGE ACTIVITY = {
    3, 1705, "PrimaryECode",
    "E-code should not be an activity code. Primary E-Code must be within the range of E800-999.9"};
// Comes out whenever a case sets Age to a number the record's dates do not give. That is why the
// "at 10 years by the age" cases expect it next to the E-code message.
const STORED_MESSAGE AGE_MISMATCH = {3, 704, "Age",
                                     "Ed/Hospital Arrival Date minus Date of Birth must equal submitted Age"};
const STORED_MESSAGE PROCEDURE_INVALID = {1, 6501, CODE, "Invalid Value"};
const STORED_MESSAGE PROCEDURE_REPEATED = {
    1, 6502, CODE, "Procedures with the same code cannot have the same Hospital Procedure Start Date and Time"};

// An empty code list gives a list edit with no items, which is how the "no diagnoses" case gets an
// empty list rather than one blank item.
LIST_EDIT Diagnoses(std::vector<const char*> codes) {
    LIST_EDIT edit{"InjuryDiagnoses", {}};
    for (const char* code : codes) edit.items.push_back({{DIAGNOSIS, code}});
    return edit;
}

struct PROCEDURE {
    const char* code;
    const char* date;
    const char* time;
};
// Every item sets all three members. "" leaves a member blank, and "<NA>" or "<NK>" set that
// state, so one item can mix a code with an unknown time.
LIST_EDIT Procedures(std::vector<PROCEDURE> procedures) {
    LIST_EDIT edit{"HospitalProcedures", {}};
    for (const PROCEDURE& p : procedures) edit.items.push_back({{CODE, p.code}, {DATE, p.date}, {TIME, p.time}});
    return edit;
}

// The age fields left out, so that only the dates say whether the patient is a child.
const FIELD_EDIT NO_AGE = {"Age", ""};
// With Age and AgeUnits both cleared, the age comes from DateOfBirth and the arrival date. For
// example, 5474 days / 365 = 14.99 years is under 15, while 5475 / 365 = 15 is not.
const FIELD_EDIT NO_AGE_UNITS = {"AgeUnits", ""};

// Each case gives a name, single-field edits, list edits and the messages expected in the order
// they are stored. "every E-code rule, in order" shows that order: 1902 before 1801 before 1705.
// "850.123" fails the pattern yet still counts toward inclusion, so 6903 stays away.
TEST_F(BuiltInRulesTest, ClinicalCodeRulesAtTheirBoundaries) {
    // The boundaries are taken from the 6903 text: 800 and 959.9 qualify, and 905.0, 909.9, 924.9
    // and 935 lie in excluded bands. "799.99 and 960.0" fall just outside the range, so they do
    // not qualify. A refused ("<failed>") diagnosis still lacks a qualifying code but is not
    // reported blank.
    ExpectCases({
        {"clean record", {}, {}, {}},
        // ---- injury diagnoses
        {"850.1 qualifies", {}, {Diagnoses({"850.1"})}, {}},
        {"959.9 qualifies", {}, {Diagnoses({"959.9"})}, {}},
        {"800 qualifies", {}, {Diagnoses({"800"})}, {}},
        {"905.0 does not", {}, {Diagnoses({"905.0"})}, {NO_QUALIFYING}},
        {"909.9 does not", {}, {Diagnoses({"909.9"})}, {NO_QUALIFYING}},
        {"924.9 does not", {}, {Diagnoses({"924.9"})}, {NO_QUALIFYING}},
        {"935 does not", {}, {Diagnoses({"935"})}, {NO_QUALIFYING}},
        {"925 and 940 do", {}, {Diagnoses({"925", "940"})}, {}},
        {"799.99 and 960.0 do not", {}, {Diagnoses({"799.99", "960.0"})}, {NO_QUALIFYING}},
        {"V12 is valid but does not qualify", {}, {Diagnoses({"V12"})}, {NO_QUALIFYING}},
        {"v12 in lower case is valid", {}, {Diagnoses({"v12", "850.1"})}, {}},
        {"a first character | passes the pattern", {}, {Diagnoses({"|12", "850.1"})}, {}},
        {"850.123: three decimals, still qualifies", {}, {Diagnoses({"850.123"})}, {DIAGNOSIS_INVALID}},
        {"S06 is no diagnosis code", {}, {Diagnoses({"S06", "850.1"})}, {DIAGNOSIS_INVALID}},
        {"every invalid element, also after a qualifying one", {}, {Diagnoses({"85", "850.1", "8501"})},
         {DIAGNOSIS_INVALID, DIAGNOSIS_INVALID}},
        {"no diagnoses", {}, {Diagnoses({})}, {NO_QUALIFYING, DIAGNOSIS_BLANK}},
        {"one blank diagnosis", {}, {Diagnoses({""})}, {NO_QUALIFYING, DIAGNOSIS_BLANK}},
        {"not applicable and not known: 6902 once", {}, {Diagnoses({"960.0", "<NA>", "<NK>"})},
         {NO_QUALIFYING, DIAGNOSIS_BLANK}},
        {"a refused diagnosis is not reported blank", {}, {Diagnoses({"<failed>"})}, {NO_QUALIFYING}},
        {"a hexadecimal-looking code does not qualify", {}, {Diagnoses({"0x350"})}, {DIAGNOSIS_INVALID, NO_QUALIFYING}},
        // ---- E-codes
        {"850.0", {{"PrimaryECode", "850.0"}}, {}, {}},
        {"V01 and Y8432", {{"PrimaryECode", "V01"}, {"AdditionalECode", "Y8432"}}, {}, {}},
        {"y01 in lower case", {{"PrimaryECode", "y01"}}, {}, {}},
        {"800 and 999.9", {{"PrimaryECode", "800"}, {"AdditionalECode", "999.9"}}, {}, {}},
        {"799.9", {{"PrimaryECode", "799.9"}}, {}, {PRIMARY_OUT_OF_RANGE}},
        {"1000.0", {{"PrimaryECode", "1000.0"}}, {}, {PRIMARY_OUT_OF_RANGE}},
        {"999.95", {{"PrimaryECode", "999.95"}}, {}, {PRIMARY_OUT_OF_RANGE}},
        {"a hexadecimal-looking code is out of range", {{"PrimaryECode", "0x350"}}, {}, {PRIMARY_OUT_OF_RANGE}},
        {"E850 and Z01 match no pattern", {{"PrimaryECode", "E850"}, {"AdditionalECode", "Z01"}}, {},
         {PRIMARY_OUT_OF_RANGE, ADDITIONAL_OUT_OF_RANGE}},
        {"additional 799.9", {{"AdditionalECode", "799.9"}}, {}, {ADDITIONAL_OUT_OF_RANGE}},
        {"activity code 005.1", {{"PrimaryECode", "005.1"}}, {}, {ACTIVITY}},
        {"activity code 030", {{"PrimaryECode", "030"}}, {}, {ACTIVITY}},
        {"additional activity code", {{"AdditionalECode", "029.9"}}, {}, {}},
        {"031 is no activity code", {{"PrimaryECode", "031"}}, {}, {PRIMARY_OUT_OF_RANGE}},
        {"equal codes", {{"PrimaryECode", "850.0"}, {"AdditionalECode", "850.0"}}, {}, {SAME_E_CODES}},
        {"equal invalid codes", {{"PrimaryECode", "799.9"}, {"AdditionalECode", "799.9"}}, {},
         {SAME_E_CODES, PRIMARY_OUT_OF_RANGE, ADDITIONAL_OUT_OF_RANGE}},
        {"location 10", {{"LocationECode", "10"}}, {}, {LOCATION_OUT_OF_RANGE}},
        {"location -1", {{"LocationECode", "-1"}}, {}, {LOCATION_OUT_OF_RANGE}},
        {"location 9", {{"LocationECode", "9"}}, {}, {}},
        {"810.0 at 10 years by the age", {{"PrimaryECode", "810.0"}, {"Age", "10"}}, {},
         {AGE_MISMATCH, ADULT_E_CODE}},
        {"810.0 at 5474 days (14.99 years of 365 days)", {{"PrimaryECode", "810.0"}, {"DateOfBirth", "1997-07-29"}, NO_AGE, NO_AGE_UNITS},
         {}, {ADULT_E_CODE}},
        {"810.0 at 5475 days (15 years of 365 days)", {{"PrimaryECode", "810.0"}, {"DateOfBirth", "1997-07-28"}, NO_AGE, NO_AGE_UNITS},
         {}, {}},
        {"810.0 at 41 years", {{"PrimaryECode", "810.0"}}, {}, {}},
        {"810 is not one of the codes", {{"PrimaryECode", "810"}, {"Age", "10"}}, {}, {AGE_MISMATCH}},
        {"819.0 without an arrival date counts as a child's", {{"PrimaryECode", "819.0"}, {"HospitalArrivalDate", ""}},
         {}, {ADULT_E_CODE}},
        {"every E-code rule, in order",
         {{"PrimaryECode", "005.1"}, {"AdditionalECode", "005.1"}, {"LocationECode", "10"}}, {},
         {SAME_E_CODES, LOCATION_OUT_OF_RANGE, ACTIVITY}},
        {"child, equal adult codes, bad location",
         {{"PrimaryECode", "811.0"}, {"AdditionalECode", "811.0"}, {"LocationECode", "-5"}, {"HospitalArrivalDate", ""}},
         {}, {ADULT_E_CODE, SAME_E_CODES, LOCATION_OUT_OF_RANGE}},
        // ---- hospital procedures
        {"12.3, 12.34 and 1234567", {},
         {Procedures({{"12.3", "2012-07-24", "01:00:00"}, {"12.34", "2012-07-24", "01:00:00"},
                      {"1234567", "2012-07-24", "01:00:00"}})},
         {}},
        {"1.23 and 123456", {},
         {Procedures({{"1.23", "2012-07-24", "01:00:00"}, {"123456", "2012-07-24", "02:00:00"}})},
         {PROCEDURE_INVALID, PROCEDURE_INVALID}},
        {"the same procedure twice", {},
         {Procedures({{"12.3", "2012-07-24", "01:00:00"}, {"12.3", "2012-07-24", "01:00:00"}})}, {PROCEDURE_REPEATED}},
        {"the same procedure three times", {},
         {Procedures({{"12.3", "2012-07-24", "01:00:00"}, {"12.3", "2012-07-24", "01:00:00"},
                      {"12.3", "2012-07-24", "01:00:00"}})},
         {PROCEDURE_REPEATED, PROCEDURE_REPEATED}},
        {"the same code at other times", {},
         {Procedures({{"12.3", "2012-07-24", "01:00:00"}, {"12.3", "2012-07-24", "01:01:00"},
                      {"12.3", "2012-07-25", "01:00:00"}})},
         {}},
        {"the same time, other codes", {},
         {Procedures({{"12.3", "2012-07-24", "01:00:00"}, {"12.4", "2012-07-24", "01:00:00"}})}, {}},
        {"a repeat without its time is no repeat", {},
         {Procedures({{"12.3", "2012-07-24", "01:00:00"}, {"12.3", "2012-07-24", "<NK>"}})}, {}},
        {"only a date", {}, {Procedures({{"", "2012-07-24", ""}})},
         {{4, 6503, CODE, BLANK}, {4, 6708, TIME, BLANK}}},
        {"only a code", {}, {Procedures({{"12.3", "", ""}})}, {{4, 6609, DATE, BLANK}, {4, 6708, TIME, BLANK}}},
        {"an invalid code without a time", {}, {Procedures({{"1.23", "2012-07-24", ""}})},
         {PROCEDURE_INVALID, {4, 6708, TIME, BLANK}}},
        {"not applicable code with date and time", {}, {Procedures({{"<NA>", "2012-07-24", "01:00:00"}})}, {}},
        {"nothing but states", {}, {Procedures({{"<NK>", "<NA>", ""}})}, {}},
        {"no procedures", {}, {Procedures({})}, {}},
    });
}

TEST_F(BuiltInRulesTest, ClinicalCodeRulesOfEarlierEditions) {
    // Each case is paired with the edition it runs under. S06 and T1234 pass the diagnosis pattern
    // of 2012.1.1 and 2009.1.1, while U06 fails even there. Activity code 005.1 is reported in
    // 2011.1.3, valid in 2010.1.5 and out of range in 2009.1.1.
    ExpectEditionCases({
        {&EDITION_2012_1_1, {"S06 passes the older pattern", {}, {Diagnoses({"S06", "850.1"})}, {}}},
        {&EDITION_2012_1_1, {"T1234 passes the older pattern", {}, {Diagnoses({"T1234", "850.1"})}, {}}},
        {&EDITION_2012_1_1, {"U06 does not", {}, {Diagnoses({"U06", "850.1"})}, {DIAGNOSIS_INVALID}}},
        {&EDITION_2011_1_3, {"activity code reported", {{"PrimaryECode", "005.1"}}, {}, {ACTIVITY}}},
        {&EDITION_2010_1_5, {"activity code valid", {{"PrimaryECode", "005.1"}, {"AdditionalECode", "030"}}, {}, {}}},
        {&EDITION_2010_1_5, {"799.9 still out of range", {{"PrimaryECode", "799.9"}}, {}, {PRIMARY_OUT_OF_RANGE}}},
        {&EDITION_2009_1_1,
         {"activity codes out of range", {{"PrimaryECode", "005.1"}, {"AdditionalECode", "030"}}, {},
          {PRIMARY_OUT_OF_RANGE, ADDITIONAL_OUT_OF_RANGE}}},
        {&EDITION_2009_1_1, {"S06 passes the older pattern", {}, {Diagnoses({"S06", "850.1"})}, {}}},
    });
}

// A code that begins with a digit must lie from 800 to 999.9 and also match the E-code pattern: the leading
// number alone lets through texts that no E-code is written as. The same in every edition; activity codes
// keep each edition's treatment.
TEST_F(BuiltInRulesTest, DigitFirstECodesMustAlsoMatchThePattern) {
    struct CODE_CASE {
        const char* code;
        bool valid;
    };
    // The invalid texts all start with a digit but carry something no E-code has. Examples are
    // trailing letters, a leading zero, a second decimal, a bare point, an exponent, a dash, a
    // trailing space and a sign. This shows that the leading number alone does not decide
    // validity.
    const CODE_CASE codes[] = {
        {"850", true},     {"850.0", true},   {"999.9", true},  {"800", true},    {"799.9", false},
        {"1000.0", false}, {"850xyz", false}, {"0850", false},  {"850.12", false}, {"850.", false},
        {"8.5e2", false},  {"850-1", false},  {"850 ", false},  {"+850", false},
    };
    // The cases for every edition are gathered into one list and run by one ExpectEditionCases
    // call.
    std::vector<EDITION_CASE> cases;
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        for (const CODE_CASE& c : codes) {
            // Each code is tried alone in the primary field and alone in the additional field, so
            // each expected message names just one field.
            cases.push_back({profile, {c.code, {{"PrimaryECode", c.code}}, {}, {}}});
            cases.push_back({profile, {c.code, {{"AdditionalECode", c.code}}, {}, {}}});
            if (!c.valid) {
                // cases.size() - 2 is the primary case pushed just before the additional one. An
                // invalid code therefore sets 1701 on the first and 1901 on the second.
                cases[cases.size() - 2].rule.expected = {PRIMARY_OUT_OF_RANGE};
                cases.back().rule.expected = {ADDITIONAL_OUT_OF_RANGE};
            }
        }
        // The activity codes 005.1 and 030 follow each edition's activityCodes value.
        // ACTIVITY_REPORTED gives 1705 on the primary, ACTIVITY_VALID gives nothing, and any other
        // value gives 1701. The additional field gets 1901 only under ACTIVITY_NOT_KNOWN.
        const ACTIVITY_CODE_RULE activity = profile->activityCodes;
        const std::vector<STORED_MESSAGE> primaryActivity =
            activity == ACTIVITY_REPORTED ? std::vector<STORED_MESSAGE>{ACTIVITY}
            : activity == ACTIVITY_VALID  ? std::vector<STORED_MESSAGE>{}
                                          : std::vector<STORED_MESSAGE>{PRIMARY_OUT_OF_RANGE};
        const std::vector<STORED_MESSAGE> additionalActivity =
            activity == ACTIVITY_NOT_KNOWN ? std::vector<STORED_MESSAGE>{ADDITIONAL_OUT_OF_RANGE}
                                           : std::vector<STORED_MESSAGE>{};
        cases.push_back({profile, {"activity 005.1", {{"PrimaryECode", "005.1"}}, {}, primaryActivity}});
        cases.push_back({profile, {"activity 030", {{"AdditionalECode", "030"}}, {}, additionalActivity}});
    }
    ExpectEditionCases(cases);
}

// Procedure keys are built from submission values: whatever their length they fit one store entry, equal
// values give equal keys and distinct ones distinct keys.
TEST_F(BuiltInRulesTest, ProcedureKeysOfAnyLengthFitTheStore) {
    char key[PROCEDURE_KEY_SIZE];
    // A key is code, date and time joined by colons, here 4 + 1 + 8 + 1 + 6 = 20 characters.
    EXPECT_STREQ(MakeProcedureKey(key, "12.3", "20120724", "004500"), "12.3:20120724:004500");

    // The longest key kept as it is, and one character more.
    const std::string fits(PROCEDURE_KEY_SIZE - 1 - strlen(":20120724:004500"), 'A');
    EXPECT_EQ(MakeProcedureKey(key, fits.c_str(), "20120724", "004500"), fits + ":20120724:004500");
    const std::string over = fits + "A";
    // One character more must still give a key of exactly S - 1 characters. It must also contain a
    // '#', which the all-'A' key that fits does not.
    MakeProcedureKey(key, over.c_str(), "20120724", "004500");
    EXPECT_EQ(strlen(key), PROCEDURE_KEY_SIZE - 1u);
    EXPECT_NE(std::string(key).find('#'), std::string::npos);

    // The 300-character values are far longer than any key, so the keys made from them must still
    // differ even though their prefixes are equal. keys[1] differs only in the last time digit,
    // and keys[2] differs only by one more code character.
    const std::string longCode(300, '7');
    const std::string longDate(300, '1');
    char keys[6][PROCEDURE_KEY_SIZE];
    MakeProcedureKey(keys[0], longCode.c_str(), "20120724", "004500");
    MakeProcedureKey(keys[1], longCode.c_str(), "20120724", "004501");  // differs only at the very end
    MakeProcedureKey(keys[2], (longCode + "7").c_str(), "20120724", "004500");
    MakeProcedureKey(keys[3], longCode.c_str(), longDate.c_str(), "004500");
    MakeProcedureKey(keys[4], "", longDate.c_str(), "");
    // keys[5] uses the same inputs as keys[0], so it must come out equal: one submission value
    // always gives the same key.
    MakeProcedureKey(keys[5], longCode.c_str(), "20120724", "004500");
    EXPECT_STREQ(keys[0], keys[5]);
    for (int i = 0; i < 5; ++i) {
        // Each of the five keys fits one store entry together with PROCEDURE_KEY_VALUE, and every
        // pair of them differs.
        EXPECT_EQ(KAV_SXREF::Fits(keys[i], PROCEDURE_KEY_VALUE), 1) << i;
        for (int j = i + 1; j < 5; ++j) EXPECT_STRNE(keys[i], keys[j]) << i << " " << j;
    }

    // The runner's store takes them and finds them again.
    KAV_SXREF* store = runner->procedureKeys;
    // The runner's store is cleared before and after, so keys from other cases neither hide a
    // missing Set nor stay behind for later tests.
    store->Clear();
    for (int i = 0; i < 5; ++i) store->Set(keys[i], PROCEDURE_KEY_VALUE);
    char value[8];
    // A non-null result from Get means the key was found. The 8-byte buffer only has to hold
    // PROCEDURE_KEY_VALUE.
    for (int i = 0; i < 5; ++i) EXPECT_NE(store->Get(value, sizeof value, keys[i]), nullptr) << i;
    store->Clear();
}

// The patterns are compiled when the runner is made, for its edition; checking records compiles nothing and
// leaves the runner's pool as it was.
TEST_F(BuiltInRulesTest, PatternsAreCompiledOncePerRunner) {
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        // UseEdition makes a new runner for each edition. The four patterns must already have
        // status 0 before any record is checked.
        UseEdition(*profile);
        ASSERT_NE(runner->patterns, nullptr) << profile->name;
        const CODE_PATTERNS& patterns = *runner->patterns;
        for (REGEXP* pattern : {patterns.diagnosis, patterns.eCode, patterns.activity, patterns.procedure})
            EXPECT_EQ(pattern->status, 0) << profile->name;
        // The pointer is kept so that, after checking, the runner can be shown to hold the very
        // same compiled diagnosis pattern rather than a new one.
        const REGEXP* diagnosis = patterns.diagnosis;
        Load({"clean", {}, {}, {}});
        // Usage is measured after Load, so building the record is not counted. Two full runs of
        // the built-in rules must then leave MainPool exactly where it was.
        const int32_t used = MainPool->Used();
        RunBuiltInRules();
        RunBuiltInRules();
        EXPECT_EQ(MainPool->Used(), used) << profile->name;
        EXPECT_EQ(runner->patterns->diagnosis, diagnosis) << profile->name;
    }
}

}  // namespace
