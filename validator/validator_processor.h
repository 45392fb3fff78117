// The checking half of a validation run: the record loaded from the data files (in a pool of its own), the
// code-to-text reader, and the two check runners, with the one operation that runs every check on the
// record as it stands. It never reads a submission file; the run fills the record and asks for the checks.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class AS_TEXT_READER;
class KAV_AGGREGATE_CHECKS_RUNNER;
class KAV_MESSAGE_PROCESSOR;
class KAV_WARNING_CHECKS_RUNNER;
class PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT;

class KAV_VALIDATOR_PROCESSOR : public NEW_VIA_POOL {
public:
    // Loads the data files. aggregateStore is null in an edition without file-level checks: then there is
    // no aggregate runner either.
    KAV_VALIDATOR_PROCESSOR(KAV_MESSAGE_PROCESSOR* recordStore, KAV_MESSAGE_PROCESSOR* aggregateStore);
    ~KAV_VALIDATOR_PROCESSOR();
    KAV_VALIDATOR_PROCESSOR(const KAV_VALIDATOR_PROCESSOR&) = delete;
    KAV_VALIDATOR_PROCESSOR& operator=(const KAV_VALIDATOR_PROCESSOR&) = delete;

    // The runners got the scratch files they need and every data file could be opened: the run may go on.
    // A data file refused for want of descriptors or memory leaves the loading unfinished (the record
    // perhaps empty, the runners perhaps missing): such a processor is only destroyed.
    bool IsReady() const;
    // A runner's scratch file could not be written or read since: the run must give up.
    bool HasFailed() const;

    void LoadDataFiles();
    void UnloadDataFiles();

    // Every record-level check on the record as it stands: the warning runner, the list limits, then the
    // per-record file-level checks (which act only while switched on). 0.
    int16_t ProcessRecord(int32_t recordNumber);
    // "Too many items" (level 2, rule 0, the list's path as tag) when the list has more than limit items:
    // -1; else 0. A path that names no list of the record is a fault of the data files (fatal).
    int16_t CheckListSize(const char* listPath, uint32_t limit);
    // CheckListSize for every limit of the edition, in its order; 0.
    int16_t CheckListSizes();

    KAV_MESSAGE_PROCESSOR* recordStore;     // not owned
    KAV_MESSAGE_PROCESSOR* aggregateStore;  // not owned; null without file-level checks
    AS_TEXT_READER* asTextReader;
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record;
    POOL* recordPool;  // the record's own pool, on the ordinary heap
    int32_t recordNumber;
    KAV_WARNING_CHECKS_RUNNER* warningRunner;
    KAV_AGGREGATE_CHECKS_RUNNER* aggregateRunner;  // null without file-level checks

private:
    // A file refused for want of descriptors or memory since the loading began.
    bool ShortageMet() const;

    uint32_t shortages;  // FileOpenShortages when the loading began
};
