// The host's unlink, through which the library deletes its scratch files: the device is looked at first.
#include "tools/validate_host/temporary_device.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "tools/validate_host/file_diagnosis.h"

namespace {

constexpr size_t PATH_SIZE = 4096;
char scratchDirectory[PATH_SIZE];
volatile sig_atomic_t watching = 0;
volatile sig_atomic_t sawFull = 0;

// "rv" + six characters + ".tmp", the last component of path: a scratch file of the library.
bool IsScratchFile(const char* path) {
    const char* slash = strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    return strlen(name) == 12 && strncmp(name, "rv", 2) == 0 && strcmp(name + 8, ".tmp") == 0;
}

}  // namespace

void WatchScratchDevice(const std::string& directory) {
    watching = 0;
    if (directory.empty() || directory.size() >= PATH_SIZE) return;
    memcpy(scratchDirectory, directory.c_str(), directory.size() + 1);
    watching = 1;
}

SCRATCH_DEVICE_WATCH::SCRATCH_DEVICE_WATCH() {
    sawFull = 0;
}

bool SCRATCH_DEVICE_WATCH::SawFullDevice() const {
    return sawFull != 0;
}

// Every unlink of the process, the library's among them (the program exports it: tools/CMakeLists.txt).
extern "C" __attribute__((visibility("default"))) int unlink(const char* path) {
    if (watching != 0 && IsScratchFile(path) && DeviceFull(scratchDirectory)) sawFull = 1;
    return static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, 0));
}
