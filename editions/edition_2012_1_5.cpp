// Edition 2012.1.5.
#include "editions/edition.h"

const EDITION_PROFILE EDITION_2012_1_5 = {
    /*name*/ "2012.1.5",
    /*edition*/ 2012,
    /*release*/ 1,
    /*build*/ 5,
    /*debugLogName*/ "ruza204.LOG",
    /*dataFileCount*/ 17,
    /*sxrefWritable*/ 0,
};
