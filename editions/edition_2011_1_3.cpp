// Edition 2011.1.3.
#include "editions/edition.h"

const EDITION_PROFILE EDITION_2011_1_3 = {
    /*name*/ "2011.1.3",
    /*edition*/ 2011,
    /*release*/ 1,
    /*build*/ 3,
    /*debugLogName*/ "zore103.LOG",
    /*dataFileCount*/ 17,
    /*sxrefWritable*/ 0,
};
