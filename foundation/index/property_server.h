// Typed properties of named objects kept in a key/value index (the property index "VUDE.IDX"): the key is
// "object.property", the value the property's text. A missing index is created empty, so lookups then
// simply find nothing.
#pragma once

#include <cstdint>

#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"

// The shape of the index CreateIndex makes (BTREE::CreateSized turns the key length into 2048-byte blocks).
constexpr int32_t PROPERTY_MAX_KEY = 500;
// The buffer the "object.property" key is formatted into.
constexpr int32_t PROPERTY_KEY_SIZE = 512;
// The buffer the numeric and boolean getters look a value up into (63 characters kept).
constexpr int16_t PROPERTY_VALUE_SIZE = 64;

class PROPERTY_SERVER2 : public NEW_VIA_POOL {
public:
    // An empty index for properties; BTREE::CreateSized's result.
    static int16_t CreateIndex(POOL* pool, const char* path);

    // Creates the index first when path is missing, then opens it with 8 buffers.
    PROPERTY_SERVER2(const char* path, int16_t openMode);
    ~PROPERTY_SERVER2();
    PROPERTY_SERVER2(const PROPERTY_SERVER2&) = delete;
    PROPERTY_SERVER2& operator=(const PROPERTY_SERVER2&) = delete;

    // The value cut to size - 1 characters in out, or null (out untouched) when the property is missing.
    // Names whose key would not fit PROPERTY_KEY_SIZE find nothing rather than a cut key's property.
    char* Lookup(const char* object, const char* property, char* out, int16_t size);

    // Each answers 0 when the property exists and -1 (out untouched) when it is missing.
    int16_t GetProperty(const char* object, const char* property, char* out, int16_t size);
    // Leading blanks, a sign and digits, as atol (saturating at 32 bits); no digits give 0.
    int16_t GetIntProperty(const char* object, const char* property, int32_t* out);
    // As strtod in the C locale; 0.0 when the text does not begin with a number.
    int16_t GetFloatProperty(const char* object, const char* property, double* out);
    // T, True, Y, Yes, 1 give 1 and F, False, N, No, 0 give 0 in any case; any other text gives 0.
    int16_t GetBoolProperty(const char* object, const char* property, int16_t* out);

private:
    SXREF2* index;
};
