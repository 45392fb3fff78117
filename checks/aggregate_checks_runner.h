// The file-level (aggregate) checks: one facility, one arrival year and no repeated record identity across
// the records of a file, and the AIS versions and codings used across it; each reported at most once
// between two clears into the run's aggregate message store.
#pragma once

#include <cstdint>

#include "foundation/pool.h"

class KAV_MESSAGE_PROCESSOR;
class PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT;

class KAV_AGGREGATE_CHECKS_RUNNER : public NEW_VIA_POOL {
public:
    // Starts disabled. When the temporary directory takes no scratch file the runner is not ready
    // (IsReady) and checks nothing.
    KAV_AGGREGATE_CHECKS_RUNNER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record, KAV_MESSAGE_PROCESSOR* store);
    ~KAV_AGGREGATE_CHECKS_RUNNER();
    KAV_AGGREGATE_CHECKS_RUNNER(const KAV_AGGREGATE_CHECKS_RUNNER&) = delete;
    KAV_AGGREGATE_CHECKS_RUNNER& operator=(const KAV_AGGREGATE_CHECKS_RUNNER&) = delete;

    bool IsReady() const;
    // Clear, then enable the per-record checks; the result of the clear.
    int32_t Start(int16_t reserved);
    // Disables the per-record checks; state and messages stay.
    void Stop();
    // Empties the state and the aggregate store (enabled unchanged): 0, or -1 when the store's text file
    // could not be emptied.
    int32_t Clear();
    // The per-record checks of the current record, when enabled; 0.
    int16_t CheckRecord();
    // The checks that need the whole file, enabled or not.
    void CheckFile();
};
