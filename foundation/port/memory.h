// Memory blocks from the system for pools (the one place that stands for GlobalAlloc).
#pragma once

#include <cstddef>

// A block aligned for any object, or null. A large block is backed by large pages where the system has them.
void* SystemAllocate(size_t size);
void SystemFree(void* block);
