// The profile in force and the lookup of profiles by name.
#include "editions/edition.h"

#include <cstring>

// Indexed by DATA_FILE; an edition with dataFileCount 16 takes every name but the last,
// PDOTLKUP.IDX.
const char* const DATA_FILE_NAMES[17] = {
    "VUDE.PAX",     "VUDE.IDX",     "ASTEXT.IDX",   "VUDEFVR.NTS",  "RULEID.IDX",   "DTEARLY.CSV",
    "DTLATER.CSV",  "DTRANGE.CSV",  "IFVALUE1.CSV", "IFVALUE2.CSV", "IFVALUE3.CSV", "LOSDIFF.CSV",
    "SDTERLTM.CSV", "SDTLTRTM.CSV", "INTRANGE.CSV", "TOTALLOS.CSV", "PDOTLKUP.IDX",
};

// FindEdition searches only this list, in this order.
const EDITION_PROFILE* const ALL_EDITIONS[5] = {
    &EDITION_2009_1_1, &EDITION_2010_1_5, &EDITION_2011_1_3, &EDITION_2012_1_1, &EDITION_2012_1_5,
};

namespace {
// Stays null until SelectEdition, so edition() answers EDITION_2012_1_5 until then.
const EDITION_PROFILE* selected = nullptr;
}

const EDITION_PROFILE& edition() {
    return selected != nullptr ? *selected : EDITION_2012_1_5;
}

void SelectEdition(const EDITION_PROFILE& profile) {
    // Only the address is kept, so the profile must outlive every later edition() call.
    selected = &profile;
}

const EDITION_PROFILE* FindEdition(const char* name) {
    if (name == nullptr) return nullptr;
    for (const EDITION_PROFILE* profile : ALL_EDITIONS)
        if (strcmp(profile->name, name) == 0) return profile;
    return nullptr;
}
