// The warning runner's life cycle and the fixed order in which it runs every record-level check.
#include "checks/warning_checks_runner.h"

#include "checks/parameter_server.h"
#include "checks/predot_checker.h"
#include "editions/edition.h"
#include "schema/field.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "stores/data_files.h"
#include "stores/field_flag_store.h"
#include "stores/kav_sxref.h"
#include "stores/kav_temporary_file.h"
#include "stores/message_processor.h"

namespace {

// Number of key buffers the procedure-key store is made with.
constexpr int16_t PROCEDURE_KEY_BUFFERS = 3;

using BUILT_IN_OPERATION = void (KAV_WARNING_CHECKS_RUNNER::*)();

// The operation behind each entry of an edition's built-in check list.
constexpr BUILT_IN_OPERATION BUILT_IN_OPERATIONS[] = {
    &KAV_WARNING_CHECKS_RUNNER::CheckInjuryDiagnoses,
    &KAV_WARNING_CHECKS_RUNNER::CheckDateOfBirth,
    &KAV_WARNING_CHECKS_RUNNER::CheckAge,
    &KAV_WARNING_CHECKS_RUNNER::CheckECodes,
    &KAV_WARNING_CHECKS_RUNNER::CheckGcsTotals,
    &KAV_WARNING_CHECKS_RUNNER::CheckArrivalAfterIncident,
    &KAV_WARNING_CHECKS_RUNNER::CheckHospitalProcedures,
    &KAV_WARNING_CHECKS_RUNNER::CheckAisVersion,
    &KAV_WARNING_CHECKS_RUNNER::CheckIssLocal,
    &KAV_WARNING_CHECKS_RUNNER::CheckTransportMode,
    &KAV_WARNING_CHECKS_RUNNER::CheckRestraintsAndAirbags,
    &KAV_WARNING_CHECKS_RUNNER::CheckZipCodes,
    &KAV_WARNING_CHECKS_RUNNER::CheckDeathInEd,
    &KAV_WARNING_CHECKS_RUNNER::CheckEdDischarge,
    &KAV_WARNING_CHECKS_RUNNER::CheckHospitalDischargeDisposition,
    &KAV_WARNING_CHECKS_RUNNER::CheckRespiratoryRates,
    &KAV_WARNING_CHECKS_RUNNER::CheckSignsOfLife,
    &KAV_WARNING_CHECKS_RUNNER::RunTbiVteChecks,
};
// Each built-in check id from the edition's list indexes this table, so it must hold exactly one
// operation per id up to CHECK_TBI_VTE, in the ids' order; an id added without an operation stops
// the build here.
static_assert(sizeof BUILT_IN_OPERATIONS / sizeof BUILT_IN_OPERATIONS[0] == CHECK_TBI_VTE + 1);

}  // namespace

// The table pointers and other owned pointers start null, so Destroy can tell what Create actually
// made.
KAV_WARNING_CHECKS_RUNNER::KAV_WARNING_CHECKS_RUNNER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* recordObject,
                                                     KAV_MESSAGE_PROCESSOR* recordStore)
    : record(recordObject),
      store(recordStore),
      column{},
      procedureKeyFile(nullptr),
      table{},
      procedureKeys(nullptr),
      predotChecker(nullptr),
      patterns(nullptr) {
    Create();
}

KAV_WARNING_CHECKS_RUNNER::~KAV_WARNING_CHECKS_RUNNER() {
    Destroy();
}

// Everything comes from the runner's pool and goes back in the reverse order (Destroy).
void KAV_WARNING_CHECKS_RUNNER::Create() {
    POOL* pool = PoolOf();
    procedureKeyFile = new (pool) KAV_TEMPORARY_FILE(TempDirectory);
    // With no scratch file, procedureKeys stays null: the runner is not ready, and no tables,
    // patterns or predot checker are made.
    if (!procedureKeyFile->IsCreated()) return;
    procedureKeys = new (pool) KAV_SXREF(procedureKeyFile->path, PROCEDURE_KEY_BUFFERS, 1, 1);
    // One parameter server per rule table, all made before OpenTables opens them.
    for (KAV_PARAMETER_SERVER*& server : table) server = new (pool) KAV_PARAMETER_SERVER();
    if (edition().predot != PREDOT_NONE) predotChecker = new (pool) KAV_PREDOT_CHECKER(record);
    CreatePatterns();
    OpenTables();
}

bool KAV_WARNING_CHECKS_RUNNER::HasFailed() const {
    // False until the procedure-key store exists, so a runner that got no scratch file is not
    // ready but has not failed.
    return procedureKeys != nullptr && procedureKeys->HasFailed();
}

void KAV_WARNING_CHECKS_RUNNER::Destroy() {
    // A non-null procedureKeys means Create passed the scratch-file test and made everything else,
    // which is released here in the reverse of Create's order.
    if (procedureKeys != nullptr) {
        CloseTables();
        DestroyPatterns();
        delete predotChecker;
        predotChecker = nullptr;
        for (int i = RULE_TABLE_COUNT - 1; i >= 0; --i) {
            delete table[i];
            table[i] = nullptr;
        }
        delete procedureKeys;
        procedureKeys = nullptr;
    }
    // The scratch file is made even when Create returns early, so it is deleted outside the guard;
    // the nulled pointers make a second Destroy do nothing.
    delete procedureKeyFile;
    procedureKeyFile = nullptr;
}

void KAV_WARNING_CHECKS_RUNNER::OpenTables() {
    // Table i opens the file DATA_FILE_DTEARLY + i places past the start, so TABLE_TOTALLOS (10)
    // opens the eleventh file; the enum order must match DATA_FILE_NAMES.
    for (uint16_t i = 0; i < RULE_TABLE_COUNT; ++i) OpenTable(table[i], DATA_FILE_NAMES[DATA_FILE_DTEARLY + i]);
    PrepareTables();
}

void KAV_WARNING_CHECKS_RUNNER::OpenTable(KAV_PARAMETER_SERVER* server, const char* fileName) {
    char path[DATA_PATH_SIZE];
    server->Open(MakeDataFilePath(fileName, path));
}

void KAV_WARNING_CHECKS_RUNNER::CloseTables() {
    // Closes from the last table to the first, skipping any server that was never made.
    for (int i = RULE_TABLE_COUNT - 1; i >= 0; --i)
        if (table[i] != nullptr) table[i]->Close();
}

void KAV_WARNING_CHECKS_RUNNER::ReadCommonColumns(KAV_PARAMETER_SERVER* server) {
    // Only columns 0 to 4; each token is cut to RUNNER_COLUMN_SIZE, leaving room for the
    // terminator, and column 5 is not touched.
    for (uint16_t i = 0; i < 5; ++i) server->GetToken(i, column[i], RUNNER_COLUMN_SIZE);
}

// AIS severity and code lengths come first, then ten of the tables, the built-in rules, and
// TOTALLOS last; the result is 0 whatever the checks find.
int16_t KAV_WARNING_CHECKS_RUNNER::CheckRecord() {
    CheckAisSeverity();
    CheckCodeLengths();
    RunDtEarlyTable();
    RunDtLaterTable();
    RunDtRangeTable();
    RunIfValue1Table();
    RunIfValue2Table();
    RunIfValue3Table();
    RunLosDiffTable();
    RunSdtErlTmTable();
    RunSdtLtrTmTable();
    RunIntRangeTable();
    RunBuiltInChecks();
    RunTotalLosTable();
    // Only editions with a predot setting get a checker, so others skip this step.
    if (predotChecker != nullptr) CheckPredotVersions();
    return 0;
}

void KAV_WARNING_CHECKS_RUNNER::RunBuiltInChecks() {
    const EDITION_PROFILE& profile = edition();
    // Each list entry is an index into BUILT_IN_OPERATIONS called on this runner; an entry equal
    // to CHECK_TBI_VTE runs RunTbiVteChecks and so three rules.
    for (uint16_t i = 0; i < profile.builtInCheckCount; ++i) (this->*BUILT_IN_OPERATIONS[profile.builtInChecks[i]])();
}

void KAV_WARNING_CHECKS_RUNNER::RunTbiVteChecks() {
    CheckTbiGcs();
    CheckTbiCerebralMonitor();
    CheckVteProphylaxis();
}

int16_t KAV_WARNING_CHECKS_RUNNER::HasRealValue(SCHEMA_FIELD* field) {
    // IsValued must answer exactly 1; any other answer counts as no real value.
    return field->IsValued() == 1 && field->IsInappropriate() != 1 && field->IsUnknown() != 1 ? 1 : 0;
}

int16_t KAV_WARNING_CHECKS_RUNNER::IsUntouchedBlank(SCHEMA_FIELD* field) {
    // IsBlank may answer any nonzero value, but IsModified must answer exactly 0.
    return field->IsBlank() != 0 && field->IsModified() == 0 && HasFailedFlag(field) == 0 ? 1 : 0;
}

SCHEMA_FIELD* KAV_WARNING_CHECKS_RUNNER::Field(const char* path) {
    return record->GetField(path);
}

void KAV_WARNING_CHECKS_RUNNER::AddMessage(int32_t level, int32_t ruleId, const char* tag, const char* text) {
    store->AddMessage(level, ruleId, tag, text);
}
