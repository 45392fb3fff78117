// The built-in rules that compute with dates, ages and clinical scores: date of birth and age, arrival after
// the incident, coma-scale totals, respiratory rates and the head-injury rules.
#include "checks/warning_checks_runner.h"

// ---- placeholders until the rules are built.
void KAV_WARNING_CHECKS_RUNNER::CheckDateOfBirth() {}
void KAV_WARNING_CHECKS_RUNNER::CheckAge() {}
void KAV_WARNING_CHECKS_RUNNER::CheckAgeAgainstDates(SCHEMA_FIELD*, SCHEMA_FIELD*, SCHEMA_FIELD*, SCHEMA_FIELD*) {}
void KAV_WARNING_CHECKS_RUNNER::CheckArrivalAfterIncident() {}
int16_t KAV_WARNING_CHECKS_RUNNER::IsGcsTotalConsistent(const char*, const char*, const char*, const char*) {
    return 1;
}
int16_t KAV_WARNING_CHECKS_RUNNER::IsGcsTotalWithoutComponents(const char*, const char*, const char*, const char*) {
    return 0;
}
void KAV_WARNING_CHECKS_RUNNER::CheckGcsTotals() {}
void KAV_WARNING_CHECKS_RUNNER::CheckRespiratoryRates() {}
void KAV_WARNING_CHECKS_RUNNER::CheckTbiGcs() {}
void KAV_WARNING_CHECKS_RUNNER::CheckTbiCerebralMonitor() {}
