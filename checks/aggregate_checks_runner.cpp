// The file-level checks.
#include "checks/aggregate_checks_runner.h"

// ---- placeholders until the file-level checks are built: nothing is checked.
KAV_AGGREGATE_CHECKS_RUNNER::KAV_AGGREGATE_CHECKS_RUNNER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT*,
                                                         KAV_MESSAGE_PROCESSOR*) {}
KAV_AGGREGATE_CHECKS_RUNNER::~KAV_AGGREGATE_CHECKS_RUNNER() {}
bool KAV_AGGREGATE_CHECKS_RUNNER::IsReady() const { return true; }
int32_t KAV_AGGREGATE_CHECKS_RUNNER::Start(int16_t) { return 0; }
void KAV_AGGREGATE_CHECKS_RUNNER::Stop() {}
int32_t KAV_AGGREGATE_CHECKS_RUNNER::Clear() { return 0; }
int16_t KAV_AGGREGATE_CHECKS_RUNNER::CheckRecord() { return 0; }
void KAV_AGGREGATE_CHECKS_RUNNER::CheckFile() {}
