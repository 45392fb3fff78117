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

// A list's growth pool: the next batch of items at their measured size plus LIST_ITEM_SLACK bytes each, and
// LIST_GROWTH_POOL_EXTRA bytes more.
constexpr int32_t LIST_ITEM_SLACK = 3;
constexpr int32_t LIST_GROWTH_POOL_EXTRA = 64;
// A memo or blob value's pool: its byte area plus BLOB_POOL_EXTRA. The area is the exact maximum when that is
// at most BLOB_EXACT_CAPACITY_LIMIT or within BLOB_CAPACITY_MARGIN of the value, else the value plus the margin.
constexpr int32_t BLOB_POOL_EXTRA = 16;
constexpr int32_t BLOB_CAPACITY_MARGIN = 1024;
constexpr int32_t BLOB_EXACT_CAPACITY_LIMIT = 15000;
// The short-lived file objects of a memo or blob operation (a cache with its window, a scratch file).
constexpr int32_t BLOB_FILE_POOL_SIZE = 2048;
// The record-to-XML field writer's one scratch file object, in a pool of its own.
constexpr int32_t XML_SCRATCH_FILE_POOL_SIZE = 320;

// The front of a run's record-identity index: a batch of keys not yet written, in a pool of its own of
// constant size, and a Bloom filter that grows with the keys it holds, in slices of pools of their own. The
// first slice has KEY_FILTER_BYTES; once the newest holds its keys, the next one, twice its size or the
// largest that the ceiling KEY_FILTER_MAX_BYTES still has room for, takes the new keys. A slice holds one key
// per KEY_FILTER_BITS_PER_KEY bits (false alarms below one in twenty thousand) while the room after it can
// still take the keys left up to KEY_FRONT_MOST_KEYS (the most identities a submission holds, 18.8 million:
// stores/record_key_capacity.h) at half that; the slices from there on share those keys evenly. So slices of 1, 2, 4 and 8 MB take the first 5.2 million keys at 24 bits a key, and slices of 16 and
// 8 MB the rest up to 18.8 million at 14.8 bits (false alarms below one in a thousand): 39 MB at most. Each
// false alarm costs a search of the batches written while its slice took keys, never a wrong answer. The
// batch takes KEY_BATCH_KEYS keys or KEY_BATCH_BYTES of them (about 44,600 of the usual size); each key has
// four table entries beside its bytes: a pool of 4 MB.
constexpr int32_t KEY_FILTER_BYTES = 1 << 20;
constexpr int32_t KEY_FILTER_MAX_BYTES = 39 << 20;
constexpr int32_t KEY_FILTER_BITS_PER_KEY = 24;
constexpr int32_t KEY_BATCH_KEYS = 65536;
constexpr int32_t KEY_BATCH_BYTES = 1 << 21;
// A further scratch index of a run's record keys (stores/key_index_chain.h): its file object, the index and
// its block cache, in a pool of its own (some 20 KB of it with the identity check's 32 blocks).
constexpr int32_t KEY_INDEX_POOL_SIZE = 65536;
