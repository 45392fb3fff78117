// A validation run's scratch file: a fresh, empty file created exclusively in a directory (the temporary
// directory), deleted again with its object. Its name is never predicted and the current directory is
// never changed. When the directory takes no file, IsCreated answers false and path is empty: the owner
// refuses what it was doing rather than ending the host.
#pragma once

#include <string>

#include "foundation/files/temporary_file.h"

class KAV_TEMPORARY_FILE : public TEMPORARY_FILE {
public:
    // The path is made absolute, so that the file is still found and deleted when the host changes its
    // current directory while a run is open.
    explicit KAV_TEMPORARY_FILE(const char* dir) : TEMPORARY_FILE(AbsoluteDirectory(dir).c_str()) {}

    // The full path, read directly by the file's users.
    const char* const path = name;

    // dir as an absolute directory ending in a separator; dir itself when that would not fit a path.
    static std::string AbsoluteDirectory(const char* dir);
};
