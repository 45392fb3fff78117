// The chain of a run's record-key indexes.
#include "stores/key_index_chain.h"

#include "foundation/files/temporary_file.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool_sizes.h"
#include "stores/kav_sxref.h"
#include "stores/kav_temporary_file.h"

KEY_INDEX_CHAIN::KEY_INDEX_CHAIN(bool writableSxref, int16_t nBuffers)
    : sxrefForm(writableSxref),
      buffers(nBuffers),
      indexBytes(FILE_LENGTH_LIMIT),
      indexEntries(INDEX_LEAST_ENTRIES),
      failedBefore(0),
      count(0),
      links{} {
    // This makes the first index in the chain's own pool; if its file cannot be made, count stays
    // 0 and IsCreated answers false.
    MakeIndex(nullptr);
}

KEY_INDEX_CHAIN::~KEY_INDEX_CHAIN() {
    while (count > 0) DropIndex(links[--count]);
}

bool KEY_INDEX_CHAIN::MakeIndex(POOL* pool) {
    POOL* in = pool != nullptr ? pool : PoolOf();
    // link.pool keeps the pool as given (null for the first index), so DropIndex frees only a pool
    // the chain made.
    LINK link{pool, nullptr, nullptr, nullptr, 0, 0};
    link.file = new (in) KAV_TEMPORARY_FILE(TempDirectory);
    if (!link.file->IsCreated()) {
        // Dropping the half-made link frees its file and the pool passed in, so the caller has
        // nothing to free.
        DropIndex(link);
        return false;
    }
    if (sxrefForm) {
        link.sxrefKeys = new (in) SXREF(link.file->path, buffers, 1, 1);
        if (link.sxrefKeys->Btree() != nullptr) link.sxrefKeys->Btree()->LimitLength(indexBytes);
    } else {
        link.keys = new (in) KAV_SXREF(link.file->path, buffers, 1, 1);
        // The tree is null only when the scratch index could not be made; that failure shows
        // through HasFailed, so no limit is set.
        if (link.keys->btree != nullptr) link.keys->btree->LimitLength(indexBytes);
    }
    // A link is stored only once its file and one of keys or sxrefKeys are set, so IndexFailed and
    // IndexExists can rely on one of them.
    links[count++] = link;
    return true;
}

void KEY_INDEX_CHAIN::DropIndex(LINK& link) {
    // In the reverse order of their making, as the pool releases them.
    delete link.keys;
    delete link.sxrefKeys;
    delete link.file;
    delete link.pool;
    // The link is reset so that no freed pointer stays in the array.
    link = LINK{};
}

bool KEY_INDEX_CHAIN::IndexFailed(const LINK& link) const {
    return link.keys != nullptr ? link.keys->HasFailed() : link.sxrefKeys->HasFailed();
}

bool KEY_INDEX_CHAIN::HasFailed() const {
    // failedBefore keeps failures of indexes already dropped or never made, which the loop below
    // can no longer see.
    if (failedBefore != 0) return true;
    for (int32_t i = 0; i < count; ++i)
        if (IndexFailed(links[i])) return true;
    return false;
}

const char* KEY_INDEX_CHAIN::Path(int32_t i) const {
    return i >= 0 && i < count ? links[i].file->path : "";
}

void KEY_INDEX_CHAIN::MakeRoom(int64_t entries, int32_t nextBatch) {
    // An empty index takes as much as a new one would.
    if (count == 0 || Newest().entries == 0 || Newest().entries + entries <= indexEntries ||
        count == KEY_INDEX_CHAIN_MOST)
        return;
    // Past the most a submission can need, the newest index takes what comes, as far as its file goes.
    POOL* pool = POOL::TryCreate(KEY_INDEX_POOL_SIZE);
    // With indexEntries 1000 and 900 entries in the newest index, a write of up to 150 entries
    // gives 1050, so a new index starts here.
    if (pool == nullptr || !MakeIndex(pool)) {
        // The keys stay with the newest index, which fails when its file ends: the run gives up either way.
        failedBefore = 1;
        return;
    }
    // ExistsInBatch picks the holder of a batch by comparing against this number.
    Newest().firstBatch = nextBatch;
}

int16_t KEY_INDEX_CHAIN::IndexExists(LINK& link, const char* key) {
    return link.keys != nullptr ? link.keys->Exists(key) : link.sxrefKeys->Exists(key);
}

int16_t KEY_INDEX_CHAIN::Exists(const char* key) {
    for (int32_t i = 0; i < count; ++i)
        if (IndexExists(links[i], key) == 1) return 1;
    return 0;
}

int16_t KEY_INDEX_CHAIN::ExistsInBatch(const char* key, int32_t batch) {
    // holder is the last index whose firstBatch is at most batch: with first batches 0, 5 and 9,
    // batch 7 is looked for in index 1 only.
    int32_t holder = 0;
    while (holder + 1 < count && links[holder + 1].firstBatch <= batch) ++holder;
    return count > 0 && IndexExists(links[holder], key) == 1 ? 1 : 0;
}

char* KEY_INDEX_CHAIN::Value(char* value, int16_t size, const char* key) {
    for (int32_t i = 0; i < count; ++i) {
        LINK& link = links[i];
        // Indexes are asked oldest first, and the first one that finds the key gives the answer.
        char* found = link.keys != nullptr ? link.keys->Get(value, size, key) : link.sxrefKeys->Lookup(value, size, key);
        if (found != nullptr) return found;
    }
    return nullptr;
}

void KEY_INDEX_CHAIN::Set(const char* key, const char* value) {
    Write(key, value, true);
}

void KEY_INDEX_CHAIN::Add(const char* key, const char* value) {
    Write(key, value, false);
}

void KEY_INDEX_CHAIN::Write(const char* key, const char* value, bool replace) {
    // With no index, the write is dropped.
    if (count == 0) return;
    LINK& link = Newest();
    if (link.keys != nullptr) {
        if (replace) link.keys->Set(key, value);
        else link.keys->Add(key, value);
    } else if (replace) {
        link.sxrefKeys->Set(key, value);
    } else {
        link.sxrefKeys->Add(key, value);
    }
    // A replacing Set still counts, so entries is an upper bound, which keeps MakeRoom on the
    // early side.
    ++link.entries;
}

void KEY_INDEX_CHAIN::Clear() {
    // A failure of an index removed here still ends the run, as it would have had the index stayed.
    while (count > 1) {
        LINK& link = links[--count];
        // The failure is recorded before DropIndex resets the link.
        if (IndexFailed(link)) failedBefore = 1;
        DropIndex(link);
    }
    if (count == 0) return;
    LINK& first = links[0];
    if (first.keys != nullptr) {
        first.keys->Clear();
    } else {
        char key[SXREF_MAX_ENTRY];
        char value[SXREF_MAX_ENTRY];
        // The SXREF form is emptied one entry at a time, from the first entry at or after "",
        // until FirstEntryFrom no longer returns 0.
        while (first.sxrefKeys->FirstEntryFrom(key, sizeof key, value, sizeof value, "") == 0)
            first.sxrefKeys->DeleteCurrent();
    }
    // Resetting these lets MakeRoom treat the first index as new and restarts batch numbering at
    // 0.
    first.entries = 0;
    first.firstBatch = 0;
}

void KEY_INDEX_CHAIN::LimitIndexBytes(int32_t bytes) {
    indexBytes = bytes;
    // Changing the threshold changes when MakeRoom starts the next index, and every existing tree
    // gets the new limit too.
    indexEntries = IndexLeastEntries(bytes);
    for (int32_t i = 0; i < count; ++i) {
        BTREE* btree = links[i].keys != nullptr ? links[i].keys->btree : links[i].sxrefKeys->Btree();
        if (btree != nullptr) btree->LimitLength(bytes);
    }
}
