/*
 * Attaches the library, initialises it with the scratch directory as its temporary, and places the
 * record in a pool of its own; the destructor deletes the record and then the pool, and detaches.
 */
#include "support/loaded_record.h"

#include "foundation/memory/pool_sizes.h"
#include "include/ravok.h"
#include "stores/data_files.h"

BENCH_LOADED_RECORD::BENCH_LOADED_RECORD(const char* dataDirectory, const char* stem) : scratch(stem) {
    DllEntryPoint(nullptr, 1, nullptr);
    // On a failure here the record stays null, so Ready() is false, and the destructor still
    // detaches.
    if (scratch.Path().empty() || InitializeRavok(dataDirectory, scratch.Path().c_str()) != 0) return;
    char schema[DATA_PATH_SIZE], properties[DATA_PATH_SIZE];
    recordPool = new POOL(RECORD_POOL_SIZE);
    record = new (recordPool) PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT(
        MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_SCHEMA], schema), 0,
        MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_PROPERTIES], properties));
}

BENCH_LOADED_RECORD::~BENCH_LOADED_RECORD() {
    delete record;
    delete recordPool;
    DllEntryPoint(nullptr, 0, nullptr);
}
