// The edition profile: everything that differs between the yearly editions of the library.
// The core is compiled once; each shared library selects its profile when it is loaded, and tests may
// select any. Code reads edition().xxx and never tests the edition with the preprocessor.
#pragma once

#include <cstdint>

// Indexes into DATA_FILE_NAMES; a data file is always named by its index.
enum DATA_FILE : uint16_t {
    DATA_FILE_SCHEMA = 0,          // "VUDE.PAX"
    DATA_FILE_PROPERTIES = 1,      // "VUDE.IDX"
    DATA_FILE_CODE_TEXT = 2,       // "ASTEXT.IDX"
    DATA_FILE_FILE_VERSION = 3,    // "VUDEFVR.NTS", in the current directory
    DATA_FILE_RULE_IDS = 4,        // "RULEID.IDX"
    DATA_FILE_DTEARLY = 5,
    DATA_FILE_DTLATER = 6,
    DATA_FILE_DTRANGE = 7,
    DATA_FILE_IFVALUE1 = 8,
    DATA_FILE_IFVALUE2 = 9,
    DATA_FILE_IFVALUE3 = 10,
    DATA_FILE_LOSDIFF = 11,
    DATA_FILE_SDTERLTM = 12,
    DATA_FILE_SDTLTRTM = 13,
    DATA_FILE_INTRANGE = 14,
    DATA_FILE_TOTALLOS = 15,
    DATA_FILE_PREDOT_LOOKUP = 16,  // "PDOTLKUP.IDX", from edition 2011.1.3 on
};

// The data-file names; an edition uses the first dataFileCount of them.
extern const char* const DATA_FILE_NAMES[17];

// The built-in record rules that RunBuiltInChecks may call; an edition lists the ones it runs, in order.
enum BUILT_IN_CHECK : uint16_t {
    CHECK_INJURY_DIAGNOSES,
    CHECK_DATE_OF_BIRTH,
    CHECK_AGE,
    CHECK_E_CODES,
    CHECK_GCS_TOTALS,
    CHECK_ARRIVAL_AFTER_INCIDENT,
    CHECK_HOSPITAL_PROCEDURES,
    CHECK_AIS_VERSION,
    CHECK_ISS_LOCAL,
    CHECK_TRANSPORT_MODE,
    CHECK_RESTRAINTS_AND_AIRBAGS,
    CHECK_ZIP_CODES,
    CHECK_DEATH_IN_ED,  // 2009.1.1 only
    CHECK_ED_DISCHARGE,
    CHECK_HOSPITAL_DISCHARGE_DISPOSITION,
    CHECK_RESPIRATORY_RATES,
    CHECK_SIGNS_OF_LIFE,
    CHECK_TBI_VTE,  // CheckTbiGcs, CheckTbiCerebralMonitor, CheckVteProphylaxis
};

// One row of the list-length limits checked after every record.
struct LIST_LIMIT {
    const char* path;
    uint32_t limit;  // more items than this give "Too many items"
};

// Which AIS predot checker an edition has.
enum PREDOT_KIND : uint16_t {
    PREDOT_NONE = 0,         // no predot checks (2009.1.1, 2010.1.5)
    PREDOT_RECORD_ONLY = 1,  // per-record flags only; 7004 when AisVersion reads 5
    PREDOT_FULL = 2,         // per-record and file flags; 7004 when AisVersion is valued and not 6
};

// How an edition treats activity codes (0xx.x, 030) among the E-codes.
enum ACTIVITY_CODE_RULE : uint16_t {
    ACTIVITY_NOT_KNOWN = 0,  // no activity test: they fall below 800 and are "out of range" (2009.1.1)
    ACTIVITY_VALID = 1,      // a valid E-code, never reported (2010.1.5)
    ACTIVITY_REPORTED = 2,   // not a valid E-code; a primary one is reported as an activity code
};

// Which file-level (aggregate) checks an edition has.
enum AGGREGATE_KIND : uint16_t {
    AGGREGATE_NONE = 0,           // no aggregate store, runner or exports (2009.1.1)
    AGGREGATE_SXREF_KEYS = 1,     // checks 1-3, record keys in a writable SXREF cleared by a walk (2010.1.5)
    AGGREGATE_RECORD_CHECKS = 2,  // checks 1-3 (2011.1.3, 2012.1.1)
    AGGREGATE_FULL = 3,           // checks 1-3 per record and 4-7 at the end of a file
};

// The texts and levels of the age rules that changed between editions.
struct AGE_RULE_PROFILE {
    int16_t dobBlankLevel;           // 603
    const char* dobBlankText;
    int16_t dobTooOldLevel;          // 612
    const char* dobTooOldText;
    uint16_t dobNotApplicableRule;   // 1: rule 613 exists
    uint16_t dobNotKnownRule;        // 1: rule 605 exists
    int16_t ageBlankLevel;           // 703 and 803
    uint16_t olderGcsConsistency;    // 1: the 2009.1.1 test of a GCS total against its components (4303, 5703)
    uint16_t gcsWithoutComponents;   // 1: rule 5704 exists
};

struct EDITION_PROFILE {
    const char* name;  // the version triple as text, e.g. "2012.1.5"
    int16_t edition;
    int16_t release;
    int16_t build;
    const char* debugLogName;
    uint16_t dataFileCount;
    uint16_t sxrefWritable;  // 1: SXREF also adds, sets, tests, walks and deletes entries (2010.1.5 only)

    // Record loading.
    uint16_t traceFieldFlags;  // 1: every field flag set is noted in the trace log ("add prop")
    uint16_t shortTimeForm;    // 1: a time written HH:MM is completed with ":00"

    // The validation run.
    AGGREGATE_KIND aggregate;
    const LIST_LIMIT* listLimits;  // checked in this order after every record
    uint16_t listLimitCount;

    // Record-level checks.
    const BUILT_IN_CHECK* builtInChecks;  // RunBuiltInChecks, in this order
    uint16_t builtInCheckCount;
    PREDOT_KIND predot;  // also decides whether CheckRecord ends with CheckPredotVersions
    uint16_t ifValue2NotKnown;      // 1: condition language 2 knows "<Not Known>"
    uint16_t losDiffWithTimes;      // 1: LOSDIFF rows carry times (columns 5-13); 0: dates only (5-9)
    uint16_t olderEdDischargeRows;  // 1: the 2009.1.1 rows of the ED discharge rule
    const char* diagnosisPattern;
    ACTIVITY_CODE_RULE activityCodes;
    AGE_RULE_PROFILE ageRules;
};

extern const EDITION_PROFILE EDITION_2009_1_1;
extern const EDITION_PROFILE EDITION_2010_1_5;
extern const EDITION_PROFILE EDITION_2011_1_3;
extern const EDITION_PROFILE EDITION_2012_1_1;
extern const EDITION_PROFILE EDITION_2012_1_5;

// Every edition, oldest first.
extern const EDITION_PROFILE* const ALL_EDITIONS[5];

// The profile in force: the one selected last, the current edition (2012.1.5) before any selection.
const EDITION_PROFILE& edition();
void SelectEdition(const EDITION_PROFILE& profile);

// The profile with the given name ("2011.1.3"), or null.
const EDITION_PROFILE* FindEdition(const char* name);
