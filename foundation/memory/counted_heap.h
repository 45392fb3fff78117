// Blocks of the C heap counted against a limit, for a parser (expat) that takes plain allocation functions
// with no context of their own: each count is a type of its own, COUNTED_HEAP<BUDGET>, whose state is
// static, and BUDGET::Limit() gives its limit. A block the limit has no room for is refused (null) and
// noted as such, so that its caller can tell the limit from memory the system would not give. Every block
// carries its size in front of it. Never used for the library's own objects, which come from pools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

template <typename BUDGET>
class COUNTED_HEAP {
public:
    static inline size_t used = 0;
    static inline bool refused = false;  // a block was refused for the limit since the last Reset

    // A new count: nothing noted as refused. Blocks still held stay counted.
    static void Reset() { refused = false; }

    static void* Allocate(size_t size) {
        if (size > SIZE_MAX - HEADER || !WithinLimit(size)) return nullptr;
        auto* block = static_cast<char*>(malloc(size + HEADER));
        if (block == nullptr) return nullptr;
        memcpy(block, &size, sizeof size);
        used += size;
        return block + HEADER;
    }

    static void* Reallocate(void* pointer, size_t size) {
        if (pointer == nullptr) return Allocate(size);
        char* block = static_cast<char*>(pointer) - HEADER;
        size_t old;
        memcpy(&old, block, sizeof old);
        if (size > SIZE_MAX - HEADER || (size > old && !WithinLimit(size - old))) return nullptr;
        auto* grown = static_cast<char*>(realloc(block, size + HEADER));
        if (grown == nullptr) return nullptr;
        memcpy(grown, &size, sizeof size);
        used = used - old + size;
        return grown + HEADER;
    }

    static void Free(void* pointer) {
        if (pointer == nullptr) return;
        char* block = static_cast<char*>(pointer) - HEADER;
        size_t size;
        memcpy(&size, block, sizeof size);
        used -= size;
        free(block);
    }

private:
    static constexpr size_t HEADER = alignof(std::max_align_t);

    // The limit may be lowered below what is held: nothing more is given then.
    static bool WithinLimit(size_t more) {
        const size_t limit = BUDGET::Limit();
        if (used <= limit && more <= limit - used) return true;
        refused = true;
        return false;
    }
};
