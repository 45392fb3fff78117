// The schema file "VUDE.PAX" and its loader: one numbered table of typed records becomes a tree of field
// descriptors in the caller's pool. The file is only read; a damaged or cut-short table yields no tree
// (never one built from bytes that were not there), an unknown record code is a fatal configuration fault.
#pragma once

#include <cstdint>

#include "foundation/files/cache.h"
#include "foundation/memory/pool.h"
#include "schema/field_info.h"

// Record codes of the schema file.
enum PAX2_RECORD_TYPE : uint16_t {
    PAX2_STRING = 0,  // 0-6: string of the subtype equal to the code
    PAX2_STRING_LAST = 6,
    PAX2_MASKED = 10,
    PAX2_FILENAME = 11,
    PAX2_DIRNAME = 12,
    PAX2_BYTE = 20,
    PAX2_SHORT = 21,
    PAX2_LONG = 22,
    PAX2_FLOAT = 25,
    PAX2_FIXED = 26,
    PAX2_BOOL = 30,
    PAX2_DATE = 31,
    PAX2_TIME = 32,
    PAX2_DATE_TIME = 33,
    PAX2_MEMO = 40,
    PAX2_BLOB = 41,
    PAX2_ARRAY = 50,
    PAX2_LIST = 51,
    PAX2_LIST_WITH_MAXIMUM = 52,
    PAX2_LINK = 53,
    PAX2_AGGREGATE = 54,
    PAX2_TABLE = 55,
    PAX2_UNION = 56,
    PAX2_UNION_MEMBER = 57,
    PAX2_LIST_ARRAY = 58,
};

constexpr char PAX2_MAGIC[] = "PAX2";            // the first four bytes, no terminator
constexpr int32_t PAX2_FIRST_TABLE_OFFSET = 12;  // directory entries below this mark unloadable tables
constexpr uint16_t PAX2_TEXT_BUFFER_SIZE = 256;  // names and masks keep at most 255 bytes
constexpr uint16_t PAX2_WINDOW_SIZE = 512;
constexpr uint8_t PAX2_FLAG_BIU = 0x80;
// Records nested deeper than this (record inside record, and union member table inside union) are refused:
// no real schema comes near it, and the record tree built from it would be walked recursively.
constexpr uint16_t PAX2_MAX_NESTING = 256;

// The header, the table directory and the primitive values of the file. Every read reports a file that
// ends too early.
class PAX2_READER : public NEW_VIA_POOL {
public:
    // Opens the file (a missing file is fatal) and reads the header.
    explicit PAX2_READER(const char* path);
    ~PAX2_READER();
    PAX2_READER(const PAX2_READER&) = delete;
    PAX2_READER& operator=(const PAX2_READER&) = delete;

    // 0, or -1 when the magic is wrong or the header is cut short (the reader then has no tables).
    int16_t ReadHeader();
    // The directory entry of the table as a signed offset, or -1.
    int32_t GetTableOffset(uint32_t table);
    // 0 with the file positioned at the table, or -1.
    int16_t SeekTable(uint32_t table);
    // 0 when all items were read, else -1.
    int16_t Read(void* buffer, uint16_t itemSize, uint16_t itemCount);
    // A text of the file into buffer, cut to length - 1 bytes (the rest skipped); null when the file ends
    // inside it.
    char* ReadString(char* buffer, uint16_t length);
    // Little-endian values; 0, or -1 when the file ends first.
    int16_t ReadU8(uint8_t* value);
    int16_t ReadU16(uint16_t* value);
    int16_t ReadU32(uint32_t* value);

    BIN_CACHE* cache;
    uint32_t tableCount;
    uint32_t directoryOffset;
};

// Walks the records of a table and hands each record code to ProcessType.
class CUSTOM_PAX2_INTERPRETER : public NEW_VIA_POOL {
public:
    // Creates the reader in the interpreter's own pool.
    explicit CUSTOM_PAX2_INTERPRETER(const char* path);
    ~CUSTOM_PAX2_INTERPRETER();
    CUSTOM_PAX2_INTERPRETER(const CUSTOM_PAX2_INTERPRETER&) = delete;
    CUSTOM_PAX2_INTERPRETER& operator=(const CUSTOM_PAX2_INTERPRETER&) = delete;

    // The status of the table's outermost record; -1 when the table cannot be found.
    virtual int16_t Interpret(uint16_t table);
    // Reads the payload of one record whose code has just been read; 0 or -1.
    virtual int16_t ProcessType(uint16_t code) = 0;

    // count records in a row; 0, or -1 at the first that fails.
    int16_t InterpretRecords(uint16_t count);

    PAX2_READER* reader;
};

// A table on the way of the current load, for refusing union member tables that lead back to it.
struct PAX2_LOADING_TABLE {
    uint16_t table;
    const PAX2_LOADING_TABLE* outer;
};

// Builds the descriptor tree of a table.
class MEMDM_PAX2_INTERPRETER final : public CUSTOM_PAX2_INTERPRETER {
public:
    explicit MEMDM_PAX2_INTERPRETER(const char* path);

    // The root descriptor of the table in pool, or null when it cannot be loaded. The caller frees the tree
    // by deleting the root. Every call opens and closes the file anew.
    static SCHEMA_FIELD_INFO* LoadSchemaTable(POOL* pool, const char* path, uint16_t table);

    int16_t ProcessType(uint16_t code) override;

    SCHEMA_FIELD_INFO* ReadTable(uint16_t table);
    int16_t AttachInfo(SCHEMA_FIELD_INFO* info);
    int16_t ReadChildren(SCHEMA_FIELD_INFO* container, uint16_t count);
    int16_t ResolveUnionMembers(SCHEMA_UNION_INFO* info);

    SCHEMA_FIELD_INFO* root = nullptr;
    SCHEMA_FIELD_INFO* current = nullptr;
    uint16_t attachCount = 0;
    POOL* target;
    SCHEMA_UNION_INFO* unionInfo = nullptr;
    const PAX2_LOADING_TABLE* loading = nullptr;  // innermost table being loaded
    uint16_t depth = 0;                           // records and member tables open around the current one

private:
    int16_t ReadName(char* buffer);
    int16_t ReadEnd();
    int16_t FinishScalar(SCHEMA_BIU_FIELD_INFO* info, uint8_t flags);
    int16_t ProcessString(uint16_t code);
    int16_t ProcessMasked();
    int16_t ProcessPath(uint16_t code);
    template <typename INFO>
    int16_t ProcessRange();
    template <typename INFO>
    int16_t ProcessDecimal();
    int16_t ProcessPlain(uint16_t code);
    int16_t ProcessMemo();
    int16_t ProcessBlob();
    int16_t ProcessArray(uint16_t code);
    int16_t ProcessList(uint16_t code);
    int16_t ProcessContainer(uint16_t code);
    int16_t ProcessUnion();
    int16_t ProcessUnionMember();
};

// The table's root descriptor, or null; see MEMDM_PAX2_INTERPRETER::LoadSchemaTable.
inline SCHEMA_FIELD_INFO* LoadSchemaTable(POOL* pool, const char* path, uint16_t table) {
    return MEMDM_PAX2_INTERPRETER::LoadSchemaTable(pool, path, table);
}
