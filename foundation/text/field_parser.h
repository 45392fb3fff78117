// FIELD_PARSER: splits a text at a delimiter into a pool copy; the fields are not trimmed.
// It must be created with `new (pool) FIELD_PARSER(...)`: the copy and the field array are taken from the
// same pool right after the object, so `delete parser` gives all of it back.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class FIELD_PARSER : public VIRTUAL_NEW_VIA_POOL {
public:
    FIELD_PARSER(const char* text, char delimiter);
    ~FIELD_PARSER() override = default;

    FIELD_PARSER(const FIELD_PARSER&) = delete;
    FIELD_PARSER& operator=(const FIELD_PARSER&) = delete;

    // Field i (0 <= i < count).
    const char* Field(int32_t i) const { return fields[i]; }

    char* copy = nullptr;     // the whole text with every delimiter replaced by NUL (unset when count is 0)
    char** fields = nullptr;  // count pointers into copy (unset when count is 0)
    int32_t count = 0;        // number of fields: 0 for an empty text, else delimiters + 1
};
