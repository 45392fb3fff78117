// Memory blocks from the C heap; malloc's blocks are aligned for any object.
#include "foundation/port/memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace {

// Blocks of this size or more are placed on its boundaries and the system is asked to back them with pages
// of this size where it can: a block that is filled at once (the identity check's batch, a filter slice) then
// costs a few page faults rather than one per 4 KB, which is most of a small run's time on some machines.
constexpr size_t LARGE_PAGE = size_t{2} << 20;

}  // namespace

void* SystemAllocate(size_t size) {
    if (size < LARGE_PAGE) return malloc(size == 0 ? 1 : size);
    void* block = nullptr;
    if (posix_memalign(&block, LARGE_PAGE, size) != 0) return nullptr;
    // Advice only: where the system has no such pages the block is used as it is.
    madvise(block, size - size % LARGE_PAGE, MADV_HUGEPAGE);
    return block;
}

void SystemFree(void* block) {
    free(block);
}
