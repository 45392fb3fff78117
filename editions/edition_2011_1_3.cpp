// Edition 2011.1.3.
#include "editions/edition.h"
#include "editions/edition_tables.h"

using namespace edition_tables;

const EDITION_PROFILE EDITION_2011_1_3 = {
    /*name*/ "2011.1.3",
    /*edition*/ 2011,
    /*release*/ 1,
    /*build*/ 3,
    /*debugLogName*/ "zore103.LOG",
    /*dataFileCount*/ 17,
    /*sxrefWritable*/ 0,
    /*traceFieldFlags*/ 1,
    /*shortTimeForm*/ 1,
    /*aggregate*/ AGGREGATE_RECORD_CHECKS,
    /*listLimits*/ LIST_LIMITS_2009,
    /*listLimitCount*/ CountOf(LIST_LIMITS_2009),
    /*builtInChecks*/ BUILT_IN_CHECKS,
    /*builtInCheckCount*/ BUILT_IN_CHECK_COUNT_2011,
    /*predot*/ PREDOT_RECORD_ONLY,
    /*ifValue2NotKnown*/ 0,
    /*losDiffWithTimes*/ 1,
    /*olderEdDischargeRows*/ 0,
    /*diagnosisPattern*/ OLDER_DIAGNOSIS_PATTERN,
    /*activityCodes*/ ACTIVITY_REPORTED,
    /*ageRules*/ AGE_RULES,
};
