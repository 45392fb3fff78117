// The edition profile: everything that differs between the yearly editions of the library.
// The core is compiled once; each shared library selects its profile when it is loaded, and tests may
// select any. Code reads edition().xxx and never tests the edition with the preprocessor.
#pragma once

#include <cstdint>

// Indexes into DATA_FILE_NAMES; a data file is always named by its index.
enum DATA_FILE : uint16_t {
    DATA_FILE_SCHEMA = 0,          // "VUDE.PAX"
    DATA_FILE_PROPERTIES = 1,      // "VUDE.IDX"
    DATA_FILE_CODE_TEXT = 2,       // "ASTEXT.IDX"
    DATA_FILE_FILE_VERSION = 3,    // "VUDEFVR.NTS", in the current directory
    DATA_FILE_RULE_IDS = 4,        // "RULEID.IDX"
    DATA_FILE_DTEARLY = 5,
    DATA_FILE_DTLATER = 6,
    DATA_FILE_DTRANGE = 7,
    DATA_FILE_IFVALUE1 = 8,
    DATA_FILE_IFVALUE2 = 9,
    DATA_FILE_IFVALUE3 = 10,
    DATA_FILE_LOSDIFF = 11,
    DATA_FILE_SDTERLTM = 12,
    DATA_FILE_SDTLTRTM = 13,
    DATA_FILE_INTRANGE = 14,
    DATA_FILE_TOTALLOS = 15,
    DATA_FILE_PREDOT_LOOKUP = 16,  // "PDOTLKUP.IDX", from edition 2011.1.3 on
};

// The data-file names; an edition uses the first dataFileCount of them.
extern const char* const DATA_FILE_NAMES[17];

struct EDITION_PROFILE {
    const char* name;  // the version triple as text, e.g. "2012.1.5"
    int16_t edition;
    int16_t release;
    int16_t build;
    const char* debugLogName;
    uint16_t dataFileCount;
    uint16_t sxrefWritable;  // 1: SXREF also adds, sets, tests, walks and deletes entries (2010.1.5 only)
};

extern const EDITION_PROFILE EDITION_2009_1_1;
extern const EDITION_PROFILE EDITION_2010_1_5;
extern const EDITION_PROFILE EDITION_2011_1_3;
extern const EDITION_PROFILE EDITION_2012_1_1;
extern const EDITION_PROFILE EDITION_2012_1_5;

// Every edition, oldest first.
extern const EDITION_PROFILE* const ALL_EDITIONS[5];

// The profile in force: the one selected last, the current edition (2012.1.5) before any selection.
const EDITION_PROFILE& edition();
void SelectEdition(const EDITION_PROFILE& profile);

// The profile with the given name ("2011.1.3"), or null.
const EDITION_PROFILE* FindEdition(const char* name);
