// Bump-pointer memory pools with last-in-first-out release, and the bases that let classes live in them.
// A pool never moves, compacts or individually frees memory; releasing an object frees all allocated after it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

class POOL;

// Every allocation starts on this boundary, so any object may live in a pool.
constexpr int32_t POOL_ALIGNMENT = static_cast<int32_t>(alignof(std::max_align_t));

// Placed immediately in front of every pool object.
struct POOL_OBJECT_HEADER {
    POOL* owner;   // null: the object belongs to no pool
    int32_t mark;  // the owner's used count before the allocation
};

// The header padded to the alignment, so the object behind it stays aligned.
constexpr int32_t POOL_HEADER_SIZE =
    static_cast<int32_t>((sizeof(POOL_OBJECT_HEADER) + POOL_ALIGNMENT - 1) / POOL_ALIGNMENT * POOL_ALIGNMENT);

// Largest request of the 16-bit-limited allocators.
constexpr uint32_t MAX_64K_REQUEST = 65520;

class POOL {
public:
    explicit POOL(int32_t size);
    ~POOL();
    // A pool made with the ordinary heap, or null when the system gives no block for it: for memory whose
    // size a value decides (the caller refuses the value instead of ending the process). Freed with delete.
    static POOL* TryCreate(int32_t size);
    // Pool objects come from the ordinary heap without C++ exceptions: the load hook runs where the memory
    // to raise one may be missing as well. A plain new that gets no memory ends the process through the
    // fatal-error routine ("Out of main memory"; the block's own failure is "Cannot allocate pool"); the
    // nothrow form answers null.
    static void* operator new(std::size_t n);
    static void* operator new(std::size_t n, const std::nothrow_t&) noexcept;
    static void operator delete(void* object) noexcept;
    POOL(const POOL&) = delete;
    POOL& operator=(const POOL&) = delete;

    void* Allocate(int32_t n);
    void* Allocate64K(uint32_t n);
    void* AllocateObject(int32_t n);
    void ReleaseTo(int32_t mark);
    char* StrDup(const char* text);
    char* StrNDup(const char* text, int32_t n);

    int32_t Size() const { return size; }
    int32_t Used() const { return used; }

private:
    POOL(int32_t size, char* block);  // TryCreate: adopts a block already obtained

public:
    uint16_t mode;  // 0: block from the system; 1: block taken from another pool
    int32_t size;
    int32_t used;
    char* block;
};

int16_t ReleaseToPool(void* object);
POOL* PoolOf(const void* object);

// A block of at most 65520 bytes from the ordinary heap; freed with HeapFree.
void* HeapAllocate(uint32_t size);
void HeapFree(void* block);

// The process-wide pools, made when the library is attached and destroyed when it is detached.
extern POOL* DefaultPool;  // the debug message handler only
extern POOL* ScratchPool;  // short-lived objects, released before anything else is taken from it
extern POOL* MainPool;     // every validation run and what it owns
void CreateDefaultPool(int32_t size);
void FreeDefaultPool();

// Empty base of every pool-allocated class: `new (pool) T(...)` and `delete object`.
class NEW_VIA_POOL {
public:
    static void* operator new(std::size_t n, POOL* pool);
    static void operator delete(void* object);
    static void operator delete(void* object, POOL* pool);  // used only when a constructor throws
    POOL* PoolOf() const { return ::PoolOf(this); }
};

class VIRTUAL_NEW_VIA_POOL : public NEW_VIA_POOL {
public:
    virtual ~VIRTUAL_NEW_VIA_POOL() = default;
};

// Base of classes (the caches) taken from a pool and destroyed explicitly, then given back.
class DELETE_VIA_POOL {
public:
    static void* operator new(std::size_t n, POOL* pool);
    static void operator delete(void* object, POOL* pool);  // used only when a constructor throws
    static void operator delete(void*) = delete;
};

// Runs the destructor of a DELETE_VIA_POOL object and gives its memory back.
template <typename T>
void DestroyInPool(T* object) {
    if (object == nullptr) return;
    object->~T();
    ReleaseToPool(object);
}
