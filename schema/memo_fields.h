// Memo and blob fields: long texts and binary bytes kept, with their value state, in a value store behind
// BLOB_DATA_INTERFACE. The in-memory store keeps each value in a pool of its own on the heap, so values of any
// size never disturb the record pool's last-in-first-out order. Memory that cannot be had for a value ends the
// process through the fatal-error routine, as every allocation of the library does; it is never a refusal.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "schema/field.h"
#include "schema/field_info.h"

class SCHEMA_BASE_BLOB_FIELD;

// An Assign between memo and blob fields copies values up to this size through memory, larger ones through
// a scratch file.
constexpr int32_t BLOB_ASSIGN_MEMORY_LIMIT = 20000;

// The value store of one memo or blob field. Status results are 0 or -1.
class BLOB_DATA_INTERFACE : public NEW_VIA_POOL {
public:
    BLOB_DATA_INTERFACE() = default;
    virtual ~BLOB_DATA_INTERFACE() = default;
    BLOB_DATA_INTERFACE(const BLOB_DATA_INTERFACE&) = delete;
    BLOB_DATA_INTERFACE& operator=(const BLOB_DATA_INTERFACE&) = delete;

    // Writes the bytes to path exactly as they are (an empty value gives an empty file).
    virtual int16_t SaveToFile(const char* path) const = 0;
    // The file's bytes become the value; a missing or empty file makes it Blank.
    virtual int16_t LoadFromFile(const char* path) = 0;
    // Copies the value (no terminator) into buffer; -1 when size is below the value's length.
    virtual int16_t Read(void* buffer, int32_t size) const = 0;
    // A length of 0 makes the value Blank.
    virtual int16_t Write(const void* data, int32_t length) = 0;
    virtual int32_t GetSize() const = 0;
    // Length 0, Blank.
    virtual int16_t Clear() = 0;
    // A state other than 0 clears the bytes first.
    virtual int16_t SetState(uint8_t state) = 0;
    virtual uint8_t GetState() const = 0;
};

class MEM_BLOB_DATA : public BLOB_DATA_INTERFACE {
public:
    explicit MEM_BLOB_DATA(int32_t largest);
    ~MEM_BLOB_DATA() override;

    int16_t SaveToFile(const char* path) const override;
    int16_t LoadFromFile(const char* path) override;
    int16_t Read(void* buffer, int32_t size) const override;
    int16_t Write(const void* data, int32_t length) override;
    int32_t GetSize() const override { return length; }
    int16_t Clear() override;
    int16_t SetState(uint8_t newState) override;
    uint8_t GetState() const override { return state; }

    // Room for a value of size bytes (at least 1); 0, or -1 when it is above the maximum or beyond a pool's
    // size (nothing changes then). A new area replaces the old one, whose bytes are lost. No memory: fatal.
    int16_t EnsureCapacity(int32_t size);
    // The byte length of a readable file; 0 when it cannot be opened, -1 when its length cannot be read.
    static int32_t GetFileSize(const char* path);

    int32_t Capacity() const { return capacity; }
    int32_t MaxSize() const { return maxSize; }

private:
    POOL* pool = nullptr;  // owned; made with the heap when the first value needs room
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
    int32_t maxSize;  // 0 = no limit
    uint8_t state = BIU_BLANK;
};

class BLOB_DATA_INTERFACE_FACTORY : public NEW_VIA_POOL {
public:
    BLOB_DATA_INTERFACE_FACTORY() = default;
    virtual ~BLOB_DATA_INTERFACE_FACTORY() = default;
    BLOB_DATA_INTERFACE_FACTORY(const BLOB_DATA_INTERFACE_FACTORY&) = delete;
    BLOB_DATA_INTERFACE_FACTORY& operator=(const BLOB_DATA_INTERFACE_FACTORY&) = delete;

    // The store of field, taken from the field's pool; the field owns it.
    virtual BLOB_DATA_INTERFACE* Create(SCHEMA_BASE_BLOB_FIELD* field) = 0;
};

// Stateless: one serves every memo and blob field of a record.
class MEM_BLOB_DATA_INTERFACE_FACTORY : public BLOB_DATA_INTERFACE_FACTORY {
public:
    BLOB_DATA_INTERFACE* Create(SCHEMA_BASE_BLOB_FIELD* field) override;
};

// What memo and blob fields share. The text form of such a field is its type name, not its value.
class SCHEMA_BASE_BLOB_FIELD : public SCHEMA_FIELD {
public:
    ~SCHEMA_BASE_BLOB_FIELD() override;

    BASE_BUFFER& GetText(BASE_BUFFER& buffer) const override;
    STANDARD_READ_BUFFER GetTextBuffer() const override { return STANDARD_READ_BUFFER(GetTypeName(), 1); }
    int16_t SetText(const char* text) override;
    int32_t GetLong() const override { return 0; }
    int16_t SetLong(int32_t) override { return -1; }
    double GetDouble() const override { return 0.0; }
    int16_t SetDouble(double) override { return -1; }
    int16_t GetBool() const override { return 0; }
    int16_t SetBool(int16_t) override { return -1; }
    DATE_SERIAL GetDateTime() const override { return 0.0; }
    int16_t SetDateTime(DATE_SERIAL) override { return -1; }
    // Values above BLOB_ASSIGN_MEMORY_LIMIT bytes from another memo or blob travel through a scratch file.
    int16_t Assign(const SCHEMA_FIELD& source) override;
    int16_t IsValued() const override { return store->GetState() == BIU_VALUED ? 1 : 0; }
    int16_t IsBlank() const override { return store->GetState() == BIU_BLANK ? 1 : 0; }
    // Marks and notifies also when the value was Blank already.
    int16_t SetBlank() override;
    void Reset() override;
    int16_t IsInappropriate() const override { return store->GetState() == BIU_INAPPROPRIATE ? 1 : 0; }
    // Accepted whatever the descriptor says; the bytes are cleared.
    int16_t SetInappropriate() override { return SetStoreState(BIU_INAPPROPRIATE); }
    int16_t IsUnknown() const override { return store->GetState() == BIU_UNKNOWN ? 1 : 0; }
    int16_t SetUnknown() override { return SetStoreState(BIU_UNKNOWN); }
    int16_t IsModified() const override { return (flags & FIELD_MODIFIED_BIT) != 0 ? 1 : 0; }
    void SetModified(int16_t flag) override;
    SCHEMA_BLOB_FIELD_INFO* GetInfo() const override = 0;
    void ChildChanged(SCHEMA_FIELD* changed, int16_t flag) override;

    // The store's save; the field is not checked or marked.
    virtual int16_t SaveToFile(const char* path) const;
    virtual int16_t LoadFromFile(const char* path);
    virtual int16_t Read(void* buffer, int32_t size) const;
    virtual int16_t Write(const void* data, int32_t length);
    virtual const char* GetTypeName() const = 0;
    // 0 when the file may become the value, else -1.
    virtual int16_t ValidateFile(const char* path);
    virtual int16_t ValidateData(const void* data, int32_t length);

    const BLOB_DATA_INTERFACE* GetStore() const { return store; }
    int32_t GetSize() const { return store->GetSize(); }

    uint8_t flags = 0;  // bit 7 modified
    BLOB_DATA_INTERFACE* store = nullptr;  // owned

protected:
    explicit SCHEMA_BASE_BLOB_FIELD(SCHEMA_FIELD* parentField) : SCHEMA_FIELD(parentField) {}

    int16_t SetStoreState(uint8_t state);
    int16_t AssignThroughMemory(const SCHEMA_BASE_BLOB_FIELD& source);
    int16_t AssignThroughFile(const SCHEMA_BASE_BLOB_FIELD& source);
};

class SCHEMA_BLOB_FIELD : public SCHEMA_BASE_BLOB_FIELD {
public:
    SCHEMA_BLOB_FIELD(SCHEMA_BLOB_FIELD_INFO* descriptor, BLOB_DATA_INTERFACE_FACTORY* factory,
                      SCHEMA_FIELD* parentField);

    SCHEMA_BLOB_FIELD_INFO* GetInfo() const override { return info; }
    const char* GetTypeName() const override { return "BLOB"; }

    SCHEMA_BLOB_FIELD_INFO* info;
};

// A long text with optional limits on line length and line count (CR is not counted).
class SCHEMA_MEMO_FIELD : public SCHEMA_BASE_BLOB_FIELD {
public:
    SCHEMA_MEMO_FIELD(SCHEMA_MEMO_FIELD_INFO* descriptor, BLOB_DATA_INTERFACE_FACTORY* factory,
                      SCHEMA_FIELD* parentField);

    SCHEMA_MEMO_FIELD_INFO* GetInfo() const override { return info; }
    const char* GetTypeName() const override { return "MEMO"; }
    int16_t ValidateFile(const char* path) override;
    int16_t ValidateData(const void* data, int32_t length) override;

    int16_t CheckLines(const void* data, int32_t length) const;
    int16_t CheckFileLines(const char* path);

    SCHEMA_MEMO_FIELD_INFO* info;

private:
    bool HasLineLimits() const { return info->maxLineLength != 0 || info->maxLines != 0; }
};
