// Small helpers that the built-in record rules share: finding a list by path and walking its elements.
// Only the built-in rule sources include this; it adds no state to the runner.
#pragma once

#include <cstdint>

#include "checks/warning_checks_runner.h"
#include "schema/repeating_fields.h"

// The list (or array) at path. The rules name their lists in code, so a path that is not a repeating field
// is a fault of the schema file and ends the process, like an unknown path.
SCHEMA_REPEATING_FIELD* RepeatingField(KAV_WARNING_CHECKS_RUNNER& runner, const char* path);

// Makes each element of list current in turn (the count is asked again before every step, as a member path
// with "[]" reads the current element) and calls visit; stops at the first visit that answers true and
// answers whether one did. An element the list cannot move to is passed over.
template <typename VISIT>
bool AnyElement(SCHEMA_REPEATING_FIELD* list, VISIT visit) {
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        if (list->GoTo(i) < 0) continue;
        if (visit()) return true;
    }
    return false;
}

// AnyElement for a visit that never stops the walk.
template <typename VISIT>
void ForEachElement(SCHEMA_REPEATING_FIELD* list, VISIT visit) {
    AnyElement(list, [&] {
        visit();
        return false;
    });
}
