// The exported member functions of the row-set list data sources: one column of the host's row set read
// as a list of texts, row by row.
#include "schema/row_set_data_source.h"

#include <strings.h>

#include "foundation/text/text.h"

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::OpenList(const char* name) {
    if (Open(name) < 0) return -1;
    GoToFirst();
    return 0;
}

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::CloseList() {
    return Close();
}

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::GetData(char* buffer, unsigned short length) {
    if (rowState < 0) return -3;
    if (rowSet == nullptr || rowSet->LoadCurrentRow() < 0) return -1;
    SCHEMA* record = rowSet->GetRecord();
    if (record == nullptr || record->GetValue(column, buffer, length) < 0) return -1;
    rowState = rowSet->NextRow();
    return 0;
}

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::Rewind() {
    if (rowSet == nullptr) {
        rowState = -1;
        return 1;
    }
    rowSet->RewindRows();
    const int16_t atEnd = rowSet->AtEnd();
    rowState = atEnd != 0 ? -1 : 0;
    return atEnd;
}

int16_t BASE_ROW_SET_LIST_DATA_SOURCE::GetProperty(const char*, char*, unsigned short) {
    return -1;
}

int16_t LINK_ROW_SET_LIST_DATA_SOURCE::GetProperty(const char* name, char* buffer, unsigned short length) {
    // A host buffer with no room for the NUL gets nothing.
    if (entryIndex < 0 || owner == nullptr || owner->entries == nullptr || name == nullptr || buffer == nullptr ||
        length < 1 || strcasecmp(name, "Refresh") != 0)
        return -1;
    CopyBounded(buffer, owner->entries[entryIndex].refreshCount > 0 ? "1" : "0", static_cast<uint16_t>(length - 1));
    return -1;
}
