// Edition 2012.1.1.
#include "editions/edition.h"
#include "editions/edition_tables.h"

using namespace edition_tables;

const EDITION_PROFILE EDITION_2012_1_1 = {
    /*name*/ "2012.1.1",
    /*edition*/ 2012,
    /*release*/ 1,
    /*build*/ 1,
    /*debugLogName*/ "rura104.LOG",
    /*dataFileCount*/ 17,
    /*sxrefWritable*/ 0,
    /*traceFieldFlags*/ 1,
    /*shortTimeForm*/ 1,
    /*aggregate*/ AGGREGATE_RECORD_CHECKS,
    /*listLimits*/ LIST_LIMITS_2012,
    /*listLimitCount*/ LIST_LIMIT_COUNT_2012_1_1,
    /*builtInChecks*/ BUILT_IN_CHECKS,
    /*builtInCheckCount*/ BUILT_IN_CHECK_COUNT_2012_1_1,
    /*predot*/ PREDOT_RECORD_ONLY,
    /*ifValue2NotKnown*/ 0,
    /*losDiffWithTimes*/ 1,
    /*olderEdDischargeRows*/ 0,
    /*diagnosisPattern*/ OLDER_DIAGNOSIS_PATTERN,
    /*activityCodes*/ ACTIVITY_REPORTED,
    /*ageRules*/ AGE_RULES,
};
