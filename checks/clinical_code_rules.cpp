// The built-in rules on coded clinical values: injury diagnoses, E-codes and hospital procedures.
#include "checks/warning_checks_runner.h"

// ---- placeholders until the rules are built.
void KAV_WARNING_CHECKS_RUNNER::CreatePatterns() {}
void KAV_WARNING_CHECKS_RUNNER::DestroyPatterns() {}
int16_t KAV_WARNING_CHECKS_RUNNER::IsValidDiagnosisCode(SCHEMA_FIELD*) { return 1; }
int16_t KAV_WARNING_CHECKS_RUNNER::MatchesECodePattern(SCHEMA_FIELD*) { return 1; }
int16_t KAV_WARNING_CHECKS_RUNNER::IsActivityCode(SCHEMA_FIELD*) { return 0; }
int16_t KAV_WARNING_CHECKS_RUNNER::IsValidECode(SCHEMA_FIELD*) { return 1; }
int16_t KAV_WARNING_CHECKS_RUNNER::IsValidProcedureCode(SCHEMA_FIELD*) { return 1; }
void KAV_WARNING_CHECKS_RUNNER::CheckInjuryDiagnoses() {}
void KAV_WARNING_CHECKS_RUNNER::CheckECodes() {}
void KAV_WARNING_CHECKS_RUNNER::CheckHospitalProcedures() {}
