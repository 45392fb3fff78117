// A validation run's scratch file: a fresh, empty file created exclusively in a directory (the temporary
// directory), deleted again with its object. Its name is never predicted and the current directory is
// never changed. When the directory takes no file, IsCreated answers false and path is empty: the owner
// refuses what it was doing rather than ending the host.
#pragma once

#include "foundation/temporary_file.h"

class KAV_TEMPORARY_FILE : public TEMPORARY_FILE {
public:
    explicit KAV_TEMPORARY_FILE(const char* dir) : TEMPORARY_FILE(dir) {}

    // The full path, read directly by the file's users.
    const char* const path = name;
};
