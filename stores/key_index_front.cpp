// The front of a scratch key index: a blocked Bloom filter and a batch of keys written in order.
#include "stores/key_index_front.h"

#include <algorithm>
#include <cstring>

#include "foundation/memory/pool_sizes.h"

namespace {

constexpr int32_t FILTER_WORDS = KEY_FILTER_BYTES / 8;
// A key's bits all lie in one block of eight words (a cache line), so a test touches one line of memory.
constexpr int32_t BLOCK_WORDS = 8;
constexpr uint64_t FILTER_BLOCKS = FILTER_WORDS / BLOCK_WORDS;
constexpr int BITS_PER_KEY = 6;
constexpr int BIT_INDEX_BITS = 9;  // a bit of the 512 of a block
// The batch's table has twice as many slots as the batch has keys, a power of two.
constexpr uint32_t SLOT_COUNT = 2 * KEY_BATCH_KEYS;
static_assert((SLOT_COUNT & (SLOT_COUNT - 1)) == 0 && (FILTER_BLOCKS & (FILTER_BLOCKS - 1)) == 0);

uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

template <typename T>
T* Take(POOL* pool, int32_t count) {
    return static_cast<T*>(pool->Allocate(static_cast<int32_t>(sizeof(T)) * count));
}

}  // namespace

KEY_INDEX_FRONT::KEY_INDEX_FRONT()
    : memory(POOL::TryCreate(KEY_INDEX_FRONT_POOL_SIZE)),
      filter(nullptr),
      keyBytes(nullptr),
      keyBytesUsed(0),
      keys(nullptr),
      order(nullptr),
      tags(nullptr),
      slots(nullptr),
      batchCount(0),
      filterEmpty(false) {
    if (memory == nullptr) return;
    filter = Take<uint64_t>(memory, FILTER_WORDS);
    keyBytes = Take<char>(memory, KEY_BATCH_BYTES);
    keys = Take<const char*>(memory, KEY_BATCH_KEYS);
    order = Take<const char*>(memory, KEY_BATCH_KEYS);
    tags = Take<uint32_t>(memory, KEY_BATCH_KEYS);
    slots = Take<int32_t>(memory, SLOT_COUNT);
    // All of it touched once here, so that a run holds the same memory from its first record to its last
    // rather than growing into the batch as the file does.
    memset(memory->block, 0, static_cast<size_t>(memory->Used()));
    filterEmpty = true;
}

KEY_INDEX_FRONT::~KEY_INDEX_FRONT() {
    delete memory;
}

KEY_INDEX_FRONT::HASHES KEY_INDEX_FRONT::HashOf(const char* key) {
    // FNV-1a over the bytes, then mixed, so that keys differing in one late character (as identities do)
    // spread over the whole filter.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char* at = key; *at != '\0'; ++at) hash = (hash ^ static_cast<uint8_t>(*at)) * 0x100000001b3ULL;
    const uint64_t mixed = Mix(hash);
    return {mixed, static_cast<uint32_t>(Mix(mixed ^ 0x5bd1e995ULL))};
}

bool KEY_INDEX_FRONT::FilterMayHold(uint64_t hash) const {
    const uint64_t* block = filter + (Mix(hash) & (FILTER_BLOCKS - 1)) * BLOCK_WORDS;
    for (int i = 0; i < BITS_PER_KEY; ++i) {
        const uint32_t bit = static_cast<uint32_t>(hash >> (i * BIT_INDEX_BITS)) & 511U;
        if ((block[bit >> 6] & (1ULL << (bit & 63))) == 0) return false;
    }
    return true;
}

void KEY_INDEX_FRONT::FilterAdd(uint64_t hash) {
    uint64_t* block = filter + (Mix(hash) & (FILTER_BLOCKS - 1)) * BLOCK_WORDS;
    for (int i = 0; i < BITS_PER_KEY; ++i) {
        const uint32_t bit = static_cast<uint32_t>(hash >> (i * BIT_INDEX_BITS)) & 511U;
        block[bit >> 6] |= 1ULL << (bit & 63);
    }
    filterEmpty = false;
}

int32_t KEY_INDEX_FRONT::FindInBatch(const char* key, uint32_t tag) const {
    for (uint32_t slot = tag & (SLOT_COUNT - 1);; slot = (slot + 1) & (SLOT_COUNT - 1)) {
        const int32_t entry = slots[slot];
        if (entry == 0) return -1;
        if (tags[entry - 1] == tag && strcmp(keys[entry - 1], key) == 0) return entry - 1;
    }
}

KEY_FRONT_ANSWER KEY_INDEX_FRONT::Look(const char* key) const {
    if (memory == nullptr) return KeyMaybeIndexed;
    const HASHES hashes = HashOf(key);
    if (!FilterMayHold(hashes.filter)) return KeyNeverAdded;
    if (FindInBatch(key, hashes.tag) >= 0) return KeyInBatch;
    return KeyMaybeIndexed;
}

bool KEY_INDEX_FRONT::Add(const char* key) {
    if (memory == nullptr) return false;
    const int32_t length = static_cast<int32_t>(strlen(key)) + 1;
    // The table is kept at most half full, so a search always ends on an empty slot.
    if (batchCount >= KEY_BATCH_KEYS || length > KEY_BATCH_BYTES - keyBytesUsed) return false;
    const HASHES hashes = HashOf(key);
    char* copy = keyBytes + keyBytesUsed;
    memcpy(copy, key, static_cast<size_t>(length));
    keyBytesUsed += length;
    keys[batchCount] = copy;
    tags[batchCount] = hashes.tag;
    uint32_t slot = hashes.tag & (SLOT_COUNT - 1);
    while (slots[slot] != 0) slot = (slot + 1) & (SLOT_COUNT - 1);
    slots[slot] = ++batchCount;
    FilterAdd(hashes.filter);
    return true;
}

void KEY_INDEX_FRONT::AddToFilter(const char* key) {
    if (memory != nullptr) FilterAdd(HashOf(key).filter);
}

const char* const* KEY_INDEX_FRONT::Sorted(int32_t* count) {
    *count = batchCount;
    if (memory == nullptr) return nullptr;
    std::copy(keys, keys + batchCount, order);
    std::sort(order, order + batchCount, [](const char* a, const char* b) { return strcmp(a, b) < 0; });
    return order;
}

void KEY_INDEX_FRONT::EmptyBatch() {
    if (memory == nullptr || batchCount == 0) return;
    // Few keys: clear their own slots; a full batch: the whole table at once.
    if (batchCount < KEY_BATCH_KEYS / 8) {
        for (int32_t i = 0; i < batchCount; ++i) {
            uint32_t slot = tags[i] & (SLOT_COUNT - 1);
            while (slots[slot] != i + 1) slot = (slot + 1) & (SLOT_COUNT - 1);
            slots[slot] = 0;
        }
    } else {
        memset(slots, 0, sizeof(int32_t) * SLOT_COUNT);
    }
    batchCount = 0;
    keyBytesUsed = 0;
}

void KEY_INDEX_FRONT::Clear() {
    if (memory == nullptr) return;
    EmptyBatch();
    if (!filterEmpty) memset(filter, 0, sizeof(uint64_t) * FILTER_WORDS);
    filterEmpty = true;
}
