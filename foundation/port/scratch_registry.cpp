// The live scratch-file paths for the fatal path. Static storage only: registering and deleting must work
// when the heap is exhausted.
#include "foundation/port/scratch_registry.h"

#include <unistd.h>

#include <cstring>

namespace {

// An empty path marks a free slot.
char registered[SCRATCH_REGISTRY_CAPACITY][SCRATCH_REGISTRY_PATH_SIZE];
int count = 0;

}  // namespace

bool RegisterScratchFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    const size_t length = strlen(path);
    if (length >= SCRATCH_REGISTRY_PATH_SIZE) return false;
    for (char* slot : registered)
        if (slot[0] == '\0') {
            memcpy(slot, path, length + 1);
            ++count;
            return true;
        }
    return false;
}

void UnregisterScratchFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    for (char* slot : registered)
        if (strcmp(slot, path) == 0) {
            slot[0] = '\0';
            --count;
            return;
        }
}

int RegisteredScratchFileCount() {
    return count;
}

void DeleteRegisteredScratchFiles() {
    for (char* slot : registered)
        if (slot[0] != '\0') {
            unlink(slot);
            slot[0] = '\0';
        }
    count = 0;
}
