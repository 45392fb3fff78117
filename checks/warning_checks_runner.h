// The record-level edit checks of a validation run: the eleven CSV rule tables, the built-in rules and the
// predot check, run on every filled record in a fixed order, their findings added to the run's record
// message store. One runner per run; its tables are loaded and read into the form a run tests once, when it
// is made.
//
// The operations are spread over several sources by concern: warning_checks_runner.cpp (life cycle and
// the check order), rule_table_checks.cpp (table runs and condition languages; the conditions themselves
// are read by rule_conditions.h), record_rules.cpp (presence
// and content rules), clinical_code_rules.cpp (diagnosis, E-code and procedure codes), age_vital_rules.cpp
// (age, vital-sign and head-injury rules) and predot_checker.cpp (the predot check).
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class KAV_MESSAGE_PROCESSOR;
class KAV_PARAMETER_SERVER;
class KAV_PREDOT_CHECKER;
class KAV_SXREF;
class KAV_TEMPORARY_FILE;
class PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT;
class SCHEMA_FIELD;
struct CODE_PATTERNS;
struct RULE_CONDITION;

// The runner's column buffers: the common columns 0 to 4 of a row, then its message text. The table runs read
// their rows once into a form of their own; the built-in rules write columns 0, 2 and 3 before they use
// condition language 1 (whose message takes its level, rule id and tag from them) and may compose a text in
// column 5. Every column holds at most 255 characters, as a run reads a table's columns.
constexpr uint16_t RUNNER_COLUMN_COUNT = 6;
constexpr uint16_t RUNNER_COLUMN_SIZE = 256;
constexpr uint16_t RULE_TABLE_COUNT = 11;

// The tables, in the order of their files in DATA_FILE_NAMES (from DATA_FILE_DTEARLY on).
enum RULE_TABLE : uint16_t {
    TABLE_DTEARLY,
    TABLE_DTLATER,
    TABLE_DTRANGE,
    TABLE_IFVALUE1,
    TABLE_IFVALUE2,
    TABLE_IFVALUE3,
    TABLE_LOSDIFF,
    TABLE_SDTERLTM,
    TABLE_SDTLTRTM,
    TABLE_INTRANGE,
    TABLE_TOTALLOS,
};

class KAV_WARNING_CHECKS_RUNNER : public NEW_VIA_POOL {
public:
    // Makes the procedure-key store and the predot checker and loads the tables. When the temporary
    // directory takes no scratch file the runner is not ready (IsReady) and loads nothing; when the store's
    // file cannot be written or read later (a full device) the runner has failed (HasFailed) and the run
    // gives up.
    KAV_WARNING_CHECKS_RUNNER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record, KAV_MESSAGE_PROCESSOR* store);
    ~KAV_WARNING_CHECKS_RUNNER();
    KAV_WARNING_CHECKS_RUNNER(const KAV_WARNING_CHECKS_RUNNER&) = delete;
    KAV_WARNING_CHECKS_RUNNER& operator=(const KAV_WARNING_CHECKS_RUNNER&) = delete;

    bool IsReady() const { return procedureKeys != nullptr && !HasFailed(); }
    bool HasFailed() const;

    // ---- life cycle (warning_checks_runner.cpp)
    void Create();
    void Destroy();
    void OpenTables();
    void OpenTable(KAV_PARAMETER_SERVER* server, const char* fileName);
    void CloseTables();
    // Tokens 0 to 4 of the table's current row into columns 0 to 4, cut as a run reads them.
    void ReadCommonColumns(KAV_PARAMETER_SERVER* server);
    // Every record-level check, in the edition's order; 0.
    int16_t CheckRecord();
    // The built-in rules, in the edition's order.
    void RunBuiltInChecks();
    // The brain-injury and prophylaxis rules: CheckTbiGcs, CheckTbiCerebralMonitor, CheckVteProphylaxis.
    void RunTbiVteChecks();

    // ---- table runs and condition languages (rule_table_checks.cpp); each answers -1, the last NextRow
    // Reads every table's rows into the form a run tests (columns parsed, fields resolved); a run prepares a
    // table again when it was replaced or the edition changed since.
    void PrepareTables();
    int16_t RunDtEarlyTable();
    int16_t RunDtLaterTable();
    int16_t RunDtRangeTable();
    int16_t RunIfValue1Table();
    int16_t RunIfValue2Table();
    int16_t RunIfValue3Table();
    int16_t RunLosDiffTable();
    int16_t RunSdtErlTmTable();
    int16_t RunSdtLtrTmTable();
    int16_t RunIntRangeTable();
    int16_t RunTotalLosTable();
    // Condition language 1; when it holds, a message with columns 0, 2 and 3 and text.
    void TestCondition1(SCHEMA_FIELD* field, const char* condition, const char* text, int16_t inGroup);
    // The message once when condition is exactly "<Blank>".
    void ReportEmptyGroup(SCHEMA_FIELD* field, const char* condition, const char* text);
    int16_t TestCondition2(SCHEMA_FIELD* field, const char* condition);
    void CheckConditionPair(SCHEMA_FIELD* fieldA, const char* conditionA, SCHEMA_FIELD* fieldB,
                            const char* conditionB, const char* text);
    int16_t TestCondition3(SCHEMA_FIELD* field, const char* condition);
    // The languages on conditions read once (rule_conditions.h).
    bool Holds1(SCHEMA_FIELD* field, const RULE_CONDITION& condition, int16_t inGroup);
    bool Holds2(SCHEMA_FIELD* field, const RULE_CONDITION& condition);
    bool Holds3(SCHEMA_FIELD* field, const RULE_CONDITION& condition);

    // ---- presence and content rules (record_rules.cpp)
    void CheckAisSeverity();
    void CheckCodeLengths();
    void CheckMinimumLength(const char* path, uint16_t ruleId);
    void CheckAisVersion();
    void CheckIssLocal();
    void CheckTransportMode();
    void CheckRestraintsAndAirbags();
    void CheckZipCodes();
    void CheckEdDischarge();
    void CheckHospitalDischargeDisposition();
    void CheckSignsOfLife();
    void CheckDeathInEd();
    void CheckVteProphylaxis();
    static int16_t IsValidZip(const char* text);
    int16_t HasHospitalStay();

    // ---- clinical codes (clinical_code_rules.cpp)
    // The code patterns, compiled once when the runner is made and freed with it.
    void CreatePatterns();
    void DestroyPatterns();
    int16_t IsValidDiagnosisCode(SCHEMA_FIELD* field);
    int16_t MatchesECodePattern(SCHEMA_FIELD* field);
    int16_t IsActivityCode(SCHEMA_FIELD* field);
    int16_t IsValidECode(SCHEMA_FIELD* field);
    int16_t IsValidProcedureCode(SCHEMA_FIELD* field);
    void CheckInjuryDiagnoses();
    void CheckECodes();
    void CheckHospitalProcedures();

    // ---- age, vital signs and head injury (age_vital_rules.cpp)
    void CheckDateOfBirth();
    void CheckAge();
    void CheckAgeAgainstDates(SCHEMA_FIELD* dateOfBirth, SCHEMA_FIELD* arrival, SCHEMA_FIELD* age,
                              SCHEMA_FIELD* units);
    void CheckArrivalAfterIncident();
    int16_t IsGcsTotalConsistent(const char* total, const char* eye, const char* verbal, const char* motor);
    int16_t IsGcsTotalWithoutComponents(const char* total, const char* eye, const char* verbal, const char* motor);
    void CheckGcsTotals();
    void CheckRespiratoryRates();
    void CheckTbiGcs();
    void CheckTbiCerebralMonitor();

    // ---- predot (predot_checker.cpp)
    void CheckPredotVersions();

    // ---- shared helpers (warning_checks_runner.cpp)
    // Valued, and neither Inappropriate nor Unknown.
    int16_t HasRealValue(SCHEMA_FIELD* field);
    // "blank": Blank, not modified, and no value was refused for it at load time.
    int16_t IsUntouchedBlank(SCHEMA_FIELD* field);
    // The field at a path the checks name; a path the record lacks is fatal ("Unknown field name").
    SCHEMA_FIELD* Field(const char* path);
    void AddMessage(int32_t level, int32_t ruleId, const char* tag, const char* text);

    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record;  // not owned
    KAV_MESSAGE_PROCESSOR* store;                   // not owned
    char column[RUNNER_COLUMN_COUNT][RUNNER_COLUMN_SIZE];
    KAV_TEMPORARY_FILE* procedureKeyFile;
    KAV_PARAMETER_SERVER* table[RULE_TABLE_COUNT];
    KAV_SXREF* procedureKeys;
    KAV_PREDOT_CHECKER* predotChecker;  // null in editions without predot checks
    CODE_PATTERNS* patterns;
};
