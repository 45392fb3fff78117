// The one reader of a result file's rows, as the library's CSV writer makes them, for the counts of a file,
// the copy of its rows in blocks of whole rows, and the header of a data set's length-of-stay table. It never
// calls the library.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// One row: FacilityId, PatientId, record number, tag, level, rule id, text.
struct RESULT_ROW {
    std::vector<std::string> columns;
    off_t end = 0;  // where the row ends in the file, past its line end
};

// Hands each row of fd from its start to each, which answers false to stop (a quoted field may hold commas,
// doubled quotes and line ends): false when unread.
bool ReadResultRows(int fd, const std::function<bool(const RESULT_ROW&)>& each);
