/* Row-set list data sources: the two classes through which a host lets the library read one column of
 * its row set as a list of texts. The host derives from them and implements the virtual operations; the
 * library supplies only the six exported member functions (OpenList, CloseList, GetData, Rewind and the two
 * GetProperty). Nothing inside the library creates or keeps these objects.
 *
 * Include after ravok.h and ravok_schema.h (C++ only). Not thread-safe, like the rest of the library.
 */
#ifndef RAVOK_ROWSET_H
#define RAVOK_ROWSET_H

#include "ravok_schema.h"

#ifdef __cplusplus

#include <stdint.h>

#define RAVOK_EXPORTED_METHOD __attribute__((visibility("default")))

/* The host's row set, as the data sources use it. */
class ROW_SET {
public:
    virtual ~ROW_SET() {}
    /* The record that holds the current row once it is loaded. */
    virtual SCHEMA* GetRecord() = 0;
    /* Non-zero when the row set is at its end (an empty row set is at its end at once). */
    virtual int16_t AtEnd() = 0;
    /* Back to the first row. */
    virtual void RewindRows() = 0;
    /* Advances to the next row; the data source's new row state (negative: no further row). */
    virtual int16_t NextRow() = 0;
    /* Loads the current row into the record; negative on failure. */
    virtual int16_t LoadCurrentRow() = 0;
};

class BASE_ROW_SET_LIST_DATA_SOURCE {
public:
    virtual ~BASE_ROW_SET_LIST_DATA_SOURCE() {}
    /* Goes to the first row after a successful open (its result is not looked at). */
    virtual void GoToFirst() = 0;
    /* Opens the list of the given name; negative on failure. */
    virtual int16_t Open(const char* name) = 0;
    /* Closes the list; its status is CloseList's result. */
    virtual int16_t Close() = 0;

    /* -1 when the open fails, else 0 (positioned at the first row). */
    RAVOK_EXPORTED_METHOD int16_t OpenList(const char* name);
    /* The result of Close. */
    RAVOK_EXPORTED_METHOD int16_t CloseList();
    /* The current row's value of the column into buffer (at most length - 1 characters), then the next row:
     * 0; -1 when the row or the value cannot be read; -3 when there is no current row. */
    RAVOK_EXPORTED_METHOD int16_t GetData(char* buffer, unsigned short length);
    /* Back to the first row; the row set's at-end answer (no current row when it is non-zero). */
    RAVOK_EXPORTED_METHOD int16_t Rewind();
    /* Knows no property: -1, buffer untouched. */
    RAVOK_EXPORTED_METHOD int16_t GetProperty(const char* name, char* buffer, unsigned short length);

    ROW_SET* rowSet = nullptr;
    uint16_t column = 0;   /* the field number read from each row's record */
    int16_t rowState = -1; /* negative: no current row */
};

/* One entry of the owner's link table: 36 bytes, of which the library reads the refresh count. */
struct ROW_SET_LINK_ENTRY {
    uint16_t refreshCount;
    uint8_t hostData[34];
};

/* The object that owns a link data source: its table of entries. */
struct ROW_SET_LINK_OWNER {
    ROW_SET_LINK_ENTRY* entries;
};

class LINK_ROW_SET_LIST_DATA_SOURCE : public BASE_ROW_SET_LIST_DATA_SOURCE {
public:
    /* "Refresh" (any letter case) with an entry of its own: "1" when the entry's refresh count is above 0,
     * else "0", at most length - 1 characters. The result is -1 in every case. */
    RAVOK_EXPORTED_METHOD int16_t GetProperty(const char* name, char* buffer, unsigned short length);

    ROW_SET_LINK_OWNER* owner = nullptr;
    int16_t entryIndex = -1; /* this data source's entry in the owner's table; negative: none */
};

#endif /* __cplusplus */

#endif /* RAVOK_ROWSET_H */
