// Edition 2010.1.5.
#include "editions/edition.h"
#include "editions/edition_tables.h"

using namespace edition_tables;

const EDITION_PROFILE EDITION_2010_1_5 = {
    /*name*/ "2010.1.5",
    /*edition*/ 2010,
    /*release*/ 1,
    /*build*/ 5,
    /*debugLogName*/ "vada102.LOG",
    /*dataFileCount*/ 16,
    /*sxrefWritable*/ 1,
    /*traceFieldFlags*/ 1,
    /*shortTimeForm*/ 1,
    /*aggregate*/ AGGREGATE_SXREF_KEYS,
    /*listLimits*/ LIST_LIMITS_2009,
    /*listLimitCount*/ CountOf(LIST_LIMITS_2009),
    /*builtInChecks*/ BUILT_IN_CHECKS,
    /*builtInCheckCount*/ BUILT_IN_CHECK_COUNT_2010,
    /*predot*/ PREDOT_NONE,
    /*ifValue2NotKnown*/ 0,
    /*losDiffWithTimes*/ 1,
    /*olderEdDischargeRows*/ 0,
    /*diagnosisPattern*/ OLDER_DIAGNOSIS_PATTERN,
    /*activityCodes*/ ACTIVITY_VALID,
    /*ageRules*/ AGE_RULES_2010,
};
