// The built-in rules that compute with dates, ages and clinical scores: date of birth and age, arrival after
// the incident, coma-scale totals, respiratory rates and the head-injury rules. Levels, texts and which of
// them exist differ between editions and are read from the profile.
#include <cmath>
#include <initializer_list>

#include "checks/built_in_rule_support.h"
#include "editions/edition.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/date_time.h"
#include "schema/field.h"
#include "stores/field_flag_store.h"

namespace {

// Converts a day difference into years for the too-old check and ignores leap days. For example,
// 43,900 days / 365 is about 120.3 years, which exceeds OLDEST_AGE_YEARS, so rule 612 is reported.
constexpr double DAYS_PER_YEAR = 365.0;
constexpr double OLDEST_AGE_YEARS = 120.0;
constexpr double ARRIVAL_DAYS_LIMIT = 30.0;

// These are the codes read from AgeUnits with GetLong. Any other code matches no case in
// CheckAgeAgainstDates, so it never reports a mismatch.
enum AGE_UNITS : int32_t { UNITS_HOURS = 1, UNITS_DAYS = 2, UNITS_MONTHS = 3, UNITS_YEARS = 4 };

constexpr const char* AGE_MISMATCH = "Ed/Hospital Arrival Date minus Date of Birth must equal submitted Age";
constexpr const char* AGE_REQUIRED =
    "Blank, required to complete when Date of Birth is less than 24 hours or Not Recorded/Not Known";

// One vital sign with its two respiratory-rate rules.
struct RESPIRATORY_RULES {
    const char* path;
    int32_t invalidRule;  // level 1
    int32_t rangeRule;
    int32_t rangeLevel;
};
// CheckRespiratoryRates makes one pass per entry. The invalid rule is always raised at level 1.
// The range rule uses the entry's own level: 3 for the field rate and 2 for the hospital rate.
constexpr RESPIRATORY_RULES RESPIRATORY_FIELDS[] = {
    {"EmsRespiratoryRate", 3801, 3803, 3},
    {"RespiratoryRate", 5001, 5005, 2},
};
constexpr const char* RATE_INVALID =
    "Invalid value.  RR cannot be > 99 for age in years >= 6 OR RR cannot be > 120 for age in years < 6.  If age and "
    "age units are not valued, RR cannot be > 120.";
constexpr const char* RATE_OUT_OF_RANGE =
    "Invalid, out of range.  RR cannot be > 99 and <=120 for age in years < 6.  If age and age units are not valued, "
    "RR cannot be > 99.";
// This is the highest rate allowed for anyone judged not young.
constexpr int32_t ADULT_RATE_LIMIT = 99;
// This is the highest rate allowed for a young or unknown age. A rate above 99 and up to 120 is
// still flagged as out of range.
constexpr int32_t CHILD_RATE_LIMIT = 120;

// The message of the cerebral-monitor rule is composed from these pieces (two blanks at each join).
constexpr const char* MONITOR_TEXT[] = {
    "If Highest GCS Total <= 8 within the first 24 hours OR Highest GCS Motor score <= 3 within ",
    "the first 24 hrs of ED/hospital arrival, AND at least one injury is in AIS head region, ",
    "then Cerebral Monitor cannot be NK/NR",
};
constexpr int32_t SEVERE_GCS_TOTAL = 8;
constexpr int32_t SEVERE_GCS_MOTOR = 3;
constexpr int32_t HEAD_REGION = 1;

// Turns the field's integer flag into a bool, so that any nonzero value counts as valued.
bool Valued(SCHEMA_FIELD* field) {
    return field->IsValued() != 0;
}

// Callers treat the result as days. It is negative when `to` comes before `from`.
double DaysBetween(SCHEMA_FIELD* from, SCHEMA_FIELD* to) {
    return to->GetDateTime() - from->GetDateTime();
}

struct CALENDAR_DATE {
    int32_t year = 0, month = 0, day = 0;
};

// The 16-bit parts are widened to int32_t, so the subtractions in CheckAgeAgainstDates can go
// negative without wrapping.
CALENDAR_DATE Decode(SCHEMA_FIELD* field) {
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(field->GetDateTime(), &year, &month, &day);
    return {year, month, day};
}

// The component reads value, or is not known.
bool IsOr(SCHEMA_FIELD* field, int32_t value) {
    // Used by the extreme-total shortcuts, where an unknown component is taken as matching the
    // extreme.
    return field->GetLong() == value || field->IsUnknown() != 0;
}

}  // namespace

void KAV_WARNING_CHECKS_RUNNER::CheckDateOfBirth() {
    const AGE_RULE_PROFILE& rules = edition().ageRules;
    SCHEMA_FIELD* birth = Field("DateOfBirth");
    SCHEMA_FIELD* arrival = Field("HospitalArrivalDate");
    if (IsUntouchedBlank(birth) != 0) AddMessage(rules.dobBlankLevel, 603, "DateOfBirth", rules.dobBlankText);
    // Runs only when both dates are valued, because DaysBetween reads both date-times.
    if (Valued(arrival) && Valued(birth) && DaysBetween(birth, arrival) / DAYS_PER_YEAR > OLDEST_AGE_YEARS)
        AddMessage(rules.dobTooOldLevel, 612, "DateOfBirth", rules.dobTooOldText);
    // Age counts as missing when either the number or its units is absent.
    const bool ageMissing = !Valued(Field("Age")) || !Valued(Field("AgeUnits"));
    const bool failed = HasFailedFlag(birth) != 0;
    // Both of these rules are enabled per edition. A field that carries a failed flag is not
    // reported again here.
    if (rules.dobNotApplicableRule != 0 && birth->IsInappropriate() != 0 && !failed && ageMissing)
        AddMessage(2, 613, "DateOfBirth", "Not Applicable, complete variables: Age and Age Units if less than 24 hours");
    if (rules.dobNotKnownRule != 0 && birth->IsUnknown() != 0 && !failed && ageMissing)
        AddMessage(3, 605, "DateOfBirth", "Not Known/Not Recorded, complete variables: Age and Age Units");
}

void KAV_WARNING_CHECKS_RUNNER::CheckAge() {
    SCHEMA_FIELD* birth = Field("DateOfBirth");
    SCHEMA_FIELD* arrival = Field("HospitalArrivalDate");
    SCHEMA_FIELD* age = Field("Age");
    SCHEMA_FIELD* units = Field("AgeUnits");
    const bool dates = Valued(birth) && Valued(arrival);
    if (dates && Valued(age) && Valued(units)) CheckAgeAgainstDates(birth, arrival, age, units);
    // When both dates are valued they determine the age, so an unknown age is reported as a
    // mismatch.
    if (dates && age->IsUnknown() != 0) AddMessage(3, 704, "Age", AGE_MISMATCH);
    // A blank age is reported only when fewer than two whole days separate the dates. For example,
    // 1.9 days truncates to 1 and is reported, while 2.5 truncates to 2 and passes.
    if (dates && age->IsBlank() != 0 && std::trunc(DaysBetween(birth, arrival)) < 2.0)
        AddMessage(3, 704, "Age", AGE_MISMATCH);
    // A number without units cannot be compared with the dates, so it counts as a mismatch.
    if (dates && Valued(age) && !Valued(units)) AddMessage(3, 704, "Age", AGE_MISMATCH);

    // Age and units are required when the date of birth cannot give them: not known, not recorded, or
    // the day of arrival.
    const bool notRecorded = birth->IsBlank() != 0 && birth->IsModified() != 0;
    // Compares the full date-time values, so the two must be exactly equal, not just on the same
    // calendar day.
    const bool sameDay = dates && birth->GetDateTime() == arrival->GetDateTime();
    // None of the three cases applies, so the date of birth can yield the age and the
    // required-field checks are skipped.
    if (birth->IsUnknown() == 0 && !notRecorded && !sameDay) return;
    const int16_t level = edition().ageRules.ageBlankLevel;
    if (IsUntouchedBlank(age) != 0) AddMessage(level, 703, "Age", AGE_REQUIRED);
    if (IsUntouchedBlank(units) != 0) AddMessage(level, 803, "AgeUnits", AGE_REQUIRED);
}

void KAV_WARNING_CHECKS_RUNNER::CheckAgeAgainstDates(SCHEMA_FIELD* dateOfBirth, SCHEMA_FIELD* arrival,
                                                     SCHEMA_FIELD* age, SCHEMA_FIELD* units) {
    const CALENDAR_DATE born = Decode(dateOfBirth);
    const CALENDAR_DATE came = Decode(arrival);
    // The birthday has not yet come in the arrival year. For example, with birth on day 20 of
    // month 5 and arrival on day 19 of month 5 ten years later, this is true and years is 9.
    const bool beforeBirthday = came.month < born.month || (came.month == born.month && came.day < born.day);
    const int32_t years = came.year - born.year - (beforeBirthday ? 1 : 0);
    // In the same example, months is 10*12 + 5 - 5 - 1 = 119, because day 19 is before day 20.
    const int32_t months = (came.year - born.year) * 12 + came.month - born.month - (came.day < born.day ? 1 : 0);
    // As an unsigned 16-bit number an arrival before the birth is a great many days.
    const auto days = static_cast<uint16_t>(DatePart(DaysBetween(dateOfBirth, arrival)));
    const int32_t given = age->GetLong();
    bool differs = false;
    switch (units->GetLong()) {
        case UNITS_YEARS: differs = given != years; break;
        case UNITS_MONTHS: differs = given != months; break;
        case UNITS_DAYS: differs = given != days; break;
        // An age in hours passes while the dates are at most one day apart. The given number of
        // hours is not compared.
        case UNITS_HOURS: differs = days > 1; break;
        default: break;
    }
    if (differs) AddMessage(3, 704, "Age", AGE_MISMATCH);
}

void KAV_WARNING_CHECKS_RUNNER::CheckArrivalAfterIncident() {
    SCHEMA_FIELD* arrival = Field("HospitalArrivalDate");
    SCHEMA_FIELD* incident = Field("IncidentDate");
    // The difference must be strictly more than 30 days, so exactly 30 days passes.
    if (Valued(arrival) && Valued(incident) && DaysBetween(incident, arrival) > ARRIVAL_DAYS_LIMIT)
        AddMessage(3, 4513, "HospitalArrivalDate",
                   "Ed/Hospital Arrival Date minus Injury Incident Date must be less than 30 days");
}

// Returns 1 when the total agrees with its components and 0 when it does not. The edition flag
// chooses between the older rule set and the newer one.
int16_t KAV_WARNING_CHECKS_RUNNER::IsGcsTotalConsistent(const char* totalPath, const char* eyePath,
                                                       const char* verbalPath, const char* motorPath) {
    SCHEMA_FIELD* total = Field(totalPath);
    SCHEMA_FIELD* eye = Field(eyePath);
    SCHEMA_FIELD* verbal = Field(verbalPath);
    SCHEMA_FIELD* motor = Field(motorPath);
    // given counts the valued components, and sum adds only those.
    int32_t given = 0, sum = 0;
    for (SCHEMA_FIELD* component : {eye, verbal, motor}) {
        if (!Valued(component)) continue;
        ++given;
        sum += component->GetLong();
    }
    const int32_t score = total->GetLong();
    if (edition().ageRules.olderGcsConsistency != 0) {
        // 2009.1.1: a total alone, or the extremes with unknown components, pass; otherwise all three must
        // be given and add up. The extremes read the total without a value test.
        if (!Valued(total) && (given == 3 || given == 0)) return 1;
        // A total in the scale's range of 3 to 15 with none of its components given passes.
        if (Valued(total) && score >= 3 && score <= 15 && given == 0) return 1;
        if (score == 3 && IsOr(eye, 1) && IsOr(verbal, 1) && IsOr(motor, 1)) return 1;
        if (score == 15 && IsOr(eye, 4) && IsOr(verbal, 5) && IsOr(motor, 6)) return 1;
        // In the older rules, a total with only some components given, and not matched by an
        // extreme, fails.
        if (given < 3) return 0;
        return sum == score ? 1 : 0;
    }
    // A missing component scores at least 1, so the total must exceed what the given ones add up to.
    if (!Valued(total)) return 1;
    if (given == 3) return sum == score ? 1 : 0;
    // Two components given. For example, eye 4 and verbal 5 against a total of 9 gives 9 >= 9 and
    // fails, because the missing motor score adds at least 1. A total of 10 passes.
    if (given == 2) return sum >= score ? 0 : 1;
    // One component given. The two missing ones add at least 2, so motor 6 needs a total above 7.
    if (given == 1) return sum + 1 >= score ? 0 : 1;
    // A total with no components given passes in the newer rules.
    return 1;
}

int16_t KAV_WARNING_CHECKS_RUNNER::IsGcsTotalWithoutComponents(const char* total, const char* eye, const char* verbal,
                                                              const char* motor) {
    // Returns 1 only when the total is valued and at least one component is blank. Otherwise it
    // returns 0.
    if (!Valued(Field(total))) return 0;
    return Field(eye)->IsBlank() != 0 || Field(verbal)->IsBlank() != 0 || Field(motor)->IsBlank() != 0 ? 1 : 0;
}

void KAV_WARNING_CHECKS_RUNNER::CheckGcsTotals() {
    if (IsGcsTotalConsistent("EmsTotalGcs", "EmsGcsEye", "EmsGcsVerbal", "EmsGcsMotor") == 0)
        AddMessage(4, 4303, "EmsTotalGcs",
                   "Initial Field GCS - Total does not equal the sum of Initial Field GCS - Eye, Initial Field GCS - "
                   "Verbal, and Initial Field GCS - Motor");
    if (IsGcsTotalConsistent("TotalGcs", "GcsEye", "GcsVerbal", "GcsMotor") == 0)
        AddMessage(4, 5703, "TotalGcs",
                   "Initial ED/Hospital GCS - Total does not equal the sum of Initial ED/Hospital GCS - Eye, Initial "
                   "ED/Hospital GCS - Verbal, and Initial ED/Hospital GCS - Motor");
    // Rule 5704 exists only in editions that enable it, and it checks only the hospital fields.
    if (edition().ageRules.gcsWithoutComponents != 0 &&
        IsGcsTotalWithoutComponents("TotalGcs", "GcsEye", "GcsVerbal", "GcsMotor") == 1)
        AddMessage(4, 5704, "TotalGcs", "Initial ED/Hospital GCS - Total is valued but components are blank");
}

void KAV_WARNING_CHECKS_RUNNER::CheckRespiratoryRates() {
    SCHEMA_FIELD* age = Field("Age");
    SCHEMA_FIELD* units = Field("AgeUnits");
    const bool ageMissing = !Valued(age) || !Valued(units);
    // These values are read even when missing, but in that case young is already true through
    // ageMissing.
    const int32_t years = age->GetLong();
    const int32_t unit = units->GetLong();
    // Children under six years (72 months) breathe faster; an unknown age is judged as a child's.
    const bool young = ageMissing || (unit == UNITS_YEARS && years < 6) || (unit == UNITS_MONTHS && years < 72) ||
                       unit == UNITS_HOURS || unit == UNITS_DAYS;
    for (const RESPIRATORY_RULES& rules : RESPIRATORY_FIELDS) {
        SCHEMA_FIELD* rate = Field(rules.path);
        if (!Valued(rate)) continue;
        const int32_t value = rate->GetLong();
        // Worked cases: age 4 years with rate 110 passes this check but triggers the range rule
        // below. An adult with rate 110 triggers only this invalid rule.
        if ((young && value > CHILD_RATE_LIMIT) || (!young && value > ADULT_RATE_LIMIT))
            AddMessage(1, rules.invalidRule, rules.path, RATE_INVALID);
        // A missing age with a rate above 120 triggers both rules, because ageMissing alone
        // satisfies this second test.
        if ((young && value > ADULT_RATE_LIMIT && value <= CHILD_RATE_LIMIT) || (ageMissing && value > ADULT_RATE_LIMIT))
            AddMessage(rules.rangeLevel, rules.rangeRule, rules.path, RATE_OUT_OF_RANGE);
    }
}

void KAV_WARNING_CHECKS_RUNNER::CheckTbiGcs() {
    SCHEMA_FIELD* total = Field("TbiHighestTotalGcs");
    SCHEMA_FIELD* motor = Field("TbiGcsMotor");
    // Compares only when both values are given, because a total can never be below its motor part.
    if (Valued(total) && Valued(motor) && total->GetLong() < motor->GetLong())
        AddMessage(2, 10003, "TbiHighestTotalGcs",
                   "Highest GCS Total cannot be less than GCS Motor Component of Highest GCS Total");
}

void KAV_WARNING_CHECKS_RUNNER::CheckTbiCerebralMonitor() {
    SCHEMA_FIELD* total = Field("TbiHighestTotalGcs");
    SCHEMA_FIELD* motor = Field("TbiGcsMotor");
    // Either a low total or a low motor score counts as severe, and each is tested only when
    // valued.
    const bool severe = (Valued(total) && total->GetLong() <= SEVERE_GCS_TOTAL) ||
                        (Valued(motor) && motor->GetLong() <= SEVERE_GCS_MOTOR);
    if (!severe) return;

    SCHEMA_REPEATING_FIELD* codes = RepeatingField(*this, "AisCodes");
    SCHEMA_FIELD* region = Field("AisCodes[].IssRegion");
    bool head = false;
    // The loop stops at the first element whose region equals HEAD_REGION.
    for (int16_t moved = codes->First(); moved >= 0; moved = codes->Next()) {
        if (Valued(region) && region->GetLong() == HEAD_REGION) {
            head = true;
            break;
        }
    }
    if (!head) return;

    // Each piece ends with a blank, and the format adds another, which gives the two blanks at
    // each join.
    FormatBounded(column[5], RUNNER_COLUMN_SIZE, "%s %s %s", MONITOR_TEXT[0], MONITOR_TEXT[1], MONITOR_TEXT[2]);
    SCHEMA_FIELD* monitor = Field("TbiCerebralMonitors[].TbiCerebralMonitor");
    // Reported once if any monitor element is unknown or blank, no matter how many elements there
    // are.
    if (AnyElement(RepeatingField(*this, "TbiCerebralMonitors"),
                   [&] { return monitor->IsUnknown() != 0 || monitor->IsBlank() != 0; }))
        AddMessage(2, 10303, "TbiCerebralMonitor", column[5]);
}
