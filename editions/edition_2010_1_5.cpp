// Edition 2010.1.5.
#include "editions/edition.h"

const EDITION_PROFILE EDITION_2010_1_5 = {
    /*name*/ "2010.1.5",
    /*edition*/ 2010,
    /*release*/ 1,
    /*build*/ 5,
    /*debugLogName*/ "vada102.LOG",
    /*dataFileCount*/ 16,
    /*sxrefWritable*/ 1,
};
