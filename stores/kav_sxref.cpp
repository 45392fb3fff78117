// The run's writable dictionaries: the shared dictionary operations over a B-tree, always writable.
#include "stores/kav_sxref.h"

#include <cstring>

#include "foundation/index/sxref.h"

int16_t KAV_SXREF::CreateIndexFile(POOL* pool, const char* path) {
    return BTREE::Create(pool, path, SXREF_BLOCK_SIZE, SXREF_MAX_ENTRY, HALT_ON_FAILURE);
}

int16_t KAV_SXREF::EntryLength(const char* entry) {
    return SxrefEntryLength(entry);
}

char* KAV_SXREF::MakeEntry(char* out, const char* key, const char* value) {
    return SXREF::MakeEntry(out, key, value);
}

int16_t KAV_SXREF::Fits(const char* key, const char* value) {
    // The 2 counts the two NULs, so key and value together may have SXREF_MAX_ENTRY - 2
    // characters: with a 96-byte entry, a 40-character key takes a value of up to 54 characters,
    // and 55 gives 97 and returns 0.
    return strlen(key) + strlen(value) + 2 <= static_cast<size_t>(SXREF_MAX_ENTRY) ? 1 : 0;
}

KAV_SXREF::KAV_SXREF(const char* path, int16_t nBuffers, int16_t openMode, int16_t create) : btree(nullptr) {
    // A non-zero create picks the scratch form, which can leave btree null and report through
    // HasFailed; otherwise the installation file is opened.
    btree = create != 0 ? CreateScratchSxrefBtree(PoolOf(), path, nBuffers, openMode)
                        : OpenSxrefBtree(PoolOf(), path, nBuffers, openMode);
}

KAV_SXREF::~KAV_SXREF() {
    // The object owns its tree and frees it here.
    delete btree;
}

void KAV_SXREF::Add(const char* key, const char* value) {
    SxrefAdd(btree, key, value);
}

void KAV_SXREF::Set(const char* key, const char* value) {
    SxrefSet(btree, key, value);
}

int16_t KAV_SXREF::Exists(const char* key) {
    return SxrefExists(btree, key);
}

char* KAV_SXREF::Get(char* value, int16_t size, const char* key) {
    return SxrefLookup(btree, value, size, key);
}

void KAV_SXREF::Clear() {
    // This is the only method here that tests btree for null; the others pass it straight to the
    // Sxref functions.
    if (btree != nullptr) btree->Clear();
}
