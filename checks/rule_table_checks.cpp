// The eleven rule-table runs and the three condition languages of the IFVALUE tables.
#include <cstring>

#include "checks/warning_checks_runner.h"
#include "foundation/date_time.h"
#include "foundation/port/c_locale.h"
#include "schema/field.h"
#include "validator/field_flag_store.h"

namespace {

uint16_t YearOf(SCHEMA_FIELD* field) {
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(field->GetDateTime(), &year, &month, &day);
    return year;
}

}  // namespace

void KAV_WARNING_CHECKS_RUNNER::TestCondition1(SCHEMA_FIELD* field, const char* condition, const char* text,
                                               int16_t inGroup) {
    bool holds;
    if (strcmp(condition, "<Blank>") == 0) {
        holds = inGroup != 0 ? field->IsBlank() != 0 : IsUntouchedBlank(field) != 0;
    } else if (strcmp(condition, "<Not Recorded>") == 0) {
        holds = inGroup == 0 && field->IsBlank() != 0 && field->IsModified() != 0 && HasFailedFlag(field) == 0;
    } else if (strcmp(condition, "<Not Known>") == 0) {
        holds = field->IsUnknown() != 0 && HasFailedFlag(field) == 0;
    } else if (strcmp(condition, "<849.x>") == 0) {
        holds = strncmp(field->GetTextBuffer().Text(), "849", 3) == 0;
    } else if (strcmp(condition, "<Not Applicable>") == 0) {
        holds = field->IsInappropriate() != 0 && HasFailedFlag(field) == 0;
    } else if (strcmp(condition, "<Not Blank>") == 0) {
        holds = HasRealValue(field) != 0;
    } else if (condition[0] == '>') {
        // The ">" and the character after it are skipped.
        const char* number = condition[1] != '\0' ? condition + 2 : condition + 1;
        holds = field->IsValued() != 0 && field->GetLong() > ParseLong32(number);
    } else if (strcmp(condition, "<prior to 1993>") == 0) {
        holds = field->IsValued() != 0 && YearOf(field) < 1993;
    } else {
        holds = field->IsValued() != 0 && field->GetLong() == ParseLong32(condition);
    }
    if (holds) AddMessage(ParseLong32(column[3]), ParseLong32(column[2]), column[0], text);
}

// ---- placeholders until the table runs are built: the tables load, and no row is tested yet.
int16_t KAV_WARNING_CHECKS_RUNNER::RunDtEarlyTable() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunDtLaterTable() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunDtRangeTable() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue1Table() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue2Table() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunIfValue3Table() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunLosDiffTable() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunSdtErlTmTable() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunSdtLtrTmTable() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunIntRangeTable() { return -1; }
int16_t KAV_WARNING_CHECKS_RUNNER::RunTotalLosTable() { return -1; }
void KAV_WARNING_CHECKS_RUNNER::ReportEmptyGroup(SCHEMA_FIELD*, const char*, const char*) {}
int16_t KAV_WARNING_CHECKS_RUNNER::TestCondition2(SCHEMA_FIELD*, const char*) { return 0; }
void KAV_WARNING_CHECKS_RUNNER::CheckConditionPair(SCHEMA_FIELD*, const char*, SCHEMA_FIELD*, const char*,
                                                   const char*) {}
int16_t KAV_WARNING_CHECKS_RUNNER::TestCondition3(SCHEMA_FIELD*, const char*) { return 0; }
