// How many record identities a run may have to keep, and how many scratch indexes it takes to keep them
// whatever their lengths: the worst case's arithmetic, in this one place.
//
// The most identities. The smallest record that carries an identity is
// <a><FacilityId>F</FacilityId><PatientId>P</PatientId><LastModifiedDateTime>189912300000</LastModifiedDateTime></a>
// (114 bytes: any name for the record element, one-character identifiers, and the compact date and time of
// 12 digits; the pairs of one-character identifiers and the minutes of a few days already give millions of
// different identities), so a submission under 2 GB (2^31 - 1 bytes) holds at most 2,147,483,647 / 114 =
// 18,837,575 of them. Each identity the run keeps is one entry of an index: its key in a numbered batch, in
// plain, or under its digest when it is too long for an entry.
//
// The fewest entries an index holds. An entry is its key, a NUL, its value and a NUL, at most SXREF_MAX_ENTRY
// (96) bytes, and 8 bytes more in a node (the child before it and a value): at most 104. A node of a 512-byte
// block splits when its entries and its last child pass the block (its entries then take at least 509 bytes),
// at the entry that begins before the middle (B / 2 + 1): the half before it keeps at least 256 - 2 + 1 - 104
// = 151 bytes of entries, the half after it at least 509 - 256 - 104 = 149, so each half keeps at least two
// entries of any length; an insert never makes a node smaller, and a run's index loses entries only all at once,
// when it is emptied. Only the root may hold one entry. An index of n node blocks therefore holds any 1 + 2 (n - 1) entries, in any order and
// of any lengths; an index that stops at FILE_LENGTH_LIMIT has 2,147,483,647 / 512 = 4,194,303 whole blocks,
// the header and 4,194,302 nodes: 8,388,603 entries. Keys of usual length fill it further (the 55 characters
// of "FAC0001", "P%08d" and a date-time of 2012 about three to a block as batches arrive in order, some 12.6
// million), but only this figure holds for every length.
//
// The chain. A run starts a further index before a write that could take the newest past those entries (a
// batch of at most KEY_BATCH_KEYS keys, or a single key), so each index but the newest holds more than
// 8,388,603 - 65,536 = 8,323,067 entries, and 18,837,575 identities never need more than 3 indexes.
#pragma once

#include <cstdint>

#include "foundation/files/cache.h"
#include "foundation/index/btree.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool_sizes.h"

// The smallest record that carries an identity, in bytes, and the most identities a submission holds.
constexpr int32_t SMALLEST_IDENTITY_RECORD_BYTES = 114;
constexpr int64_t KEY_FRONT_MOST_KEYS = FILE_LENGTH_LIMIT / SMALLEST_IDENTITY_RECORD_BYTES;
static_assert(KEY_FRONT_MOST_KEYS == 18837575);

// The largest entry in a node, and the entries each half of a split node keeps at least.
constexpr int32_t INDEX_NODE_ENTRY_MOST = BTREE_ENTRY_KEY + SXREF_MAX_ENTRY;
constexpr int32_t INDEX_SPLIT_BEFORE_LEAST_BYTES =
    SXREF_BLOCK_SIZE / 2 + 1 - BTREE_NODE_FIRST_ENTRY - INDEX_NODE_ENTRY_MOST;
constexpr int32_t INDEX_SPLIT_AFTER_LEAST_BYTES =
    SXREF_BLOCK_SIZE - BTREE_LINK_SIZE + 1 - SXREF_BLOCK_SIZE / 2 - INDEX_NODE_ENTRY_MOST;
constexpr int32_t LeastEntriesIn(int32_t bytes) {
    return (bytes + INDEX_NODE_ENTRY_MOST - 1) / INDEX_NODE_ENTRY_MOST;
}
constexpr int32_t INDEX_NODE_LEAST_ENTRIES = LeastEntriesIn(INDEX_SPLIT_BEFORE_LEAST_BYTES) <
                                                     LeastEntriesIn(INDEX_SPLIT_AFTER_LEAST_BYTES)
                                                 ? LeastEntriesIn(INDEX_SPLIT_BEFORE_LEAST_BYTES)
                                                 : LeastEntriesIn(INDEX_SPLIT_AFTER_LEAST_BYTES);
static_assert(INDEX_SPLIT_BEFORE_LEAST_BYTES == 151 && INDEX_SPLIT_AFTER_LEAST_BYTES == 149);
static_assert(INDEX_NODE_LEAST_ENTRIES == 2);

// The entries that an index file of at most indexBytes holds whatever their lengths and order.
constexpr int64_t IndexLeastEntries(int32_t indexBytes) {
    const int64_t nodes = indexBytes / SXREF_BLOCK_SIZE - 1;
    return nodes < 1 ? 0 : 1 + INDEX_NODE_LEAST_ENTRIES * (nodes - 1);
}
constexpr int64_t INDEX_LEAST_ENTRIES = IndexLeastEntries(FILE_LENGTH_LIMIT);
static_assert(INDEX_LEAST_ENTRIES == 8388603);

// The indexes a run's identities need at most.
constexpr int32_t KEY_INDEX_CHAIN_MOST =
    static_cast<int32_t>(KEY_FRONT_MOST_KEYS / (INDEX_LEAST_ENTRIES - KEY_BATCH_KEYS)) + 1;
static_assert(KEY_INDEX_CHAIN_MOST == 3);
static_assert(INDEX_LEAST_ENTRIES > 2 * KEY_BATCH_KEYS, "an index takes several full batches");
