// Whether the device of the run's scratch files ran full while the library validated a file. The library
// answers only -1 when a scratch file fails, and deletes its scratch files before it answers: the device
// has room again by the time the host could look. So the host looks when the library deletes them: it
// exports its own unlink, which the loaded library calls (as it calls the host's pread, progress.h) and
// which passes every call on to the system, and before a scratch file of the library ("rv" + six
// characters + ".tmp") goes, it notes whether the device of the scratch directory is full. That is the
// device at its fullest after a failed write: the write that failed left less than a block free, and
// nothing of the run's has been given back yet but the part of a row or block the library cuts off.
// Everything the hook does is a system call on names kept in a fixed buffer (it may run in a signal
// handler). It never calls the library.
#pragma once

#include <string>

// The directory the library's scratch files go to.
void WatchScratchDevice(const std::string& scratchDirectory);

// The watch over the calls of one file: from its making on, whether the library deleted a scratch file
// while the device was full.
class SCRATCH_DEVICE_WATCH {
public:
    SCRATCH_DEVICE_WATCH();
    bool SawFullDevice() const;
};
