// REGEXP: one compiled POSIX extended regular expression that answers whether it matches the
// whole of a text (leftmost-longest, so patterns need no anchors). It must be created with
// `new (pool) REGEXP`: the compiled-pattern record comes from the object's pool.
#pragma once

#include <regex.h>

#include <cstdint>

#include "foundation/memory/pool.h"

class REGEXP : public NEW_VIA_POOL {
public:
    REGEXP();
    ~REGEXP();
    REGEXP(const REGEXP&) = delete;
    REGEXP& operator=(const REGEXP&) = delete;

    // Frees any earlier pattern, compiles with REG_EXTENDED (and REG_ICASE when ignoreCase is set).
    // Returns the new status: 0 compiled, else the bitwise complement of the regcomp error code (< -1).
    int16_t Compile(const char* pattern, int16_t ignoreCase);
    // 1 when the compiled pattern matches the whole text, else 0 (also when nothing is compiled).
    int16_t Match(const char* text);
    // Releases the compiled pattern when one is held; status -1.
    void Free();

    regex_t* compiled;  // from the object's pool
    int16_t status;     // -1 nothing compiled, 0 compiled, else ~error code
};
