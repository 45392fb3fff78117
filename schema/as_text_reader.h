// The code-to-text lookup behind the record property "astext": a coded value's description from the index
// "ASTEXT.IDX", whose keys are the field's code list ("Popup" property), ":" and the code. Only reads.
#pragma once

#include <cstdint>

#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "schema/field.h"

class PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT;

// The buffers of one lookup: the code list and the code (95 characters each), and the key ("list:code").
constexpr uint16_t AS_TEXT_PART_SIZE = 96;
constexpr uint16_t AS_TEXT_KEY_SIZE = 100;

class AS_TEXT_READER : public NEW_VIA_POOL {
public:
    // Opens the index (never creates it); a missing or unreadable index is fatal, as for every index file.
    AS_TEXT_READER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* owner, const char* indexPath, int16_t openMode);
    ~AS_TEXT_READER();
    AS_TEXT_READER(const AS_TEXT_READER&) = delete;
    AS_TEXT_READER& operator=(const AS_TEXT_READER&) = delete;

    // "Unk" and "n/a" for Unknown and Inappropriate fields (0); else the description of the value in the
    // field's code list (0), the raw value when the list does not hold it (-1), or -1 with out untouched
    // when the field has no code list.
    int16_t GetAsText(SCHEMA_FIELD* field, char* out, uint16_t length);
    // The description of value in list (0), or value itself (-1). A key longer than the key buffer finds
    // nothing rather than a cut key's description.
    int16_t Lookup(const char* list, const char* value, char* out, uint16_t length);

    SXREF* index;
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record;  // not owned
};
