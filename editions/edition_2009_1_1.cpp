// Edition 2009.1.1.
#include "editions/edition.h"

const EDITION_PROFILE EDITION_2009_1_1 = {
    /*name*/ "2009.1.1",
    /*edition*/ 2009,
    /*release*/ 1,
    /*build*/ 1,
    /*debugLogName*/ "doza101.LOG",
    /*dataFileCount*/ 16,
    /*sxrefWritable*/ 0,
};
