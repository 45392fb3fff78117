// Edition 2009.1.1.
#include "editions/edition.h"
#include "editions/edition_tables.h"

using namespace edition_tables;

const EDITION_PROFILE EDITION_2009_1_1 = {
    /*name*/ "2009.1.1",
    /*edition*/ 2009,
    /*release*/ 1,
    /*build*/ 1,
    /*debugLogName*/ "doza101.LOG",
    /*dataFileCount*/ 16,
    /*sxrefWritable*/ 0,
    /*traceFieldFlags*/ 1,
    /*shortTimeForm*/ 0,
    /*aggregate*/ AGGREGATE_NONE,
    /*listLimits*/ LIST_LIMITS_2009,
    /*listLimitCount*/ CountOf(LIST_LIMITS_2009),
    /*builtInChecks*/ BUILT_IN_CHECKS_2009,
    /*builtInCheckCount*/ CountOf(BUILT_IN_CHECKS_2009),
    /*predot*/ PREDOT_NONE,
    /*ifValue2NotKnown*/ 0,
    /*losDiffWithTimes*/ 0,
    /*olderEdDischargeRows*/ 1,
    /*diagnosisPattern*/ OLDER_DIAGNOSIS_PATTERN,
    /*activityCodes*/ ACTIVITY_NOT_KNOWN,
    /*ageRules*/ AGE_RULES_2009,
};
