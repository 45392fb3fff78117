// The exported member functions of the row-set list data sources: one column of the host's row set read
// as a list of texts, row by row. They are entries of the host's like the C interface, and run in HostEntry
// as its calls do: no C++ exception leaves them, the host's own included.
#include "schema/row_set_data_source.h"

#include <strings.h>

#include "foundation/files/host_call.h"
#include "foundation/text/text.h"

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::OpenList(const char* name) {
    return HostEntry<int16_t>(-1, [&]() -> int16_t {
        if (Open(name) < 0) return -1;
        GoToFirst();
        return 0;
    });
}

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::CloseList() {
    return HostEntry<int16_t>(-1, [&]() -> int16_t {
        return Close();
    });
}

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::GetData(char* buffer, unsigned short length) {
    return HostEntry<int16_t>(-1, [&]() -> int16_t {
        if (rowState < 0) return -3;
        if (rowSet == nullptr || rowSet->LoadCurrentRow() < 0) return -1;
        SCHEMA* record = rowSet->GetRecord();
        if (record == nullptr || record->GetValue(column, buffer, length) < 0) return -1;
        rowState = rowSet->NextRow();
        return 0;
    });
}

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::Rewind() {
    return HostEntry<int16_t>(1, [&]() -> int16_t {
        if (rowSet == nullptr) {
            rowState = -1;
            return 1;
        }
        rowSet->RewindRows();
        const int16_t atEnd = rowSet->AtEnd();
        rowState = atEnd != 0 ? -1 : 0;
        return atEnd;
    });
}

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::GetProperty(const char*, char*, unsigned short) {
    return HostEntry<int16_t>(-1, [&]() -> int16_t {
        return -1;
    });
}

int16_t LINK_ROW_SET_LIST_DATA_SOURCE::GetProperty(const char* name, char* buffer, unsigned short length) {
    return HostEntry<int16_t>(-1, [&]() -> int16_t {
        // A host buffer with no room for the NUL gets nothing.
        if (entryIndex < 0 || owner == nullptr || owner->entries == nullptr || name == nullptr || buffer == nullptr ||
            length < 1 || strcasecmp(name, "Refresh") != 0)
            return -1;
        CopyBounded(buffer, owner->entries[entryIndex].refreshCount > 0 ? "1" : "0", static_cast<uint16_t>(length - 1));
        return -1;
    });
}
