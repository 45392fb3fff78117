// The name memo: open addressing with linear probing over a fixed table; nothing is ever removed.
#include "foundation/text/text_memo.h"

#include <cstring>

// Every slot starts with a null scope, which marks it free, and every recent entry starts with a
// null name, which no asked-for name equals.
TEXT_MEMO::TEXT_MEMO(bool findByAddress) : slots{}, count(0), byAddress(findByAddress), recent{} {}

uint16_t TEXT_MEMO::RecentIndex(const char* name) {
    constexpr int RECENT_BITS = 7;
    static_assert(RECENT_COUNT == 1u << RECENT_BITS);
    // The top bits of the address mixed by a multiply: neighbouring texts land apart.
    const uint64_t address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(name));
    // The top RECENT_BITS bits of the 64-bit product give an index from 0 to 127, the range the
    // static_assert ties to RECENT_COUNT.
    return static_cast<uint16_t>((address * 0x9E3779B97F4A7C15ull) >> (64 - RECENT_BITS));
}

bool TEXT_MEMO::HashOf(const void* scope, const char* name, uint32_t* hash, size_t* length) {
    const size_t n = strnlen(name, KEY_ROOM);
    // strnlen reads at most KEY_ROOM bytes. A name of 64 or more characters could not be stored
    // with its NUL, so it is neither hashed nor kept.
    if (n >= KEY_ROOM) return false;
    // Eight bytes at a time, each word mixed in by a multiply and a shift; the scope's address last.
    uint64_t h = 0x9E3779B97F4A7C15ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        memcpy(&word, name + i, 8);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    if (i < n) {
        uint64_t word = 0;
        // The last 1 to 7 bytes are packed one by one into a zeroed word, so no byte past the NUL
        // is read.
        for (size_t k = 0; i + k < n; ++k) word |= static_cast<uint64_t>(static_cast<uint8_t>(name[i + k])) << (8 * k);
        h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
        h ^= h >> 31;
    }
    // The scope is mixed in last, so the same name in two scopes gets different hashes.
    h = (h ^ static_cast<uint64_t>(reinterpret_cast<uintptr_t>(scope))) * 0x94D049BB133111EBull;
    *hash = static_cast<uint32_t>(h >> 32);
    *length = n;
    return true;
}

uint16_t TEXT_MEMO::Locate(const void* scope, const char* name, uint32_t hash, size_t length) const {
    for (uint32_t i = hash;; ++i) {
        const SLOT& slot = slots[i % SLOT_COUNT];
        // Probing ends at the first free slot or at the slot holding this scope and name. A free
        // slot always exists because count stays below MOST_ANSWERS, which is under SLOT_COUNT.
        // Comparing length + 1 bytes includes the NUL, so "ab" does not match a kept "abc".
        if (slot.scope == nullptr ||
            (slot.hash == hash && slot.scope == scope && memcmp(slot.name, name, length + 1) == 0))
            return static_cast<uint16_t>(i % SLOT_COUNT);
    }
}

bool TEXT_MEMO::Find(const void* scope, const char* name, intptr_t* answer) const {
    if (scope == nullptr || name == nullptr) return false;
    if (byAddress) {
        const RECENT& seen = recent[RecentIndex(name)];
        const SLOT& slot = slots[seen.slot];
        if (seen.name == name && slot.scope == scope && strcmp(slot.name, name) == 0) {
            *answer = slot.answer;
            return true;
        }
    }
    uint32_t hash;
    size_t length;
    if (!HashOf(scope, name, &hash, &length)) return false;
    const uint16_t index = Locate(scope, name, hash, length);
    const SLOT& slot = slots[index];
    if (slot.scope == nullptr) return false;
    // recent is mutable, so even a const Find remembers the slot for the next call from this
    // address.
    if (byAddress) recent[RecentIndex(name)] = RECENT{name, index};
    *answer = slot.answer;
    return true;
}

void TEXT_MEMO::Keep(const void* scope, const char* name, intptr_t answer) {
    uint32_t hash;
    size_t length;
    if (count >= MOST_ANSWERS || scope == nullptr || name == nullptr || !HashOf(scope, name, &hash, &length)) return;
    SLOT& slot = slots[Locate(scope, name, hash, length)];
    // An answer already kept for this scope and name stays; a second Keep does not replace it.
    if (slot.scope != nullptr) return;
    slot.scope = scope;
    slot.answer = answer;
    slot.hash = hash;
    memcpy(slot.name, name, length + 1);
    ++count;
}

void TEXT_MEMO::Forget() {
    // Clearing the scopes frees every slot, and clearing the recent names stops the fast path from
    // pointing at slots that may be filled again.
    for (SLOT& slot : slots) slot.scope = nullptr;
    for (RECENT& seen : recent) seen.name = nullptr;
    count = 0;
}
