// Edition 2012.1.1.
#include "editions/edition.h"

const EDITION_PROFILE EDITION_2012_1_1 = {
    /*name*/ "2012.1.1",
    /*edition*/ 2012,
    /*release*/ 1,
    /*build*/ 1,
    /*debugLogName*/ "rura104.LOG",
    /*dataFileCount*/ 17,
    /*sxrefWritable*/ 0,
};
