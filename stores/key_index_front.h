// What stands in front of a run's scratch key index, so that a key's first appearance, by far the most
// common case, costs no search of the index and no write to it: a Bloom filter of every key the index holds
// or is about to hold, and a batch of the newest keys not yet written there, written in key order when the
// batch is full. Its memory is a constant, whatever the number of keys; it never decides alone that a key
// was seen (the filter only proves that one was not), and it never writes to the index itself: its owner
// writes the batch, so that the index keeps the form its edition gives it.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

// Where a key stands, as far as the front knows.
enum KEY_FRONT_ANSWER : int16_t {
    KeyNeverAdded = 0,  // not added since the last Clear: the index does not hold it
    KeyInBatch = 1,     // waiting in the batch
    KeyMaybeIndexed = 2,  // the filter cannot rule it out: only the index can tell
};

class KEY_INDEX_FRONT : public NEW_VIA_POOL {
public:
    // The filter and the batch come from a pool of their own on the heap; when the system gives none the
    // front is not ready (IsReady) and its owner goes to the index for every key.
    KEY_INDEX_FRONT();
    ~KEY_INDEX_FRONT();
    KEY_INDEX_FRONT(const KEY_INDEX_FRONT&) = delete;
    KEY_INDEX_FRONT& operator=(const KEY_INDEX_FRONT&) = delete;

    bool IsReady() const { return memory != nullptr; }
    KEY_FRONT_ANSWER Look(const char* key) const;
    // Adds a key that is in neither the batch nor the index, to the filter and the batch; false (nothing
    // added) when the batch has no room for it: the owner writes the batch out (Sorted), empties it
    // (EmptyBatch) and adds the key again. A key longer than the batch can ever take is refused too: the
    // owner writes it to the index at once (AddToFilter).
    bool Add(const char* key);
    // Only to the filter, for a key the owner wrote to the index itself.
    void AddToFilter(const char* key);
    // The keys of the batch in ascending strcmp order, count in *count; valid until the next change.
    const char* const* Sorted(int32_t* count);
    // Forgets the batch; the filter keeps its keys, which are now in the index.
    void EmptyBatch();
    // Forgets everything, as the index is emptied.
    void Clear();
    int32_t BatchCount() const { return batchCount; }

private:
    struct HASHES {
        uint64_t filter;
        uint32_t tag;  // of the batch's table
    };
    static HASHES HashOf(const char* key);
    bool FilterMayHold(uint64_t hash) const;
    void FilterAdd(uint64_t hash);
    // The batch slot holding key, or -1.
    int32_t FindInBatch(const char* key, uint32_t tag) const;

    POOL* memory;
    uint64_t* filter;   // blocks of 512 bits; a key sets bits of one block only, one cache line
    char* keyBytes;     // the batch's keys, NUL-terminated, back to back
    int32_t keyBytesUsed;
    const char** keys;   // the batch's keys in the order they came
    const char** order;  // the same, sorted by Sorted
    uint32_t* tags;      // the tag of each batch key
    int32_t* slots;      // open addressing over the batch: key number + 1, 0 for an empty slot
    int32_t batchCount;
    bool filterEmpty;    // nothing added since the filter was last zeroed
};
