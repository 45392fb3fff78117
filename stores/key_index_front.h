// What stands in front of a run's scratch key index, so that a key's first appearance, by far the most
// common case, costs no search of the index and no write to it: a Bloom filter of every key the index holds
// or is about to hold, and a batch of the newest keys not yet written there, written in key order when the
// batch is full. The batch's memory is a constant; the filter grows with the keys it holds, a slice at a
// time, each slice twice the size of the one before (or what the ceiling of all slices together still has
// room for) and taking the new keys once the one before holds as many as it was planned for: so its false
// alarms stay rare up to the most keys a run can hold, and no key is ever hashed twice. As each slice took
// the keys of a stretch of batches, a key it cannot rule out is only in one of those. It never decides alone
// that a key was seen (the filter only proves that one was not), and it never writes to the index itself: its
// owner writes the batch, so that the index keeps the form its edition gives it.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "stores/record_key_capacity.h"

// Where a key stands, as far as the front knows.
enum KEY_FRONT_ANSWER : int16_t {
    KeyNeverAdded = 0,  // not added since the last Clear: the index does not hold it
    KeyInBatch = 1,     // waiting in the batch
    KeyMaybeIndexed = 2,  // the filter cannot rule it out: only the index can tell
};

// The front's sizes; tests make them small to reach many batches and a crowded filter with few keys.
struct KEY_FRONT_SIZES {
    int32_t batchKeys = KEY_BATCH_KEYS;
    int32_t batchBytes = KEY_BATCH_BYTES;
    int32_t filterBytes = KEY_FILTER_BYTES;  // the first slice: a power of two of at least 64, or 0 for none
    int32_t filterMaxBytes = KEY_FILTER_MAX_BYTES;  // the ceiling of all slices together
    int32_t filterBitsPerKey = KEY_FILTER_BITS_PER_KEY;
    int64_t mostKeys = KEY_FRONT_MOST_KEYS;  // the keys the slices up to the ceiling are planned for
};

// The batches that may hold a key, first to last: numbered from 0 since the last Clear, in the order the
// owner writes them and empties the batch (EmptyBatch). The last may be the batch not yet written.
struct KEY_BATCHES {
    int32_t first;
    int32_t last;
};

class KEY_INDEX_FRONT : public NEW_VIA_POOL {
public:
    // The filter's slices and the batch come from pools of their own on the heap; when the system gives none
    // for the batch the front is not ready (IsReady) and its owner goes to the index for every key. Without
    // a first slice every key not in the batch is KeyMaybeIndexed; when a further one cannot be had, the
    // newest takes the keys beyond its density.
    explicit KEY_INDEX_FRONT(const KEY_FRONT_SIZES& sizes = KEY_FRONT_SIZES{});
    ~KEY_INDEX_FRONT();
    KEY_INDEX_FRONT(const KEY_INDEX_FRONT&) = delete;
    KEY_INDEX_FRONT& operator=(const KEY_INDEX_FRONT&) = delete;

    bool IsReady() const { return memory != nullptr; }
    // For KeyMaybeIndexed, the batches that may hold the key in *batches when given.
    KEY_FRONT_ANSWER Look(const char* key, KEY_BATCHES* batches = nullptr) const;
    // Adds a key that is in neither the batch nor the index, to the filter and the batch; false (nothing
    // added) when the batch has no room for it: the owner writes the batch out (Sorted), empties it
    // (EmptyBatch) and adds the key again. A key longer than the batch can ever take is refused too: the
    // owner writes it to the index at once (AddToFilter).
    bool Add(const char* key);
    // Only to the filter, for a key the owner wrote to the index itself.
    void AddToFilter(const char* key);
    // The keys of the batch in ascending strcmp order, count in *count; valid until the next change.
    const char* const* Sorted(int32_t* count);
    // Forgets the batch, which the owner has written (however many keys it held); the filter keeps its keys,
    // which are now in the index, and the next batch has the next number.
    void EmptyBatch();
    // Forgets everything, as the index is emptied; the filter goes back to its first slice.
    void Clear();
    int32_t BatchCount() const { return batchCount; }

    // The bytes of all the filter's slices.
    int64_t FilterBytes() const;
    // Makes the batch and the filter anew in these sizes, empty: only between a clear of the owner's index
    // and its first key (tests reach many batches and a crowded filter with few keys this way).
    void Resize(const KEY_FRONT_SIZES& sizes);

private:
    struct HASHES {
        uint64_t filter;
        uint32_t tag;  // of the batch's table
    };
    // The batch and the filter in the front's sizes.
    void Make();
    static HASHES HashOf(const char* key);
    // Bits per key in its block: near the best for the densities a slice keeps (15 to 24 bits a key), where a
    // block of 512 bits errs about once in a thousand to once in twenty thousand.
    static constexpr int BITS_PER_KEY = 12;
    struct SLICE {
        POOL* memory;
        uint64_t* words;     // blocks of 512 bits; a key sets bits of one block only, one cache line
        uint64_t blocks;     // a power of two
        int64_t keys;        // added to this slice
        int64_t plan;        // the keys it takes before the next slice does (when the ceiling has room)
        int32_t firstBatch;  // the batch that was being filled when it began to take keys
    };
    // The bits that a key of this hash sets in its block of any slice, and that block in slice.
    static void BitsOf(uint64_t hash, uint16_t* bits);
    static uint64_t* BlockOf(const SLICE& slice, uint64_t hash);
    static bool SliceMayHold(const SLICE& slice, uint64_t hash, const uint16_t* bits);
    void FilterAdd(uint64_t hash);
    // Adds an empty slice of bytes; false when the system gives no memory for it.
    bool AddSlice(int32_t bytes);
    // The keys a new slice of bytes takes: one per filterBitsPerKey bits while the ceiling's room after it
    // still takes the keys left up to mostKeys at half that density; else its share of those keys, evenly
    // with the room after it.
    int64_t PlanOf(int32_t bytes) const;
    // Drops the slices from the first one to drop on.
    void DropSlices(int32_t first);
    // The batch slot holding key, or -1.
    int32_t FindInBatch(const char* key, uint32_t tag) const;

    KEY_FRONT_SIZES sizes;
    uint32_t slotCount;  // of the batch's table: a power of two, at least twice the batch's keys
    POOL* memory;        // the batch
    // Room for slices far beyond any ceiling: each doubles the one before.
    static constexpr int32_t MAX_SLICES = 24;
    SLICE slices[MAX_SLICES];
    int32_t sliceCount;
    char* keyBytes;      // the batch's keys, NUL-terminated, back to back
    int32_t keyBytesUsed;
    const char** keys;   // the batch's keys in the order they came
    const char** order;  // the same, sorted by Sorted
    uint32_t* tags;      // the tag of each batch key
    int32_t* slots;      // open addressing over the batch: key number + 1, 0 for an empty slot
    int32_t batchCount;
    int32_t batchNumber;  // of the batch being filled
};
