// A writable text-to-text dictionary over a B-tree file, for a run's scratch indexes (field flags,
// procedure keys, record identities) and the predot lookup. Entries have the form of the read-only SXREF:
// key, NUL, value, NUL, at most 96 bytes with both NULs.
#pragma once

#include <cstdint>

#include "foundation/index/btree.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"

class KAV_SXREF : public NEW_VIA_POOL {
public:
    // Makes an empty index file: blocks of 512 bytes, keys of up to 96 bytes.
    static int16_t CreateIndexFile(POOL* pool, const char* path);
    // strlen(key) + strlen(value) + 2: the B-tree's entry-length callback.
    static int16_t EntryLength(const char* entry);
    // out = key, NUL, value, NUL.
    static char* MakeEntry(char* out, const char* key, const char* value);
    // 1 when key and value fit one entry, so that Add and Set accept them.
    static int16_t Fits(const char* key, const char* value);

    // create != 0 makes the file empty first, as the owner's scratch index: a failure to make, read or write
    // it is the owner's to report (HasFailed), after which the index holds and takes nothing. Otherwise the
    // path names a data file of the installation, and open and I/O failures are fatal.
    KAV_SXREF(const char* path, int16_t nBuffers, int16_t openMode, int16_t create);
    ~KAV_SXREF();
    KAV_SXREF(const KAV_SXREF&) = delete;
    KAV_SXREF& operator=(const KAV_SXREF&) = delete;

    // Adds an entry after any with an equal key. An entry over 96 bytes is a fault of the caller's
    // configuration and fatal ("Invalid SXREF Mapping"); callers with outside text test Fits first.
    void Add(const char* key, const char* value);
    // Replaces the last entry with this key, or adds one.
    void Set(const char* key, const char* value);
    // 1 when an entry has this key, else 0.
    int16_t Exists(const char* key);
    // The value of the last entry with this key, cut to size - 1 characters, in value; null (value
    // untouched) when there is none or size is below 1.
    char* Get(char* value, int16_t size, const char* key);
    // Empties the index.
    void Clear();
    // True when the index has no entry at all (its tree has no root block), so every lookup misses.
    bool IsEmpty() const { return btree == nullptr || btree->SelectedRoot() == 0; }
    // The scratch index could not be made, or a transfer of it failed.
    bool HasFailed() const { return SxrefFailed(btree); }

    BTREE* btree;  // null only for a scratch index that could not be made
};
