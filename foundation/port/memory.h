// Memory blocks from the system for pools (the one place that stands for GlobalAlloc).
#pragma once

#include <cstddef>

// A block aligned for any object, or null.
void* SystemAllocate(size_t size);
void SystemFree(void* block);
