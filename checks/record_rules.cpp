// The built-in presence and content rules: AIS severity, code lengths, AIS version, local ISS, transport
// mode, restraints and airbags, ZIP codes, ED and hospital discharge, signs of life, VTE prophylaxis.
#include "checks/warning_checks_runner.h"

// ---- placeholders until the rules are built.
void KAV_WARNING_CHECKS_RUNNER::CheckAisSeverity() {}
void KAV_WARNING_CHECKS_RUNNER::CheckCodeLengths() {}
void KAV_WARNING_CHECKS_RUNNER::CheckMinimumLength(const char*, uint16_t) {}
void KAV_WARNING_CHECKS_RUNNER::CheckAisVersion() {}
void KAV_WARNING_CHECKS_RUNNER::CheckIssLocal() {}
void KAV_WARNING_CHECKS_RUNNER::CheckTransportMode() {}
void KAV_WARNING_CHECKS_RUNNER::CheckRestraintsAndAirbags() {}
void KAV_WARNING_CHECKS_RUNNER::CheckZipCodes() {}
void KAV_WARNING_CHECKS_RUNNER::CheckEdDischarge() {}
void KAV_WARNING_CHECKS_RUNNER::CheckHospitalDischargeDisposition() {}
void KAV_WARNING_CHECKS_RUNNER::CheckSignsOfLife() {}
void KAV_WARNING_CHECKS_RUNNER::CheckDeathInEd() {}
void KAV_WARNING_CHECKS_RUNNER::CheckVteProphylaxis() {}
int16_t KAV_WARNING_CHECKS_RUNNER::IsValidZip(const char*) { return 1; }
int16_t KAV_WARNING_CHECKS_RUNNER::HasHospitalStay() { return 0; }
