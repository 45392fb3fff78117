// The AIS predot checker and the warning runner's predot check.
#include "checks/predot_checker.h"

#include "checks/warning_checks_runner.h"

// ---- placeholders until the predot checks are built: no lookup is opened and nothing is flagged.
KAV_PREDOT_CHECKER::KAV_PREDOT_CHECKER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* recordObject)
    : record(recordObject), due7004(0), due7005(0), due7006(0), due9906(0), due9907(0), seen1998(0), seen2005(0),
      due9905(0), groupSeen{}, lookup(nullptr) {}
KAV_PREDOT_CHECKER::~KAV_PREDOT_CHECKER() {}
void KAV_PREDOT_CHECKER::ClearRecordFlags() {}
void KAV_PREDOT_CHECKER::CheckRecord() {}
void KAV_PREDOT_CHECKER::ClearFileFlags() {}
void KAV_PREDOT_CHECKER::AccumulateRecord() {}
void KAV_PREDOT_CHECKER::DeriveFileFlags() {}
int16_t KAV_PREDOT_CHECKER::HasMultipleVersionGroups() { return 0; }
void KAV_PREDOT_CHECKER::LookupCode(const char*, int16_t*, SCHEMA_FIELD*) {}
void KAV_WARNING_CHECKS_RUNNER::CheckPredotVersions() {}
