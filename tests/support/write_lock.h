// A file held as another program writing it holds it: open, under an open file description's write lock,
// which only the close of this descriptor drops.
#pragma once

#include <string>

// The descriptor holding the lock, or -1 when the file cannot be opened or locked.
int HoldWriteLock(const std::string& path);
