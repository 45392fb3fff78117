// Memory blocks from the C heap; malloc's blocks are aligned for any object.
#include "foundation/port/memory.h"

#include <cstdlib>

void* SystemAllocate(size_t size) {
    return malloc(size == 0 ? 1 : size);
}

void SystemFree(void* block) {
    free(block);
}
