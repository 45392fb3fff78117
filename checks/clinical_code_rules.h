// What the clinical-code rules keep beside the runner: the code patterns it compiles once, and the key under
// which the duplicate-procedure rule remembers a procedure (code, start date and start time). The key is built
// from submission values, so it is formed within bounds whatever their length and always fits one entry of
// the run's key store.
#pragma once

#include <cstdint>

#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"
#include "foundation/text/pattern.h"

// The runner's compiled code patterns, taken from its pool after the predot checker and given back before it.
struct CODE_PATTERNS : public NEW_VIA_POOL {
    REGEXP* diagnosis = nullptr;  // the edition's diagnosis pattern
    REGEXP* eCode = nullptr;
    REGEXP* activity = nullptr;
    REGEXP* procedure = nullptr;
};

// What the store keeps beside every key.
constexpr const char* PROCEDURE_KEY_VALUE = "1";
// Room for the longest key that fits one store entry beside its value (both with their NULs), its NUL counted.
constexpr uint16_t PROCEDURE_KEY_SIZE = static_cast<uint16_t>(SXREF_MAX_ENTRY - 2);

// out (PROCEDURE_KEY_SIZE bytes) = "code:date:time" when that fits. A longer text becomes its first
// characters, "#" and a 128-bit digest of the whole text in hex: equal texts give equal keys, and distinct
// ones distinct keys in practice. Answers out.
char* MakeProcedureKey(char* out, const char* code, const char* date, const char* time);
