// The run's files for the fatal path. Static storage only: registering, deleting and cutting back must work
// when the heap is exhausted.
#include "foundation/port/scratch_registry.h"

#include <unistd.h>

#include <cstring>

namespace {

// An empty path marks a free slot.
struct SCRATCH_ENTRY {
    char path[SCRATCH_REGISTRY_PATH_SIZE];
    pid_t owner;
    bool identified;
    NATIVE_FILE_ID id;
};
SCRATCH_ENTRY registered[SCRATCH_REGISTRY_CAPACITY];
int count = 0;

// A null file marks a free slot.
struct CUT_BACK_ENTRY {
    CUT_BACK_ROUTINE routine;
    void* file;
    pid_t owner;
};
CUT_BACK_ENTRY cutBacks[CUT_BACK_CAPACITY];

}  // namespace

bool RegisterScratchFile(const char* path, const NATIVE_FILE_ID* id) {
    if (path == nullptr || path[0] == '\0') return false;
    const size_t length = strlen(path);
    if (length >= SCRATCH_REGISTRY_PATH_SIZE) return false;
    for (SCRATCH_ENTRY& slot : registered)
        if (slot.path[0] == '\0') {
            memcpy(slot.path, path, length + 1);
            slot.owner = getpid();
            slot.identified = id != nullptr;
            slot.id = id != nullptr ? *id : NATIVE_FILE_ID{};
            ++count;
            return true;
        }
    return false;
}

void UnregisterScratchFile(const char* path) {
    if (path == nullptr || path[0] == '\0') return;
    for (SCRATCH_ENTRY& slot : registered)
        if (strcmp(slot.path, path) == 0) {
            slot.path[0] = '\0';
            --count;
            return;
        }
}

int RegisteredScratchFileCount() {
    return count;
}

namespace {

const SCRATCH_ENTRY* OwnEntry(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    const pid_t self = getpid();
    for (const SCRATCH_ENTRY& slot : registered)
        if (slot.owner == self && strcmp(slot.path, path) == 0) return &slot;
    return nullptr;
}

}  // namespace

bool IsRegisteredScratchFile(const char* path) {
    return OwnEntry(path) != nullptr;
}

bool RegisteredScratchFileId(const char* path, NATIVE_FILE_ID* id) {
    const SCRATCH_ENTRY* entry = OwnEntry(path);
    if (entry == nullptr || !entry->identified || id == nullptr) return false;
    *id = entry->id;
    return true;
}

void DeleteRegisteredScratchFiles() {
    const pid_t self = getpid();
    for (SCRATCH_ENTRY& slot : registered)
        if (slot.path[0] != '\0') {
            // A parent's file, inherited through fork(), is still the parent's: it lives on with its run.
            if (slot.owner == self) unlink(slot.path);
            slot.path[0] = '\0';
        }
    count = 0;
}

bool RegisterCutBack(CUT_BACK_ROUTINE routine, void* file) {
    if (routine == nullptr || file == nullptr) return false;
    for (CUT_BACK_ENTRY& slot : cutBacks)
        if (slot.file == nullptr) {
            slot = {routine, file, getpid()};
            return true;
        }
    return false;
}

void UnregisterCutBack(void* file) {
    if (file == nullptr) return;
    for (CUT_BACK_ENTRY& slot : cutBacks)
        if (slot.file == file) {
            slot.file = nullptr;
            return;
        }
}

void CutBackRegisteredFiles() {
    const pid_t self = getpid();
    for (CUT_BACK_ENTRY& slot : cutBacks) {
        if (slot.file == nullptr) continue;
        const CUT_BACK_ENTRY entry = slot;
        // Forgotten first: a fatal error raised while cutting back must not cut the same file again.
        slot.file = nullptr;
        if (entry.owner == self) entry.routine(entry.file);
    }
}
