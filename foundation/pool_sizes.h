// Sizes of the library's memory pools, in one place.
// The figures are the original ones; a pool that 64-bit objects outgrow is enlarged here and nowhere else.
#pragma once

#include <cstdint>

constexpr int32_t DEFAULT_POOL_SIZE = 1024;        // the debug message handler only
constexpr int32_t SCRATCH_POOL_SIZE = 1024;        // short-lived caches, released at once
constexpr int32_t MAIN_POOL_SIZE = 1500000;        // every validation run and what it owns
constexpr int32_t RECORD_POOL_SIZE = 500000;       // the schema-built record
constexpr int32_t RULE_TABLE_POOL_SIZE = 500000;   // each CSV rule table
constexpr int32_t LOGICAL_DRIVE_POOL_SIZE = 256;   // the logical-drive prefixes of the file layer
constexpr int32_t SCHEMA_LOADER_POOL_SIZE = 50000;  // the schema file reader, for one load
