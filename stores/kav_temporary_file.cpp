// The run's scratch files.
#include "stores/kav_temporary_file.h"

#include "foundation/files/file_layer.h"
#include "foundation/text/text.h"

std::string KAV_TEMPORARY_FILE::AbsoluteDirectory(const char* dir) {
    const char* given = dir != nullptr ? dir : "";
    char full[TEMP_DIRECTORY_SIZE];
    // Room for the separator that may be appended.
    if (FullFilePath(full, given, sizeof full - 1) != 0) return given;
    AppendPathSeparator(full, 0);
    return full;
}
