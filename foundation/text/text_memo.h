// A memo of the answers of a costly search by name (a field path, a member name), kept per scope (the
// object searched), so that each name is searched once. Its memory is fixed when it is made: a name too
// long for its key room, or a name met when the memo is full, is simply not kept, and the caller searches
// as before. Only answers that stay true while the memo lives may be kept.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/memory/pool.h"

class TEXT_MEMO : public NEW_VIA_POOL {
public:
    // Slots of the table (a power of two) and the answers kept at most, so that a search always ends.
    static constexpr uint16_t SLOT_COUNT = 512;
    static constexpr uint16_t MOST_ANSWERS = 384;
    // A name and its NUL.
    static constexpr uint16_t KEY_ROOM = 64;
    // Names found, remembered by their address (a power of two).
    static constexpr uint16_t RECENT_COUNT = 128;

    // byAddress: the names asked for come again and again from the same texts (the library's own paths), so
    // they are found first by their address (see recent). A memo whose names come from a reader's changing
    // buffer leaves that out: there one address holds one name after another, and it would seldom help.
    explicit TEXT_MEMO(bool byAddress = false);

    // The answer kept for name in scope: true and *answer set, or false.
    bool Find(const void* scope, const char* name, intptr_t* answer) const;
    // Keeps an answer for a name not yet kept in scope; nothing when the name does not fit or the memo is full.
    void Keep(const void* scope, const char* name, intptr_t answer);
    // Drops every answer.
    void Forget();
    uint16_t Count() const { return count; }

private:
    struct SLOT {
        const void* scope;  // null: the slot is free
        intptr_t answer;
        uint32_t hash;
        char name[KEY_ROOM];
    };
    // The hash of scope and name and the name's length, or false when the name does not fit the key room.
    static bool HashOf(const void* scope, const char* name, uint32_t* hash, size_t* length);
    // The index of the slot that keeps name in scope, else of the free slot where it would go (the table
    // is never full).
    uint16_t Locate(const void* scope, const char* name, uint32_t hash, size_t length) const;

    // The slot a name was last found in, by the name's address. The library's own callers ask for the same
    // few names from the same texts again and again (the checks' paths, for every record), and comparing a
    // text with its slot's name is cheaper than hashing it. The slot's scope and name are compared in full,
    // so a text at an address that once held another finds its own answer, or none.
    struct RECENT {
        const char* name;
        uint16_t slot;
    };
    static uint16_t RecentIndex(const char* name);

    SLOT slots[SLOT_COUNT];
    uint16_t count;
    bool byAddress;
    mutable RECENT recent[RECENT_COUNT];
};
