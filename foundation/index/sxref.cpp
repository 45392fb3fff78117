// Text-to-text dictionaries over B-tree index files. Only one edition writes through SXREF; everywhere
// else these classes read files that were prepared elsewhere.
#include "foundation/index/sxref.h"

#include <cstring>

#include "editions/edition.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/text/text.h"

namespace {

// Room for the largest entry that Add accepts, with margin.
constexpr size_t SXREF_ENTRY_BUFFER = 160;

// The text after the key's NUL of the entry under the cursor.
const char* CurrentValue(BTREE* btree) {
    // GetKey gives the whole entry under the cursor, key first. Skipping the key's length and its
    // NUL lands on the value, so "abc\0xyz\0" gives "xyz".
    const char* entry = btree->GetKey();
    return entry != nullptr ? entry + strlen(entry) + 1 : nullptr;
}

void CopyCut(char* out, int16_t outSize, const char* text) {
    // The bound is one less than the buffer: an outSize of 10 keeps at most 9 characters. Every
    // caller rejects an outSize below 1 first.
    CopyBounded(out, text, static_cast<uint16_t>(outSize - 1));
}

bool Writable() {
    return edition().sxrefWritable != 0;
}

}  // namespace

int16_t SxrefEntryLength(const char* entry) {
    const size_t keyLength = strlen(entry);
    // The length counts the value too, not only the text up to the first NUL. For "ab\0xyz\0" it
    // is 2 + 1 + 3 + 1 = 7.
    return static_cast<int16_t>(keyLength + 1 + strlen(entry + keyLength + 1) + 1);
}

BTREE* OpenSxrefBtree(POOL* pool, const char* path, int16_t nBuffers, int16_t openMode, CACHE_HALT_FLAGS haltFlags) {
    auto* btree = new (pool) BTREE(pool, path, openMode, static_cast<uint16_t>(nBuffers), haltFlags);
    // The first callback stays null; the second makes each stored entry span key and value.
    btree->SetCallbacks(nullptr, SxrefEntryLength);
    return btree;
}

BTREE* CreateScratchSxrefBtree(POOL* pool, const char* path, int16_t nBuffers, int16_t openMode) {
    // A file that could not be made whole is not opened: its header would read as a damaged index.
    if (SXREF::Create(pool, path, HALT_NEVER) != 0) return nullptr;
    // Both creation and opening use HALT_NEVER, so failures stay with the owner instead of being
    // fatal.
    BTREE* btree = OpenSxrefBtree(pool, path, nBuffers, openMode, HALT_NEVER);
    // Emptied often and read by nobody after its owner: emptying it need not wait for the device.
    btree->MarkScratch();
    return btree;
}

bool SxrefFailed(const BTREE* btree) {
    // A null btree counts as failed, because it stands for a scratch index that could not be made.
    return btree == nullptr || btree->HasFailed();
}

char* SxrefLookup(BTREE* btree, char* out, int16_t outSize, const char* key) {
    // BtreeFindLast settles on the last of several equal keys, so the entry added most recently
    // wins. A nonzero Find result leaves out as it was.
    if (btree == nullptr || outSize < 1 || btree->Find(key, BtreeFindLast, nullptr) != 0) return nullptr;
    CopyCut(out, outSize, CurrentValue(btree));
    return out;
}

void SxrefAdd(BTREE* btree, const char* key, const char* value) {
    // The size is key, NUL, value and NUL: key "ab" with value "xyz" makes 7 of the 96 allowed.
    if (strlen(key) + strlen(value) + 2 > static_cast<size_t>(SXREF_MAX_ENTRY))
        FatalError("Invalid SXREF Mapping (%s)", key);
    char entry[SXREF_ENTRY_BUFFER];
    // The B-tree value is 0, and BtreeFindLast places the new entry after every equal key.
    if (btree != nullptr) btree->Insert(SXREF::MakeEntry(entry, key, value), 0, BtreeFindLast);
}

void SxrefSet(BTREE* btree, const char* key, const char* value) {
    // Only the last entry with the key is removed; earlier duplicates stay. The new entry then
    // goes after them, where lookups find it.
    if (btree != nullptr && btree->Find(key, BtreeFindLast, nullptr) == 0) btree->Delete();
    SxrefAdd(btree, key, value);
}

int16_t SxrefExists(BTREE* btree, const char* key) {
    return btree != nullptr && btree->Find(key, BtreeFindLast, nullptr) == 0 ? 1 : 0;
}

int16_t SXREF::Create(POOL* pool, const char* path, CACHE_HALT_FLAGS haltFlags) {
    return BTREE::Create(pool, path, SXREF_BLOCK_SIZE, SXREF_MAX_ENTRY, haltFlags);
}

char* SXREF::MakeEntry(char* out, const char* key, const char* value) {
    const size_t keyLength = strlen(key);
    // The key's NUL is copied too, so the value starts right after it.
    memcpy(out, key, keyLength + 1);
    strcpy(out + keyLength + 1, value);
    return out;
}

SXREF::SXREF(const char* path, int16_t nBuffers, int16_t openMode, int16_t create) : btree(nullptr) {
    // A nonzero create takes the scratch path, whose btree may be null. Otherwise the open uses
    // the default halt flags, under which failures are fatal.
    btree = create != 0 ? CreateScratchSxrefBtree(PoolOf(), path, nBuffers, openMode)
                        : OpenSxrefBtree(PoolOf(), path, nBuffers, openMode);
}

SXREF::~SXREF() {
    delete btree;
}

char* SXREF::Lookup(char* out, int16_t outSize, const char* key) {
    return SxrefLookup(btree, out, outSize, key);
}

int16_t SXREF::Add(const char* key, const char* value) {
    if (!Writable()) return -1;
    SxrefAdd(btree, key, value);
    return 0;
}

int16_t SXREF::Set(const char* key, const char* value) {
    if (!Writable()) return -1;
    SxrefSet(btree, key, value);
    return 0;
}

int16_t SXREF::Exists(const char* key) {
    if (!Writable()) return -1;
    // When the edition is not writable, -1 is returned, which is distinct from the 0 that means
    // absent.
    return SxrefExists(btree, key);
}

int16_t SXREF::FirstEntryFrom(char* keyOut, int16_t keySize, char* valueOut, int16_t valueSize,
                              const char* startKey) {
    if (!Writable() || btree == nullptr || keySize < 1 || valueSize < 1) return -1;
    // Find's result is ignored. The cursor's entry is read through GetKey, and a null from it
    // means there is no entry to return.
    btree->Find(startKey, BtreeFindFirst, nullptr);
    const char* entry = btree->GetKey();
    if (entry == nullptr) return -1;
    CopyCut(keyOut, keySize, entry);
    CopyCut(valueOut, valueSize, CurrentValue(btree));
    return 0;
}

int16_t SXREF::DeleteCurrent() {
    if (!Writable() || btree == nullptr) return -1;
    // Delete acts on the cursor left by the last Find, so a Lookup or Exists made after
    // FirstEntryFrom moves what gets deleted.
    btree->Delete();
    return 0;
}

SXREF2::SXREF2(const char* path, int16_t nBuffers, int16_t openMode) : btree(nullptr) {
    btree = OpenSxrefBtree(PoolOf(), path, nBuffers, openMode);
    // The key size is checked as soon as the file is opened, before any lookup uses it.
    if (btree->MaxKeyLength() >= SXREF2_KEY_LIMIT)
        FatalError("Error: sxref %s excessive key size (%hd)", path, static_cast<short>(btree->MaxKeyLength()));
}

SXREF2::~SXREF2() {
    delete btree;
}

char* SXREF2::Lookup(char* out, int16_t outSize, const char* key) {
    return SxrefLookup(btree, out, outSize, key);
}
