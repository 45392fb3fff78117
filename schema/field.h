// The runtime field interface: one node of a record's field tree, read and written as text, integer,
// floating point, boolean or day number, with its value state and the modified flag that climbs to the root.
// Setters that refuse answer -1 and change nothing; they never report (the caller decides on a message).
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "foundation/text/buffer.h"
#include "foundation/text/date_time.h"
#include "schema/field_info.h"

// The value state of a value-bearing field.
enum BIU_STATE : uint8_t {
    BIU_VALUED = 0,         // holds a value of its kind
    BIU_BLANK = 1,          // no value: the state of every new field
    BIU_INAPPROPRIATE = 2,  // not applicable (biu="1" in a submission file)
    BIU_UNKNOWN = 3,        // not known or not recorded (biu="2")
};

constexpr uint8_t FIELD_STATE_BITS = 0x03;
constexpr uint8_t FIELD_MODIFIED_BIT = 0x80;

class SCHEMA_FIELD : public NEW_VIA_POOL {
public:
    explicit SCHEMA_FIELD(SCHEMA_FIELD* parentField) : parent(parentField) {}
    virtual ~SCHEMA_FIELD() = default;
    SCHEMA_FIELD(const SCHEMA_FIELD&) = delete;
    SCHEMA_FIELD& operator=(const SCHEMA_FIELD&) = delete;

    // The value as text, written with BASE_BUFFER::SetText; returns buffer.
    virtual BASE_BUFFER& GetText(BASE_BUFFER& buffer) const = 0;
    // The same text, viewed or as an owned copy (per kind).
    virtual STANDARD_READ_BUFFER GetTextBuffer() const = 0;
    virtual int16_t SetText(const char* text) = 0;
    virtual int16_t SetTextBuffer(const BASE_READ_BUFFER& buffer) { return SetText(buffer.Text()); }
    virtual int32_t GetLong() const = 0;
    virtual int16_t SetLong(int32_t value) = 0;
    virtual double GetDouble() const = 0;
    virtual int16_t SetDouble(double value) = 0;
    virtual int16_t GetBool() const = 0;
    virtual int16_t SetBool(int16_t value) = 0;
    // The day number of date, time and date-time fields; 0.0 for every other kind.
    virtual DATE_SERIAL GetDateTime() const = 0;
    virtual int16_t SetDateTime(DATE_SERIAL value) = 0;
    // Copies the source's state and value (through its text form unless a kind knows better). A repeating
    // source may have its cursor moved and put back, so the source is only logically const.
    virtual int16_t Assign(const SCHEMA_FIELD& source);
    virtual int16_t IsValued() const { return 1; }
    virtual int16_t IsBlank() const { return 0; }
    virtual int16_t SetBlank() = 0;
    // Blank, value cleared, modified flag lowered; nobody is notified.
    virtual void Reset() = 0;
    virtual int16_t IsInappropriate() const { return 0; }
    virtual int16_t SetInappropriate() { return -1; }
    virtual int16_t IsUnknown() const { return 0; }
    virtual int16_t SetUnknown() { return -1; }
    // Non-zero when modified: 128 for value fields, 1 for the others.
    virtual int16_t IsModified() const = 0;
    // Raises (non-zero) or lowers (0) the modified flag; raising notifies the ancestors.
    virtual void SetModified(int16_t flag);
    virtual SCHEMA_FIELD_INFO* GetInfo() const = 0;
    // A descendant (changed) was modified; flag 0 passes the news on without marking.
    virtual void ChildChanged(SCHEMA_FIELD* changed, int16_t flag);

    SCHEMA_FIELD* GetParent() const { return parent; }

    SCHEMA_FIELD* parent;  // the owner; null for the record's root (and for list items)
};

// Base of the value kinds (bool, strings, dates and times, numbers): the state and the modified flag in one
// byte.
class BASIC_SCHEMA_FIELD : public SCHEMA_FIELD {
public:
    explicit BASIC_SCHEMA_FIELD(SCHEMA_FIELD* parentField) : SCHEMA_FIELD(parentField), flags(BIU_BLANK) {}

    int16_t IsValued() const override { return State() == BIU_VALUED ? 1 : 0; }
    int16_t IsBlank() const override { return State() == BIU_BLANK ? 1 : 0; }
    int16_t SetBlank() override;
    void Reset() override;
    int16_t IsInappropriate() const override { return State() == BIU_INAPPROPRIATE ? 1 : 0; }
    int16_t SetInappropriate() override;
    int16_t IsUnknown() const override { return State() == BIU_UNKNOWN ? 1 : 0; }
    int16_t SetUnknown() override;
    int16_t IsModified() const override { return static_cast<int16_t>(flags & FIELD_MODIFIED_BIT); }
    void SetModified(int16_t flag) override;
    void ChildChanged(SCHEMA_FIELD* changed, int16_t flag) override;

    // Sets the stored value to its empty form.
    virtual void ClearValue() {}

    // Changes the state; leaving state 0 clears the value; mark raises the modified flag. Setting the state
    // the field already has changes and marks nothing.
    void SetState(uint8_t state, int16_t mark);
    uint8_t State() const { return flags & FIELD_STATE_BITS; }

    uint8_t flags;  // bits 0-1 BIU_STATE, bit 7 modified

protected:
    // The end of every successful value setter: state 0, modified raised (also for the same value), 0.
    int16_t ValueStored();
};

// Base of the nodes without a value of their own (repeating fields, containers): fixed answers for the
// value operations.
class SCHEMA_DATALESS_FIELD : public SCHEMA_FIELD {
public:
    explicit SCHEMA_DATALESS_FIELD(SCHEMA_FIELD* parentField) : SCHEMA_FIELD(parentField) {}

    BASE_BUFFER& GetText(BASE_BUFFER& buffer) const override;
    STANDARD_READ_BUFFER GetTextBuffer() const override { return STANDARD_READ_BUFFER("", 0); }
    int16_t SetText(const char*) override { return -1; }
    int32_t GetLong() const override { return 0; }
    int16_t SetLong(int32_t) override { return -1; }
    double GetDouble() const override { return 0.0; }
    int16_t SetDouble(double) override { return -1; }
    int16_t GetBool() const override { return 0; }
    int16_t SetBool(int16_t) override { return -1; }
    DATE_SERIAL GetDateTime() const override { return 0.0; }
    int16_t SetDateTime(DATE_SERIAL) override { return -1; }
};
