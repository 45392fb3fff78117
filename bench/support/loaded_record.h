// What every benchmark of the checks starts from: the library attached and initialised with a data set and
// a scratch temporary directory, and a record made from the data set's schema and properties, as a
// validation run makes it. Whatever a benchmark builds on the record is deleted before this is.
#pragma once

#include "foundation/memory/pool.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "support/scratch_directory.h"

class BENCH_LOADED_RECORD {
public:
    explicit BENCH_LOADED_RECORD(const char* dataDirectory, const char* stem = "ravok-bench");
    ~BENCH_LOADED_RECORD();
    BENCH_LOADED_RECORD(const BENCH_LOADED_RECORD&) = delete;
    BENCH_LOADED_RECORD& operator=(const BENCH_LOADED_RECORD&) = delete;

    // false when no scratch directory could be made or the data set does not load.
    bool Ready() const { return record != nullptr; }

    const BENCH_SCRATCH scratch;  // first made, last removed
    POOL* recordPool = nullptr;
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record = nullptr;
};
