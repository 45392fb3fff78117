// The age, vital-sign and head-injury rules: date of birth against arrival, the submitted age against the
// dates, arrival after the incident, coma-scale totals, respiratory rates by age group and the two head-injury
// rules, each at its boundaries, and the levels, texts and rules of the earlier editions.
#include <gtest/gtest.h>

#include <cstring>

#include "built_in_rule_cases.h"

namespace {

// The one text that rule 703 (Age) and rule 803 (AgeUnits) share. The earlier-edition test reuses
// it for both rules at level 4 instead of level 2.
const char* const AGE_REQUIRED =
    "Blank, required to complete when Date of Birth is less than 24 hours or Not Recorded/Not Known";
// Each expectation gives, in this order, the level, the rule id, the tag the message is stored
// under and its exact text. A case's list of expectations is the set of messages that the record
// must give, in the order given.
const STORED_MESSAGE DOB_BLANK = {2, 603, "DateOfBirth", "Blank, required field"};
// The cases place the boundary exactly. A birth 43800 days before the 2012-07-24 arrival (120
// years of 365 days) passes, and 43801 days gives this message. The 2009 edition's text lacks the
// word "years" and is stored at level 3.
const STORED_MESSAGE DOB_TOO_OLD = {2, 612, "DateOfBirth",
                                    "Date of Birth + 120 years must be less than Ed/Hospital Arrival Date"};
// This is expected only when the date of birth is "<NA>" and the units are blank. With age and
// units given there is no message. The 2009 edition has no rule 613, and the 2010 edition has it.
const STORED_MESSAGE DOB_NA = {2, 613, "DateOfBirth",
                               "Not Applicable, complete variables: Age and Age Units if less than 24 hours"};
// This is expected only for "<NK>" with the age blank; "<NR>" with the age blank gives just
// AGE_BLANK. The 2010 edition lacks rule 605, and the 2011 edition has it.
const STORED_MESSAGE DOB_NK = {3, 605, "DateOfBirth", "Not Known/Not Recorded, complete variables: Age and Age Units"};
// The clean record submits an age of 41 years, so both 40 and 42 give this message. An age of
// "<NK>", or an age without units, gives it too. Units 5 are never compared.
const STORED_MESSAGE AGE_MISMATCH = {3, 704, "Age",
                                     "Ed/Hospital Arrival Date minus Date of Birth must equal submitted Age"};
// This is expected beside DOB_NK, or for a birth on the arrival day with age and units blank. It
// is not expected when the dates give 42 years and the age is blank.
const STORED_MESSAGE AGE_BLANK = {2, 703, "Age", AGE_REQUIRED};
// This is expected only when the units are blank together with the age, in the same cases that
// raise AGE_BLANK.
const STORED_MESSAGE UNITS_BLANK = {2, 803, "AgeUnits", AGE_REQUIRED};
// Arrival is 2012-07-24. An incident on 2012-06-24 is 30 days earlier and passes, while 2012-06-23
// is 31 days earlier and gives this message. A blank incident date gives nothing.
const STORED_MESSAGE LATE_ARRIVAL = {3, 4513, "HospitalArrivalDate",
                                     "Ed/Hospital Arrival Date minus Injury Incident Date must be less than 30 days"};
// The literal pieces join into one text with a single blank at each join. When both totals are
// wrong, the EMS message comes before the ED one.
const STORED_MESSAGE EMS_GCS = {4, 4303, "EmsTotalGcs",
                                "Initial Field GCS - Total does not equal the sum of Initial Field GCS - Eye, Initial "
                                "Field GCS - Verbal, and Initial Field GCS - Motor"};
// In the current edition, a total equal to the sum of only the components given passes. Eye and
// verbal alone sum to 10, so 10 passes and 9 does not. A "<NK>" component is left out of the sum.
const STORED_MESSAGE ED_GCS = {4, 5703, "TotalGcs",
                               "Initial ED/Hospital GCS - Total does not equal the sum of Initial ED/Hospital GCS - "
                               "Eye, Initial ED/Hospital GCS - Verbal, and Initial ED/Hospital GCS - Motor"};
// This is expected whenever any ED component is blank while the total is valued, even when the
// total matches. So a blank motor with a total of 10 still gives it. The 2010 edition lacks this
// rule.
const STORED_MESSAGE ED_GCS_ALONE = {4, 5704, "TotalGcs",
                                     "Initial ED/Hospital GCS - Total is valued but components are blank"};
// Rules 3801 (EMS) and 5001 (ED) share this text at level 1. The double blanks after each full
// stop are part of the expected text.
const char* const RATE_INVALID =
    "Invalid value.  RR cannot be > 99 for age in years >= 6 OR RR cannot be > 120 for age in years < 6.  If age and "
    "age units are not valued, RR cannot be > 120.";
// Rules 3803 (EMS, level 3) and 5005 (ED, level 2) share this text. With no age, a rate of 130
// gives both the invalid and the out-of-range message, the EMS pair first.
const char* const RATE_OUT_OF_RANGE =
    "Invalid, out of range.  RR cannot be > 99 and <=120 for age in years < 6.  If age and age units are not valued, "
    "RR cannot be > 99.";
// For an adult a rate of 100 gives this. At three years, 121 gives it and 120 does not. At 72
// months (six years) a rate of 100 already gives it, while at 71 months it gives EMS_RATE_RANGE
// instead.
const STORED_MESSAGE EMS_RATE_INVALID = {1, 3801, "EmsRespiratoryRate", RATE_INVALID};
// This is expected for a child under six with a rate of 100 to 120. It is also expected with no
// age and a rate above 99, and for an age in hours.
const STORED_MESSAGE EMS_RATE_RANGE = {3, 3803, "EmsRespiratoryRate", RATE_OUT_OF_RANGE};
// This is the ED copy of EMS_RATE_INVALID, a rate of 100 for an adult.
const STORED_MESSAGE ED_RATE_INVALID = {1, 5001, "RespiratoryRate", RATE_INVALID};
// This is the ED copy of the out-of-range rule at level 2, compared with the EMS rule's level 3.
const STORED_MESSAGE ED_RATE_RANGE = {2, 5005, "RespiratoryRate", RATE_OUT_OF_RANGE};
// The clean record's highest motor score is 6. A highest total of 5 gives this message, and a
// total of 6, equal to the motor score, does not.
const STORED_MESSAGE TBI_GCS = {2, 10003, "TbiHighestTotalGcs",
                                "Highest GCS Total cannot be less than GCS Motor Component of Highest GCS Total"};
// Two blanks at each join of its three pieces.
const STORED_MESSAGE TBI_MONITOR = {
    2, 10303, "TbiCerebralMonitor",
    "If Highest GCS Total <= 8 within the first 24 hours OR Highest GCS Motor score <= 3 within  the first 24 hrs of "
    "ED/hospital arrival, AND at least one injury is in AIS head region,  then Cerebral Monitor cannot be NK/NR"};

// An empty value blanks the field in the clean record.
const FIELD_EDIT NO_AGE = {"Age", ""};
// This blanks the units the same way; the cases usually pair it with NO_AGE.
const FIELD_EDIT NO_UNITS = {"AgeUnits", ""};
// Arrival is 2012-07-24 in the clean record.
const FIELD_EDIT BORN_ON_ARRIVAL = {"DateOfBirth", "2012-07-24"};
// A three-year-old, consistent with the dates.
const std::vector<FIELD_EDIT> AGED_THREE = {{"DateOfBirth", "2009-01-01"}, {"Age", "3"}};

// Builds a list edit for the cerebral monitors with one item per value, in order. No values give a
// list with no items, and the "no monitors" case expects no message for it.
LIST_EDIT Monitors(std::vector<const char*> values) {
    LIST_EDIT edit{"TbiCerebralMonitors", {}};
    // Each item sets only the monitor field of its entry. One message is still expected however
    // many items are "<NK>" or blank.
    for (const char* value : values) edit.items.push_back({{"TbiCerebralMonitors[].TbiCerebralMonitor", value}});
    return edit;
}

// Takes the edits by value and appends the extra ones, so AGED_THREE itself is never changed by
// one case.
std::vector<FIELD_EDIT> With(std::vector<FIELD_EDIT> edits, std::initializer_list<FIELD_EDIT> more) {
    edits.insert(edits.end(), more);
    return edits;
}

// Each case gives a name, the field edits, the list edits and the messages expected, in that
// order. The first case, with no edits, expects none.
TEST_F(BuiltInRulesTest, AgeVitalSignAndHeadInjuryRulesAtTheirBoundaries) {
    // Guards the monitor text's length, 218 characters, so a lost double blank at one of its joins
    // fails here rather than in every case that uses it.
    ASSERT_EQ(strlen(TBI_MONITOR.text.c_str()), 218u);
    // The head-injury cases rely on the clean record having a head region among its injury codes.
    // Replacing the codes with one of region 4 drops TBI_MONITOR.
    ExpectCases({
        {"clean record", {}, {}, {}},
        // ---- date of birth
        {"born 43800 days (120 years of 365 days) before arrival", {{"DateOfBirth", "1892-08-22"}, NO_AGE, NO_UNITS},
         {}, {}},
        {"born 43801 days before arrival", {{"DateOfBirth", "1892-08-21"}, NO_AGE, NO_UNITS}, {}, {DOB_TOO_OLD}},
        {"born 1890, age 41 submitted", {{"DateOfBirth", "1890-01-01"}}, {}, {DOB_TOO_OLD, AGE_MISMATCH}},
        {"born 1890, no arrival date", {{"DateOfBirth", "1890-01-01"}, {"HospitalArrivalDate", ""}}, {}, {}},
        {"date of birth blank", {{"DateOfBirth", ""}}, {}, {DOB_BLANK}},
        {"date of birth refused at load", {{"DateOfBirth", "<failed>"}}, {}, {}},
        {"not applicable, units blank", {{"DateOfBirth", "<NA>"}, NO_UNITS}, {}, {DOB_NA}},
        {"not applicable, age and units given", {{"DateOfBirth", "<NA>"}}, {}, {}},
        {"not known, age and units given", {{"DateOfBirth", "<NK>"}}, {}, {}},
        {"not known, age blank", {{"DateOfBirth", "<NK>"}, NO_AGE}, {}, {DOB_NK, AGE_BLANK}},
        {"not known, age and units blank", {{"DateOfBirth", "<NK>"}, NO_AGE, NO_UNITS}, {},
         {DOB_NK, AGE_BLANK, UNITS_BLANK}},
        {"not recorded, age blank", {{"DateOfBirth", "<NR>"}, NO_AGE}, {}, {AGE_BLANK}},
        // ---- age against the dates
        {"41 years passes, 42 does not", {{"Age", "42"}}, {}, {AGE_MISMATCH}},
        {"40 years", {{"Age", "40"}}, {}, {AGE_MISMATCH}},
        {"1 month: one month and one day", {{"DateOfBirth", "2012-06-23"}, {"Age", "1"}, {"AgeUnits", "3"}}, {}, {}},
        {"2 months: one month and one day", {{"DateOfBirth", "2012-06-23"}, {"Age", "2"}, {"AgeUnits", "3"}}, {},
         {AGE_MISMATCH}},
        {"1 month: a day short of a month", {{"DateOfBirth", "2012-06-25"}, {"Age", "1"}, {"AgeUnits", "3"}}, {},
         {AGE_MISMATCH}},
        {"3 days: three days", {{"DateOfBirth", "2012-07-21"}, {"Age", "3"}, {"AgeUnits", "2"}}, {}, {}},
        {"4 days: three days", {{"DateOfBirth", "2012-07-21"}, {"Age", "4"}, {"AgeUnits", "2"}}, {}, {AGE_MISMATCH}},
        {"0 days: born the day after arrival", {{"DateOfBirth", "2012-07-25"}, {"Age", "0"}, {"AgeUnits", "2"}}, {},
         {AGE_MISMATCH}},
        {"hours: one day", {{"DateOfBirth", "2012-07-23"}, {"Age", "20"}, {"AgeUnits", "1"}}, {}, {}},
        {"hours: two days", {{"DateOfBirth", "2012-07-22"}, {"Age", "5"}, {"AgeUnits", "1"}}, {}, {AGE_MISMATCH}},
        {"units 5 are never compared", {{"Age", "7"}, {"AgeUnits", "5"}}, {}, {}},
        {"age not known", {{"Age", "<NK>"}}, {}, {AGE_MISMATCH}},
        {"age given, units blank", {NO_UNITS}, {}, {AGE_MISMATCH}},
        {"age and units blank, 42 years by the dates", {NO_AGE, NO_UNITS}, {}, {}},
        {"born on arrival, age and units blank", {BORN_ON_ARRIVAL, NO_AGE, NO_UNITS}, {},
         {AGE_MISMATCH, AGE_BLANK, UNITS_BLANK}},
        {"born the day before arrival, age and units blank", {{"DateOfBirth", "2012-07-23"}, NO_AGE, NO_UNITS}, {},
         {AGE_MISMATCH}},
        {"born two days before arrival, age and units blank", {{"DateOfBirth", "2012-07-22"}, NO_AGE, NO_UNITS}, {}, {}},
        {"born on arrival, 0 days", {BORN_ON_ARRIVAL, {"Age", "0"}, {"AgeUnits", "2"}}, {}, {}},
        {"born on arrival, units refused at load", {BORN_ON_ARRIVAL, {"Age", "0"}, {"AgeUnits", "<failed>"}}, {},
         {AGE_MISMATCH}},
        // ---- arrival after the incident
        {"arrival 30 days after the incident", {{"IncidentDate", "2012-06-24"}}, {}, {}},
        {"arrival 31 days after the incident", {{"IncidentDate", "2012-06-23"}}, {}, {LATE_ARRIVAL}},
        {"no incident date", {{"IncidentDate", ""}}, {}, {}},
        // ---- coma-scale totals
        {"totals 14 of 4, 5 and 6, in order", {{"EmsTotalGcs", "14"}, {"TotalGcs", "14"}}, {}, {EMS_GCS, ED_GCS}},
        {"eye and verbal only: 10 passes", {{"GcsMotor", ""}, {"TotalGcs", "10"}}, {}, {ED_GCS_ALONE}},
        {"eye and verbal only: 9 does not", {{"GcsMotor", ""}, {"TotalGcs", "9"}}, {}, {ED_GCS, ED_GCS_ALONE}},
        {"eye only: 6 passes", {{"EmsGcsVerbal", ""}, {"EmsGcsMotor", ""}, {"EmsTotalGcs", "6"}}, {}, {}},
        {"eye only: 5 does not", {{"EmsGcsVerbal", ""}, {"EmsGcsMotor", ""}, {"EmsTotalGcs", "5"}}, {}, {EMS_GCS}},
        {"no components, total 15", {{"GcsEye", ""}, {"GcsVerbal", ""}, {"GcsMotor", ""}}, {}, {ED_GCS_ALONE}},
        {"no total", {{"TotalGcs", ""}, {"EmsTotalGcs", ""}, {"GcsEye", "1"}}, {}, {}},
        {"total not known", {{"TotalGcs", "<NK>"}, {"GcsMotor", ""}}, {}, {}},
        {"motor not known is no blank component", {{"GcsMotor", "<NK>"}}, {}, {}},
        {"motor not known, total 9", {{"GcsMotor", "<NK>"}, {"TotalGcs", "9"}}, {}, {ED_GCS}},
        // ---- respiratory rates
        {"adult, 99", {{"EmsRespiratoryRate", "99"}, {"RespiratoryRate", "99"}}, {}, {}},
        {"adult, 100", {{"EmsRespiratoryRate", "100"}}, {}, {EMS_RATE_INVALID}},
        {"adult, 100 in the ED", {{"RespiratoryRate", "100"}}, {}, {ED_RATE_INVALID}},
        {"three years, 100", With(AGED_THREE, {{"EmsRespiratoryRate", "100"}}), {}, {EMS_RATE_RANGE}},
        {"three years, 120", With(AGED_THREE, {{"EmsRespiratoryRate", "120"}}), {}, {EMS_RATE_RANGE}},
        {"three years, 121", With(AGED_THREE, {{"EmsRespiratoryRate", "121"}}), {}, {EMS_RATE_INVALID}},
        {"three years, 100 in the ED", With(AGED_THREE, {{"RespiratoryRate", "100"}}), {}, {ED_RATE_RANGE}},
        {"71 months, 100", {{"DateOfBirth", "2006-08-24"}, {"Age", "71"}, {"AgeUnits", "3"}, {"EmsRespiratoryRate", "100"}},
         {}, {EMS_RATE_RANGE}},
        {"72 months, 100", {{"DateOfBirth", "2006-07-24"}, {"Age", "72"}, {"AgeUnits", "3"}, {"EmsRespiratoryRate", "100"}},
         {}, {EMS_RATE_INVALID}},
        {"hours, 100", {BORN_ON_ARRIVAL, {"Age", "5"}, {"AgeUnits", "1"}, {"EmsRespiratoryRate", "100"}}, {},
         {EMS_RATE_RANGE}},
        {"no age, 99", {NO_AGE, NO_UNITS, {"EmsRespiratoryRate", "99"}}, {}, {}},
        {"no age, 100", {NO_AGE, NO_UNITS, {"EmsRespiratoryRate", "100"}}, {}, {EMS_RATE_RANGE}},
        {"no age, 130 in both, in order",
         {NO_AGE, NO_UNITS, {"EmsRespiratoryRate", "130"}, {"RespiratoryRate", "130"}}, {},
         {EMS_RATE_INVALID, EMS_RATE_RANGE, ED_RATE_INVALID, ED_RATE_RANGE}},
        {"rate not known", {{"EmsRespiratoryRate", "<NK>"}, NO_AGE}, {}, {}},
        // ---- head injury
        {"total 7, head injury, monitor not known", {{"TbiHighestTotalGcs", "7"}}, {Monitors({"<NK>"})}, {TBI_MONITOR}},
        {"total 8, monitor blank", {{"TbiHighestTotalGcs", "8"}}, {Monitors({""})}, {TBI_MONITOR}},
        {"total 9, monitor not known", {{"TbiHighestTotalGcs", "9"}}, {Monitors({"<NK>"})}, {}},
        {"total 12, motor blank", {{"TbiHighestTotalGcs", "12"}, {"TbiGcsMotor", ""}}, {Monitors({"<NK>"})}, {}},
        {"total 12, motor 3", {{"TbiHighestTotalGcs", "12"}, {"TbiGcsMotor", "3"}}, {Monitors({"<NK>"})},
         {TBI_MONITOR}},
        {"total 12, motor 4", {{"TbiHighestTotalGcs", "12"}, {"TbiGcsMotor", "4"}}, {Monitors({"<NK>"})}, {}},
        {"total 7, monitor not applicable", {{"TbiHighestTotalGcs", "7"}}, {Monitors({"<NA>"})}, {}},
        {"total 7, one message for several monitors", {{"TbiHighestTotalGcs", "7"}}, {Monitors({"5", "<NK>", ""})},
         {TBI_MONITOR}},
        {"total 7, no monitors", {{"TbiHighestTotalGcs", "7"}}, {Monitors({})}, {}},
        {"total 7, no head region",
         {{"TbiHighestTotalGcs", "7"}},
         {Monitors({"<NK>"}),
          {"AisCodes",
           {{{"AisCodes[].AisPredot", "450201"}, {"AisCodes[].AisSeverity", "2"}, {"AisCodes[].IssRegion", "4"}}}}},
         {}},
        {"total 5 below motor 6", {{"TbiHighestTotalGcs", "5"}}, {}, {TBI_GCS}},
        {"total 6 equals motor 6", {{"TbiHighestTotalGcs", "6"}}, {}, {}},
        {"total 5 below motor 6, monitor not known", {{"TbiHighestTotalGcs", "5"}}, {Monitors({"<NK>"})},
         {TBI_GCS, TBI_MONITOR}},
    });
}

// Each case runs against a named edition, checking which rules that edition has and the levels and
// texts it stores them with.
TEST_F(BuiltInRulesTest, AgeVitalSignAndHeadInjuryRulesOfEarlierEditions) {
    // Rule 703 keeps its text in the 2009 edition but is stored at level 4.
    const STORED_MESSAGE OLDER_AGE_BLANK = {4, 703, "Age", AGE_REQUIRED};
    // Rule 803 keeps its text the same way at level 4.
    const STORED_MESSAGE OLDER_UNITS_BLANK = {4, 803, "AgeUnits", AGE_REQUIRED};
    // In the 2009 edition a total is checked only against all three components. A blank component
    // counts as a mismatch even without a total, and a total with all components blank gives
    // nothing.
    ExpectEditionCases({
        {&EDITION_2009_1_1,
         {"date of birth blank, level 3",
          {{"DateOfBirth", ""}},
          {},
          {{3, 603, "DateOfBirth", "Blank, required to complete variables: Age and Age Units if less than 24 hours"}}}},
        {&EDITION_2009_1_1,
         {"too old, level 3",
          {{"DateOfBirth", "1892-08-21"}, NO_AGE, NO_UNITS},
          {},
          {{3, 612, "DateOfBirth", "Date of Birth + 120 must be less than Ed/Hospital Arrival Date"}}}},
        {&EDITION_2009_1_1, {"no rule 613", {{"DateOfBirth", "<NA>"}, NO_UNITS}, {}, {}}},
        {&EDITION_2009_1_1,
         {"age and units required at level 4", {BORN_ON_ARRIVAL, NO_AGE, NO_UNITS}, {},
          {AGE_MISMATCH, OLDER_AGE_BLANK, OLDER_UNITS_BLANK}}},
        {&EDITION_2009_1_1, {"totals need all three components", {{"GcsMotor", ""}, {"TotalGcs", "10"}}, {}, {ED_GCS}}},
        {&EDITION_2009_1_1,
         {"a component without a total", {{"EmsGcsVerbal", ""}, {"EmsGcsMotor", ""}, {"EmsTotalGcs", ""}}, {},
          {EMS_GCS}}},
        {&EDITION_2009_1_1, {"total 15 with verbal not known", {{"GcsVerbal", "<NK>"}}, {}, {}}},
        {&EDITION_2009_1_1,
         {"total 3 with ones and not known",
          {{"TotalGcs", "3"}, {"GcsEye", "1"}, {"GcsVerbal", "<NK>"}, {"GcsMotor", "<NK>"}}, {}, {}}},
        {&EDITION_2009_1_1, {"a total alone", {{"GcsEye", ""}, {"GcsVerbal", ""}, {"GcsMotor", ""}}, {}, {}}},
        {&EDITION_2009_1_1, {"sum differs", {{"TotalGcs", "14"}}, {}, {ED_GCS}}},
        {&EDITION_2010_1_5, {"rule 613", {{"DateOfBirth", "<NA>"}, NO_UNITS}, {}, {DOB_NA}}},
        {&EDITION_2010_1_5, {"no rule 605", {{"DateOfBirth", "<NK>"}, NO_AGE}, {}, {AGE_BLANK}}},
        {&EDITION_2010_1_5, {"no rule 5704", {{"GcsMotor", ""}, {"TotalGcs", "10"}}, {}, {}}},
        {&EDITION_2011_1_3, {"rule 605", {{"DateOfBirth", "<NK>"}, NO_AGE}, {}, {DOB_NK, AGE_BLANK}}},
        {&EDITION_2011_1_3, {"rule 5704", {{"GcsMotor", ""}, {"TotalGcs", "10"}}, {}, {ED_GCS_ALONE}}},
        {&EDITION_2011_1_3,
         {"no respiratory-rate rules", {NO_AGE, NO_UNITS, {"EmsRespiratoryRate", "130"}, {"RespiratoryRate", "130"}}, {},
          {}}},
        {&EDITION_2011_1_3, {"clean record", {}, {}, {}}},
        {&EDITION_2012_1_1,
         {"respiratory-rate rules", {NO_AGE, NO_UNITS, {"EmsRespiratoryRate", "130"}}, {},
          {EMS_RATE_INVALID, EMS_RATE_RANGE}}},
        {&EDITION_2012_1_1, {"no head-injury rules", {{"TbiHighestTotalGcs", "5"}}, {Monitors({"<NK>"})}, {}}},
    });
}

}  // namespace
