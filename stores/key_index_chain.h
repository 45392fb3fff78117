// A run's record keys in a short chain of scratch indexes, each on a scratch file of its own in the
// temporary directory: an index stops at 2 GB, and the identities of a submission under 2 GB can need more
// than one holds (stores/record_key_capacity.h). Keys go to the newest index; before each write its owner
// says how many entries the write can add at most, and when the newest has not that room left for entries of
// any length the next index is started. So one index format serves every edition as before, the keys and
// their order stay as they are, a key costs the same whichever index takes it, and only the device limits
// the run. Each index remembers the first batch it took, so that a key of a numbered batch is looked for in
// the one index that holds the batch; any other key is looked for in every index (there are at most a few).
// In the edition whose file-level checks keep their keys in the writable SXREF the indexes have that form.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "stores/record_key_capacity.h"

class KAV_SXREF;
class KAV_TEMPORARY_FILE;
class SXREF;

class KEY_INDEX_CHAIN : public NEW_VIA_POOL {
public:
    // Makes the first index, from this object's pool. When the temporary directory takes no scratch file
    // there is none (IsCreated); when one of the indexes cannot be made, written or read later (a full
    // device) the chain has failed (HasFailed) and its owner gives up.
    KEY_INDEX_CHAIN(bool writableSxref, int16_t nBuffers);
    ~KEY_INDEX_CHAIN();
    KEY_INDEX_CHAIN(const KEY_INDEX_CHAIN&) = delete;
    KEY_INDEX_CHAIN& operator=(const KEY_INDEX_CHAIN&) = delete;

    bool IsCreated() const { return count > 0; }
    bool HasFailed() const;
    // The indexes made since the last Clear (1 while the first has room).
    int32_t Count() const { return count; }
    // The path of index i's scratch file.
    const char* Path(int32_t i) const;

    // Before a write of at most entries entries: starts the next index when the newest cannot take them
    // whatever their lengths. nextBatch is the number of the next numbered batch to be written, which the
    // next index is the first to take.
    void MakeRoom(int64_t entries, int32_t nextBatch);
    // 1 when an index holds key; in the index that holds numbered batch batch only, for ExistsInBatch.
    int16_t Exists(const char* key);
    int16_t ExistsInBatch(const char* key, int32_t batch);
    // The value of key as Get of the index that holds it gives it, or null.
    char* Value(char* value, int16_t size, const char* key);
    // To the newest index: Set replaces its last entry of key or adds one, Add adds one (the key known absent).
    void Set(const char* key, const char* value);
    void Add(const char* key, const char* value);
    // Empties the first index and removes the others.
    void Clear();
    // The length that each index file may reach (FILE_LENGTH_LIMIT): tests reach many indexes with few keys
    // this way. Only between a Clear and the first key.
    void LimitIndexBytes(int32_t bytes);

private:
    struct LINK {
        POOL* pool;  // of the index's objects; null for the first index, which lives in the chain's pool
        KAV_TEMPORARY_FILE* file;
        KAV_SXREF* keys;  // one of keys and sxrefKeys, as the edition keeps them
        SXREF* sxrefKeys;
        int64_t entries;     // written since the index was made or emptied (at most: a Set may replace one)
        int32_t firstBatch;  // the first numbered batch it took
    };
    // Makes the next index in pool (which it then owns), or in the chain's pool for null; false when its
    // file could not be made (the pool is gone then).
    bool MakeIndex(POOL* pool);
    void DropIndex(LINK& link);
    // Set (replace) or Add to the newest index.
    void Write(const char* key, const char* value, bool replace);
    bool IndexFailed(const LINK& link) const;
    int16_t IndexExists(LINK& link, const char* key);
    LINK& Newest() { return links[count - 1]; }

    bool sxrefForm;
    int16_t buffers;
    int32_t indexBytes;
    int64_t indexEntries;  // IndexLeastEntries(indexBytes)
    uint16_t failedBefore;  // an index removed by a Clear, or one that could not be made, had failed
    int32_t count;
    LINK links[KEY_INDEX_CHAIN_MOST];
};
