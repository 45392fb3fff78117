// The data directory and the paths of the data files in it.
#include "stores/data_files.h"

#include <cstring>

#include "foundation/files/file_layer.h"
#include "foundation/port/c_locale.h"

char DataDirectory[DIRECTORY_SIZE] = "";

int16_t AllFilesExist(const char* dir, const char* const* names) {
    // The directory is copied once, and each name is written over the tail after it; a combination
    // too long for the buffer, or a missing file, gives 0, and an empty list gives 1.
    char path[512];
    const size_t dirLength = strlen(dir);
    if (dirLength >= sizeof path) return 0;
    memcpy(path, dir, dirLength + 1);
    for (; *names != nullptr; ++names) {
        const size_t nameLength = strlen(*names);
        if (dirLength + nameLength >= sizeof path) return 0;
        memcpy(path + dirLength, *names, nameLength + 1);
        if (FileAccess(path, 0) != 0) return 0;
    }
    return 1;
}

char* MakeDataFilePath(const char* fileName, char* out) {
    // The result is bounded by DATA_PATH_SIZE, the size out must have.
    FormatBounded(out, DATA_PATH_SIZE, "%s%s", DataDirectory, fileName);
    return out;
}
