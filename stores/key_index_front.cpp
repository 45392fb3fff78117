// The front of a scratch key index: a blocked Bloom filter that grows by slices, and a batch of keys
// written in order.
#include "stores/key_index_front.h"

#include <algorithm>
#include <cstring>

namespace {

// A key's bits all lie in one block of eight words (a cache line), so a test touches one line of memory.
constexpr int32_t BLOCK_WORDS = 8;
constexpr int32_t BLOCK_BYTES = BLOCK_WORDS * 8;
// Probes of nine bits each drawn from one 64-bit stream.
constexpr int PROBES_PER_STREAM = 7;

uint64_t Mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

template <typename T>
T* Take(POOL* pool, int32_t count) {
    return static_cast<T*>(pool->Allocate(static_cast<int32_t>(sizeof(T)) * count));
}

uint32_t SlotCountFor(int32_t batchKeys) {
    uint32_t count = 2;
    while (count < 2U * static_cast<uint32_t>(batchKeys)) count <<= 1;
    return count;
}

}  // namespace

KEY_INDEX_FRONT::KEY_INDEX_FRONT(const KEY_FRONT_SIZES& frontSizes)
    : sizes(frontSizes),
      slotCount(0),
      memory(nullptr),
      slices{},
      sliceCount(0),
      keyBytes(nullptr),
      keyBytesUsed(0),
      keys(nullptr),
      order(nullptr),
      tags(nullptr),
      slots(nullptr),
      batchCount(0),
      batchNumber(0) {
    Make();
}

KEY_INDEX_FRONT::~KEY_INDEX_FRONT() {
    DropSlices(0);
    delete memory;
}

void KEY_INDEX_FRONT::Resize(const KEY_FRONT_SIZES& frontSizes) {
    DropSlices(0);
    delete memory;
    memory = nullptr;
    batchCount = 0;
    batchNumber = 0;
    keyBytesUsed = 0;
    sizes = frontSizes;
    Make();
}

void KEY_INDEX_FRONT::Make() {
    slotCount = SlotCountFor(sizes.batchKeys);
    const int64_t batchPool = static_cast<int64_t>(sizes.batchBytes) + static_cast<int64_t>(sizes.batchKeys) * 24 +
                              static_cast<int64_t>(slotCount) * 4 + 4096;
    memory = POOL::TryCreate(static_cast<int32_t>(batchPool));
    if (memory == nullptr) return;
    keyBytes = Take<char>(memory, sizes.batchBytes);
    keys = Take<const char*>(memory, sizes.batchKeys);
    order = Take<const char*>(memory, sizes.batchKeys);
    tags = Take<uint32_t>(memory, sizes.batchKeys);
    slots = Take<int32_t>(memory, static_cast<int32_t>(slotCount));
    // All of it touched once here, so that a run holds the same memory from its first record to its last
    // rather than growing into the batch as the file does.
    memset(memory->block, 0, static_cast<size_t>(memory->Used()));
    AddSlice(sizes.filterBytes);
}

bool KEY_INDEX_FRONT::AddSlice(int32_t bytes) {
    if (sliceCount == MAX_SLICES || bytes < BLOCK_BYTES) return false;
    POOL* pool = POOL::TryCreate(bytes + BLOCK_BYTES);
    if (pool == nullptr) return false;
    const int64_t plan = PlanOf(bytes);
    SLICE& slice = slices[sliceCount++];
    slice.memory = pool;
    slice.words = Take<uint64_t>(pool, bytes / 8);
    memset(slice.words, 0, static_cast<size_t>(bytes));
    slice.blocks = static_cast<uint64_t>(bytes / BLOCK_BYTES);
    slice.keys = 0;
    slice.plan = plan;
    slice.firstBatch = batchNumber;
    return true;
}

// Full density for the slices of the first keys, which the most files reach, as long as the slices after
// them can still be sparse enough to be of use; the largest slices then share what the ceiling has left.
int64_t KEY_INDEX_FRONT::PlanOf(int32_t bytes) const {
    const int64_t bits = static_cast<int64_t>(bytes) * 8;
    const int64_t dense = bits / sizes.filterBitsPerKey;
    int64_t before = 0;
    for (int32_t i = 0; i < sliceCount; ++i) before += slices[i].keys;
    const int64_t left = sizes.mostKeys - before;
    const int64_t roomAfter = std::max<int64_t>(0, (sizes.filterMaxBytes - FilterBytes() - bytes) * int64_t{8});
    if ((left - dense) * sizes.filterBitsPerKey <= 2 * roomAfter) return std::max<int64_t>(dense, 1);
    return std::max(dense, left * bits / (bits + roomAfter));
}

void KEY_INDEX_FRONT::DropSlices(int32_t first) {
    while (sliceCount > first) {
        SLICE& slice = slices[--sliceCount];
        delete slice.memory;
        slice = SLICE{};
    }
}

int64_t KEY_INDEX_FRONT::FilterBytes() const {
    int64_t bytes = 0;
    for (int32_t i = 0; i < sliceCount; ++i) bytes += static_cast<int64_t>(slices[i].blocks) * BLOCK_BYTES;
    return bytes;
}

KEY_INDEX_FRONT::HASHES KEY_INDEX_FRONT::HashOf(const char* key) {
    // FNV-1a over the bytes, then mixed, so that keys differing in one late character (as identities do)
    // spread over the whole filter.
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char* at = key; *at != '\0'; ++at) hash = (hash ^ static_cast<uint8_t>(*at)) * 0x100000001b3ULL;
    const uint64_t mixed = Mix(hash);
    return {mixed, static_cast<uint32_t>(Mix(mixed ^ 0x5bd1e995ULL))};
}

// The bits from two streams of the hash, nine bits each, and the block from a third: every probe of a key
// is drawn apart from the others, so that no key tests fewer bits than the rest.
void KEY_INDEX_FRONT::BitsOf(uint64_t hash, uint16_t* bits) {
    const uint64_t streams[2] = {hash, Mix(hash ^ 0x9E3779B97F4A7C15ULL)};
    for (int i = 0; i < BITS_PER_KEY; ++i)
        bits[i] = static_cast<uint16_t>((streams[i / PROBES_PER_STREAM] >> (9 * (i % PROBES_PER_STREAM))) & 511U);
}

uint64_t* KEY_INDEX_FRONT::BlockOf(const SLICE& slice, uint64_t hash) {
    return slice.words + (Mix(hash) & (slice.blocks - 1)) * BLOCK_WORDS;
}

bool KEY_INDEX_FRONT::SliceMayHold(const SLICE& slice, uint64_t hash, const uint16_t* bits) {
    const uint64_t* block = BlockOf(slice, hash);
    for (int i = 0; i < BITS_PER_KEY; ++i)
        if ((block[bits[i] >> 6] & (1ULL << (bits[i] & 63))) == 0) return false;
    return true;
}

void KEY_INDEX_FRONT::FilterAdd(uint64_t hash) {
    if (sliceCount == 0) return;
    SLICE* newest = &slices[sliceCount - 1];
    // The newest slice holds what it was planned for: the next one, twice its size or the largest that the
    // ceiling has room for. With no room left the newest takes the keys beyond its plan.
    if (newest->keys >= newest->plan) {
        int64_t next = 2 * static_cast<int64_t>(newest->blocks) * BLOCK_BYTES;
        const int64_t room = sizes.filterMaxBytes - FilterBytes();
        while (next >= BLOCK_BYTES && next > room) next /= 2;
        if (next >= BLOCK_BYTES && AddSlice(static_cast<int32_t>(next))) newest = &slices[sliceCount - 1];
    }
    uint16_t bits[BITS_PER_KEY];
    BitsOf(hash, bits);
    uint64_t* block = BlockOf(*newest, hash);
    for (const uint16_t bit : bits) block[bit >> 6] |= 1ULL << (bit & 63);
    ++newest->keys;
}

int32_t KEY_INDEX_FRONT::FindInBatch(const char* key, uint32_t tag) const {
    for (uint32_t slot = tag & (slotCount - 1);; slot = (slot + 1) & (slotCount - 1)) {
        const int32_t entry = slots[slot];
        if (entry == 0) return -1;
        if (tags[entry - 1] == tag && strcmp(keys[entry - 1], key) == 0) return entry - 1;
    }
}

KEY_FRONT_ANSWER KEY_INDEX_FRONT::Look(const char* key, KEY_BATCHES* batches) const {
    KEY_BATCHES may{0, batchNumber};
    if (memory == nullptr) {
        if (batches != nullptr) *batches = may;
        return KeyMaybeIndexed;
    }
    const HASHES hashes = HashOf(key);
    if (sliceCount > 0) {
        uint16_t bits[BITS_PER_KEY];
        BitsOf(hashes.filter, bits);
        int32_t oldest = -1;
        int32_t newest = -1;
        for (int32_t i = 0; i < sliceCount; ++i) {
            if (!SliceMayHold(slices[i], hashes.filter, bits)) continue;
            if (oldest < 0) oldest = i;
            newest = i;
        }
        if (oldest < 0) return KeyNeverAdded;
        // A slice's keys lie in the batches from the one being filled when it began to the one being filled
        // when the next began.
        may.first = slices[oldest].firstBatch;
        if (newest + 1 < sliceCount) may.last = slices[newest + 1].firstBatch;
    }
    if (FindInBatch(key, hashes.tag) >= 0) return KeyInBatch;
    if (batches != nullptr) *batches = may;
    return KeyMaybeIndexed;
}

bool KEY_INDEX_FRONT::Add(const char* key) {
    if (memory == nullptr) return false;
    const int32_t length = static_cast<int32_t>(strlen(key)) + 1;
    // The table is kept at most half full, so a search always ends on an empty slot.
    if (batchCount >= sizes.batchKeys || length > sizes.batchBytes - keyBytesUsed) return false;
    const HASHES hashes = HashOf(key);
    char* copy = keyBytes + keyBytesUsed;
    memcpy(copy, key, static_cast<size_t>(length));
    keyBytesUsed += length;
    keys[batchCount] = copy;
    tags[batchCount] = hashes.tag;
    uint32_t slot = hashes.tag & (slotCount - 1);
    while (slots[slot] != 0) slot = (slot + 1) & (slotCount - 1);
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
    if (memory == nullptr) return;
    ++batchNumber;
    if (batchCount == 0) return;
    // Few keys: clear their own slots; a full batch: the whole table at once.
    if (batchCount < sizes.batchKeys / 8) {
        for (int32_t i = 0; i < batchCount; ++i) {
            uint32_t slot = tags[i] & (slotCount - 1);
            while (slots[slot] != i + 1) slot = (slot + 1) & (slotCount - 1);
            slots[slot] = 0;
        }
    } else {
        memset(slots, 0, sizeof(int32_t) * slotCount);
    }
    batchCount = 0;
    keyBytesUsed = 0;
}

void KEY_INDEX_FRONT::Clear() {
    if (memory == nullptr) return;
    EmptyBatch();
    batchNumber = 0;
    DropSlices(1);
    if (sliceCount == 0) {
        AddSlice(sizes.filterBytes);
    } else if (slices[0].keys != 0) {
        memset(slices[0].words, 0, static_cast<size_t>(slices[0].blocks) * BLOCK_BYTES);
        slices[0].keys = 0;
    }
}
