// A CSV rule table in memory: every line of the file as a row of up to 16 texts, read back row by row with
// a cursor. Tables are data files of the installation: a malformed one is fatal, never a status.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/memory/pool.h"

class CSV_READER;

// A row holds at most this many fields; the 17th ends the process.
constexpr uint16_t TOKEN_LIST_FIELDS = 16;
// A field is read through a buffer of this size (511 characters kept).
constexpr uint16_t TOKEN_READ_SIZE = 512;

// One row: its key (the line number from 0, "%08ld"), its fields (null where the line had fewer) and the
// next row in file order.
struct TOKEN_LIST {
    char* key;
    char* token[TOKEN_LIST_FIELDS];
    TOKEN_LIST* next;
};

// Holds every row and text of one table; they go only with the whole pool. A table larger than one pool is
// still a valid data file: when a pool is full the manager chains a further one of the same size, so the
// size is the unit of growth rather than a limit.
class TOKEN_LIST_MANAGER : public NEW_VIA_POOL {
public:
    explicit TOKEN_LIST_MANAGER(int32_t poolSize);
    ~TOKEN_LIST_MANAGER();
    TOKEN_LIST_MANAGER(const TOKEN_LIST_MANAGER&) = delete;
    TOKEN_LIST_MANAGER& operator=(const TOKEN_LIST_MANAGER&) = delete;

    // The row of the chain at *head whose key equals key, or a new row linked at the chain's end.
    TOKEN_LIST* FindOrAddRow(const char* key, TOKEN_LIST** head);
    // A new row linked at the end of the chain whose last row is *tail (the chain's head when empty);
    // for callers whose keys are unique by construction. *tail becomes the new row.
    TOKEN_LIST* AppendRow(const char* key, TOKEN_LIST** head, TOKEN_LIST** tail);
    TOKEN_LIST* NewRow(const char* key);
    // -1 for a null row or an index above 15; else the field becomes a copy of text, and 0.
    int16_t SetToken(TOKEN_LIST* row, uint16_t index, const char* text);
    // How many pools the table has taken so far.
    int32_t PoolCount() const;
    // n bytes from the last pool, after chaining a further one when it has no room for them. What the
    // table's user makes of its rows is kept here too, so that it goes with them.
    void* Allocate(int32_t n);
    // A copy of at most most characters of text.
    char* Copy(const char* text, size_t most = SIZE_MAX);

    POOL* pool;  // the pool allocations come from: the last of the chain
    int32_t poolSize;

private:
    void Chain(int32_t atLeast);
};

// Reads a table file into rows.
class TOKEN_LIST_READER : public NEW_VIA_POOL {
public:
    TOKEN_LIST_READER(const char* path, TOKEN_LIST_MANAGER* owner);
    ~TOKEN_LIST_READER();
    TOKEN_LIST_READER(const TOKEN_LIST_READER&) = delete;
    TOKEN_LIST_READER& operator=(const TOKEN_LIST_READER&) = delete;

    // 0 on a further line, -1 at the end of the file.
    int16_t NextLine();
    // 0 with the next field of the line in token, -1 at the end of the line.
    int16_t NextToken();
    // Every remaining field of the line into row, indexes 0, 1, ...; -1 when any was refused.
    int16_t ReadRow(TOKEN_LIST* row);

    CSV_READER* reader;
    TOKEN_LIST_MANAGER* manager;  // not owned
    char token[TOKEN_READ_SIZE];
};

class KAV_PARAMETER_SERVER : public VIRTUAL_NEW_VIA_POOL {
public:
    KAV_PARAMETER_SERVER();
    ~KAV_PARAMETER_SERVER() override;
    KAV_PARAMETER_SERVER(const KAV_PARAMETER_SERVER&) = delete;
    KAV_PARAMETER_SERVER& operator=(const KAV_PARAMETER_SERVER&) = delete;

    // Loads the whole file (the header line included) and rewinds; 0. A missing file, a line of more than
    // 16 fields ("Invalid Item (key)") and a second Open ("Parameter Server Already Open") are fatal.
    int16_t Open(const char* csvPath);
    // Forgets every row.
    void Close();
    // Before the first row.
    void Rewind();
    // The next row becomes current: 0, or -1 past the last (and on every call after it until Rewind).
    int16_t NextRow();
    // Field index of the current row into out (at most size - 1 characters; "" where the row has no such
    // field): 0, or -1 (out untouched) when no row is current, index is above 15 or size is 0.
    int16_t GetToken(uint16_t index, char* out, uint16_t size);
    // GetToken of any row.
    static int16_t CopyToken(const TOKEN_LIST* row, uint16_t index, char* out, uint16_t size);

    TOKEN_LIST* rows;
    TOKEN_LIST_MANAGER* owner;
    TOKEN_LIST* current;
    int32_t currentIndex;
    // The rows as the table's user has prepared them for its own use (the rule checks: columns parsed and
    // fields resolved), kept in the owner's pools; forgotten with the rows.
    void* prepared;
};
