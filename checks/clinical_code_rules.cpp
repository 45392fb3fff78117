// The built-in rules on coded clinical values: injury diagnoses, E-codes and hospital procedures.
// The code patterns are compiled once per runner, so checking a record compiles nothing and takes nothing
// from the runner's pool.
#include <cctype>
#include <cmath>
#include <cstring>

#include "checks/built_in_rule_support.h"
#include "checks/clinical_code_rules.h"
#include "editions/edition.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/buffer.h"
#include "foundation/text/pattern.h"
#include "schema/field.h"
#include "stores/field_flag_store.h"
#include "stores/kav_sxref.h"

namespace {

// Codes are matched whole and without regard to case.
constexpr const char* E_CODE_PATTERN = "([[:digit:]]{3}($|\\.[[:digit:]]))|([V-Y][[:digit:]]{2,4})";
constexpr const char* ACTIVITY_CODE_PATTERN = "(0[0-2][0-9]\\.[0-9]|030)";
constexpr const char* PROCEDURE_PATTERN = "([[:digit:]]{2}\\.[[:digit:]]{1,2})|([[:digit:]]{7})";
constexpr int16_t IGNORE_CASE = 1;

constexpr const char* DIAGNOSIS_TAG = "InjuryDiagnoses[].InjuryDiagnosis";
constexpr const char* BLANK_REQUIRED = "Blank, required field";
constexpr const char* OUT_OF_RANGE = "Invalid, out of range";

// E-codes of injuries that the standard does not expect under the age of 15.
constexpr const char* ADULT_E_CODES[] = {"810.0", "811.0", "812.0", "813.0", "814.0",
                                         "815.0", "816.0", "817.0", "818.0", "819.0"};
constexpr int32_t CHILD_AGE_LIMIT = 15;
constexpr int32_t UNITS_YEARS = 4;
constexpr double DAYS_PER_YEAR = 365.0;

REGEXP* NewPattern(POOL* pool, const char* pattern) {
    auto* expression = new (pool) REGEXP();
    expression->Compile(pattern, IGNORE_CASE);
    return expression;
}

// Valued, and its text matches pattern.
bool Matches(REGEXP* pattern, SCHEMA_FIELD* field) {
    return field->IsValued() != 0 && pattern->Match(field->GetTextBuffer().Text()) != 0;
}

bool StartsWithDigit(const char* text) {
    return isdigit(static_cast<unsigned char>(text[0])) != 0;
}

// The decimal number at the start of a code, as the C library's atof reads it in the C locale but without
// its hexadecimal form: a code such as "0x350" is 0, not 848.
double LeadingNumber(const char* text) {
    char number[64];
    size_t length = 0;
    while (length < sizeof number - 1 && text[length] != '\0' && strchr("0123456789.eE+-", text[length]) != nullptr)
        ++length;
    memcpy(number, text, length);
    number[length] = '\0';
    return ParseDoubleC(number, nullptr);
}

// Injury codes of the standard's inclusion criteria.
bool IsQualifyingDiagnosis(double code) {
    if (code < 800.0 || code > 959.9) return false;
    return !(code >= 905.0 && code <= 909.9) && !(code >= 910.0 && code <= 924.9) && !(code >= 930.0 && code <= 939.9);
}

bool IsAdultECode(const char* text) {
    for (const char* code : ADULT_E_CODES)
        if (strcmp(text, code) == 0) return true;
    return false;
}

// ---- the procedure key's digest: two independent 64-bit lanes over the key text
struct KEY_DIGEST {
    uint64_t lane[2] = {0xcbf29ce484222325ULL, 0x6a09e667f3bcc909ULL};

    void Add(const char* text) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
            lane[0] = (lane[0] ^ *p) * 0x100000001b3ULL;
            lane[1] = (lane[1] ^ *p) * 0x9e3779b97f4a7c15ULL;
        }
    }
    static uint64_t Mix(uint64_t value) {
        value ^= value >> 30;
        value *= 0xbf58476d1ce4e5b9ULL;
        value ^= value >> 27;
        value *= 0x94d049bb133111ebULL;
        return value ^ (value >> 31);
    }
};

constexpr size_t DIGEST_TEXT_LENGTH = 1 + 32;  // "#" and 32 hex digits

}  // namespace

char* MakeProcedureKey(char* out, const char* code, const char* date, const char* time) {
    const size_t length = strlen(code) + strlen(date) + strlen(time) + 2;
    if (length < PROCEDURE_KEY_SIZE) {
        FormatBounded(out, PROCEDURE_KEY_SIZE, "%s:%s:%s", code, date, time);
        return out;
    }
    KEY_DIGEST digest;
    digest.Add(code);
    digest.Add(":");
    digest.Add(date);
    digest.Add(":");
    digest.Add(time);
    // The head of the text keeps the key readable in the store; the digest keeps it unique.
    const size_t head = PROCEDURE_KEY_SIZE - 1 - DIGEST_TEXT_LENGTH;
    FormatBounded(out, head + 1, "%s:%s:%s", code, date, time);
    FormatBounded(out + head, DIGEST_TEXT_LENGTH + 1, "#%016llx%016llx",
                  static_cast<unsigned long long>(KEY_DIGEST::Mix(digest.lane[0])),
                  static_cast<unsigned long long>(KEY_DIGEST::Mix(digest.lane[1])));
    return out;
}

void KAV_WARNING_CHECKS_RUNNER::CreatePatterns() {
    POOL* pool = PoolOf();
    patterns = new (pool) CODE_PATTERNS();
    patterns->diagnosis = NewPattern(pool, edition().diagnosisPattern);
    patterns->eCode = NewPattern(pool, E_CODE_PATTERN);
    patterns->activity = NewPattern(pool, ACTIVITY_CODE_PATTERN);
    patterns->procedure = NewPattern(pool, PROCEDURE_PATTERN);
}

void KAV_WARNING_CHECKS_RUNNER::DestroyPatterns() {
    if (patterns == nullptr) return;
    delete patterns->procedure;
    delete patterns->activity;
    delete patterns->eCode;
    delete patterns->diagnosis;
    delete patterns;
    patterns = nullptr;
}

int16_t KAV_WARNING_CHECKS_RUNNER::IsValidDiagnosisCode(SCHEMA_FIELD* field) {
    return field->IsValued() == 0 || Matches(patterns->diagnosis, field) ? 1 : 0;
}

int16_t KAV_WARNING_CHECKS_RUNNER::MatchesECodePattern(SCHEMA_FIELD* field) {
    return field->IsValued() == 0 || Matches(patterns->eCode, field) ? 1 : 0;
}

int16_t KAV_WARNING_CHECKS_RUNNER::IsActivityCode(SCHEMA_FIELD* field) {
    return Matches(patterns->activity, field) ? 1 : 0;
}

int16_t KAV_WARNING_CHECKS_RUNNER::IsValidProcedureCode(SCHEMA_FIELD* field) {
    return field->IsValued() == 0 || Matches(patterns->procedure, field) ? 1 : 0;
}

int16_t KAV_WARNING_CHECKS_RUNNER::IsValidECode(SCHEMA_FIELD* field) {
    if (field->IsValued() == 0) return 1;
    // Activity codes (0xx.x, 030) stand among the E-codes; how an edition takes them is in its profile.
    const ACTIVITY_CODE_RULE activity = edition().activityCodes;
    if (activity != ACTIVITY_NOT_KNOWN && IsActivityCode(field) != 0) return activity == ACTIVITY_VALID ? 1 : 0;
    // The range only rules a digit-first code out: its leading number says nothing of what follows it
    // ("850xyz", "8.5e2"), so a code in range must still be written as the pattern's first branch has it.
    const STANDARD_READ_BUFFER text = field->GetTextBuffer();
    if (StartsWithDigit(text.Text())) {
        const double code = LeadingNumber(text.Text());
        if (code < 800.0 || code > 999.9) return 0;
    }
    return MatchesECodePattern(field);
}

void KAV_WARNING_CHECKS_RUNNER::CheckInjuryDiagnoses() {
    SCHEMA_REPEATING_FIELD* diagnoses = RepeatingField(*this, "InjuryDiagnoses");
    SCHEMA_FIELD* diagnosis = Field(DIAGNOSIS_TAG);
    bool qualifying = false;
    ForEachElement(diagnoses, [&] {
        if (IsValidDiagnosisCode(diagnosis) == 0) AddMessage(1, 6901, DIAGNOSIS_TAG, "Invalid Value");
        if (qualifying) return;
        const STANDARD_READ_BUFFER text = diagnosis->GetTextBuffer();
        if (StartsWithDigit(text.Text()) && IsQualifyingDiagnosis(LeadingNumber(text.Text()))) qualifying = true;
    });
    if (qualifying) return;
    AddMessage(2, 6903, DIAGNOSIS_TAG,
               "At least one diagnosis must be provided and meet inclusion criteria (800 - 959.9, except for 905 - "
               "909.9, 910 - 924.9, 930 - 939.9)");
    const bool missing = diagnoses->GetCount() == 0 || AnyElement(diagnoses, [&] {
                             return (diagnosis->IsBlank() != 0 || diagnosis->IsInappropriate() != 0 ||
                                     diagnosis->IsUnknown() != 0) &&
                                    HasFailedFlag(diagnosis) == 0;
                         });
    if (missing) AddMessage(4, 6902, DIAGNOSIS_TAG, BLANK_REQUIRED);
}

void KAV_WARNING_CHECKS_RUNNER::CheckECodes() {
    SCHEMA_FIELD* age = Field("Age");
    SCHEMA_FIELD* units = Field("AgeUnits");
    SCHEMA_FIELD* primary = Field("PrimaryECode");
    SCHEMA_FIELD* additional = Field("AdditionalECode");
    SCHEMA_FIELD* location = Field("LocationECode");
    // Nothing is tested for a value here: an empty date reads 0, so a record without an arrival date counts
    // as a child's.
    bool child = units->GetLong() == UNITS_YEARS && age->GetLong() < CHILD_AGE_LIMIT;
    if (!child) {
        const double days = Field("HospitalArrivalDate")->GetDateTime() - Field("DateOfBirth")->GetDateTime();
        child = std::trunc(days / DAYS_PER_YEAR) < CHILD_AGE_LIMIT;
    }
    const STANDARD_READ_BUFFER primaryText = primary->GetTextBuffer();
    if (child && IsAdultECode(primaryText.Text()))
        AddMessage(4, 1703, "PrimaryECode",
                   "E-code should not be = (810.0, 811.0, 812.0, 813.0, 814.0, 815.0, 816.0, 817.0, 818.0, 819.0) and "
                   "Age < 15");
    if (primary->IsValued() != 0 && additional->IsValued() != 0 &&
        strcmp(primaryText.Text(), additional->GetTextBuffer().Text()) == 0)
        AddMessage(4, 1902, "AdditionalECode", "If completed, Additional E-Code cannot be equal to Primary E-Code");

    // Only editions that report activity codes keep them out of "out of range".
    const bool reportsActivity = edition().activityCodes == ACTIVITY_REPORTED;
    auto outOfRange = [&](SCHEMA_FIELD* code) {
        return code->IsValued() != 0 && IsValidECode(code) == 0 && !(reportsActivity && IsActivityCode(code) != 0);
    };
    if (outOfRange(primary)) AddMessage(1, 1701, "PrimaryECode", OUT_OF_RANGE);
    if (outOfRange(additional)) AddMessage(1, 1901, "AdditionalECode", OUT_OF_RANGE);
    if (location->IsValued() != 0 && (location->GetLong() < 0 || location->GetLong() > 9))
        AddMessage(1, 1801, "LocationECode", OUT_OF_RANGE);
    if (reportsActivity && IsActivityCode(primary) != 0)
        AddMessage(3, 1705, "PrimaryECode",
                   "E-code should not be an activity code. Primary E-Code must be within the range of E800-999.9");
}

void KAV_WARNING_CHECKS_RUNNER::CheckHospitalProcedures() {
    static const char* const CODE = "HospitalProcedures[].HospitalProcedure";
    static const char* const DATE = "HospitalProcedures[].HospitalProcedureStartDate";
    static const char* const TIME = "HospitalProcedures[].HospitalProcedureStartTime";
    SCHEMA_REPEATING_FIELD* procedures = RepeatingField(*this, "HospitalProcedures");
    if (procedures->IsValued() == 0) return;
    SCHEMA_FIELD* code = Field(CODE);
    SCHEMA_FIELD* date = Field(DATE);
    SCHEMA_FIELD* time = Field(TIME);
    if (procedureKeys != nullptr) procedureKeys->Clear();
    ForEachElement(procedures, [&] {
        if (IsValidProcedureCode(code) == 0) AddMessage(1, 6501, CODE, "Invalid Value");
        const bool realCode = HasRealValue(code) != 0, realDate = HasRealValue(date) != 0,
                   realTime = HasRealValue(time) != 0;
        if (realCode && realDate && realTime && procedureKeys != nullptr) {
            char codeText[256], dateText[256], timeText[256];
            EXTERNAL_BUFFER codeBuffer(codeText, sizeof codeText), dateBuffer(dateText, sizeof dateText),
                timeBuffer(timeText, sizeof timeText);
            code->GetText(codeBuffer);
            date->GetText(dateBuffer);
            time->GetText(timeBuffer);
            char key[PROCEDURE_KEY_SIZE];
            MakeProcedureKey(key, codeText, dateText, timeText);
            char seen[8];
            if (procedureKeys->Get(seen, sizeof seen, key) != nullptr)
                AddMessage(1, 6502, CODE, "Procedures with the same code cannot have the same Hospital Procedure Start "
                                          "Date and Time");
            procedureKeys->Set(key, PROCEDURE_KEY_VALUE);
        }
        if (realCode || realDate || realTime) {
            if (code->IsBlank() != 0) AddMessage(4, 6503, CODE, BLANK_REQUIRED);
            if (date->IsBlank() != 0) AddMessage(4, 6609, DATE, BLANK_REQUIRED);
            if (time->IsBlank() != 0) AddMessage(4, 6708, TIME, BLANK_REQUIRED);
        }
    });
}
