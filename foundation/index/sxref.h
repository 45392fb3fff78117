// Text-to-text dictionaries over a B-tree index file: SXREF (the rule-id and code-to-text indexes) and
// SXREF2 (the same for files with long keys). Keys match exactly and case-sensitively, never by prefix.
#pragma once

#include <cstdint>

#include "foundation/index/btree.h"
#include "foundation/memory/pool.h"

// The largest entry (key, NUL, value, NUL) that SXREF::Add accepts, and the shape of files SXREF::Create makes.
constexpr int32_t SXREF_MAX_ENTRY = 96;
constexpr int32_t SXREF_BLOCK_SIZE = 512;
// SXREF2 refuses files whose maximum key length is this or more.
constexpr int32_t SXREF2_KEY_LIMIT = 2048;

// An entry's key bytes in the B-tree are the key text, a NUL, the value text and a NUL; the B-tree value
// is 0. Only the key part takes part in the order, so a search key is the plain key text.
// The B-tree's key-length callback: strlen(key) + 1 + strlen(value) + 1, as a 16-bit number.
int16_t SxrefEntryLength(const char* entry);

// The dictionary operations over an open B-tree, shared by every class that keeps entries of this form.
// An index opened with the entry-length callback set; open and I/O failures are fatal as haltFlags say.
BTREE* OpenSxrefBtree(POOL* pool, const char* path, int16_t nBuffers, int16_t openMode,
                      CACHE_HALT_FLAGS haltFlags = HALT_ON_FAILURE);
// An owner's scratch index, made empty at path: its failures are the owner's to report (HasFailed), never
// the end of the host. Null when the file cannot be made, else an index that may since have failed.
BTREE* CreateScratchSxrefBtree(POOL* pool, const char* path, int16_t nBuffers, int16_t openMode);
// The value of the last entry with key, cut to outSize - 1 characters, in out; null (out untouched) when none.
// These four take null for a scratch index that could not be made: it holds nothing and takes nothing.
char* SxrefLookup(BTREE* btree, char* out, int16_t outSize, const char* key);
// Adds an entry after any with an equal key; an entry over SXREF_MAX_ENTRY bytes is fatal.
void SxrefAdd(BTREE* btree, const char* key, const char* value);
// Replaces the last entry with key (or adds one).
void SxrefSet(BTREE* btree, const char* key, const char* value);
// 1 when an entry has key, else 0.
int16_t SxrefExists(BTREE* btree, const char* key);
// True when the index could not be made or a transfer of it failed.
bool SxrefFailed(const BTREE* btree);

class SXREF : public NEW_VIA_POOL {
public:
    // Makes an empty index of 512-byte blocks and entries of up to 96 bytes; BTREE::Create's result.
    static int16_t Create(POOL* pool, const char* path, CACHE_HALT_FLAGS haltFlags = HALT_ON_FAILURE);
    // out = key, NUL, value, NUL; out needs strlen(key) + strlen(value) + 2 bytes.
    static char* MakeEntry(char* out, const char* key, const char* value);

    // create != 0 replaces the file with an empty index first: the owner's scratch index, whose failures it
    // reports (HasFailed). Otherwise open and I/O failures are fatal.
    SXREF(const char* path, int16_t nBuffers, int16_t openMode, int16_t create);
    ~SXREF();
    SXREF(const SXREF&) = delete;
    SXREF& operator=(const SXREF&) = delete;

    // The value of the last entry with this key, cut to outSize - 1 characters, in out; null (out
    // untouched) when no entry has the key.
    char* Lookup(char* out, int16_t outSize, const char* key);

    // Only in editions whose profile has sxrefWritable; elsewhere each refuses with -1 and changes nothing.
    // Add: a further entry (an equal key is not looked for); an entry over 96 bytes is fatal.
    int16_t Add(const char* key, const char* value);
    // Set: replaces the last entry with this key, or adds one.
    int16_t Set(const char* key, const char* value);
    // 1 when an entry has this key, else 0.
    int16_t Exists(const char* key);
    // The first entry whose key is not below startKey (the first of all for ""), its key and value cut to
    // the sizes less one; 0, or -1 when there is none. The cursor stays on it for DeleteCurrent.
    int16_t FirstEntryFrom(char* keyOut, int16_t keySize, char* valueOut, int16_t valueSize, const char* startKey);
    // Removes the entry under the cursor.
    int16_t DeleteCurrent();

    // The scratch index could not be made, or a transfer of it failed.
    bool HasFailed() const { return SxrefFailed(btree); }

    BTREE* Btree() { return btree; }

private:
    BTREE* btree;  // null only for a scratch index that could not be made
};

class SXREF2 : public NEW_VIA_POOL {
public:
    // Never creates the file. A file whose maximum key length is 2048 or more is fatal.
    SXREF2(const char* path, int16_t nBuffers, int16_t openMode);
    ~SXREF2();
    SXREF2(const SXREF2&) = delete;
    SXREF2& operator=(const SXREF2&) = delete;

    // As SXREF::Lookup.
    char* Lookup(char* out, int16_t outSize, const char* key);

    BTREE* Btree() { return btree; }

private:
    BTREE* btree;
};
