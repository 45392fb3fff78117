// Edition 2012.1.5.
#include "editions/edition.h"
#include "editions/edition_tables.h"

using namespace edition_tables;

const EDITION_PROFILE EDITION_2012_1_5 = {
    /*name*/ "2012.1.5",
    /*edition*/ 2012,
    /*release*/ 1,
    /*build*/ 5,
    /*debugLogName*/ "ruza204.LOG",
    /*dataFileCount*/ 17,
    /*sxrefWritable*/ 0,
    /*traceFieldFlags*/ 0,
    /*shortTimeForm*/ 1,
    /*aggregate*/ AGGREGATE_FULL,
    /*listLimits*/ LIST_LIMITS_2012,
    /*listLimitCount*/ CountOf(LIST_LIMITS_2012),
    /*builtInChecks*/ BUILT_IN_CHECKS,
    /*builtInCheckCount*/ BUILT_IN_CHECK_COUNT_2012_1_5,
    /*predot*/ PREDOT_FULL,
    /*ifValue2NotKnown*/ 1,
    /*losDiffWithTimes*/ 1,
    /*olderEdDischargeRows*/ 0,
    /*diagnosisPattern*/ DIAGNOSIS_PATTERN,
    /*activityCodes*/ ACTIVITY_REPORTED,
    /*ageRules*/ AGE_RULES,
};
