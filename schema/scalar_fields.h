// The boolean, string, date and time kinds of the record tree: each decides which texts and numbers it
// accepts and how it writes its value back. A refused value leaves value, state and modified flag as they were.
#pragma once

#include <cstdint>

#include "foundation/text/date_time.h"
#include "foundation/text/text.h"
#include "schema/field.h"
#include "schema/field_info.h"

class SCHEMA_BOOL_FIELD : public BASIC_SCHEMA_FIELD {
public:
    SCHEMA_BOOL_FIELD(SCHEMA_BOOL_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField)
        : BASIC_SCHEMA_FIELD(parentField), info(descriptor) {}

    // "True" or "False" whatever the state.
    BASE_BUFFER& GetText(BASE_BUFFER& buffer) const override;
    STANDARD_READ_BUFFER GetTextBuffer() const override;
    // A boolean word (T True Y Yes 1 / F False N No 0); anything else, the empty text included, is refused.
    int16_t SetText(const char* text) override;
    int32_t GetLong() const override { return value; }
    int16_t SetLong(int32_t number) override { return Store(number != 0 ? 1 : 0); }
    double GetDouble() const override { return value; }
    int16_t SetDouble(double number) override { return Store(number != 0.0 ? 1 : 0); }
    int16_t GetBool() const override { return value; }
    // Keeps the argument as it is.
    int16_t SetBool(int16_t flag) override { return Store(flag); }
    DATE_SERIAL GetDateTime() const override { return 0.0; }
    int16_t SetDateTime(DATE_SERIAL) override { return -1; }
    SCHEMA_BOOL_FIELD_INFO* GetInfo() const override { return info; }
    void ClearValue() override { value = 0; }

    int16_t value = 0;
    SCHEMA_BOOL_FIELD_INFO* info;

private:
    int16_t Store(int16_t flag);
};

// The string kinds: a text of at most the descriptor's maxLength characters in a buffer taken once from the
// field's pool. A longer text is refused, never cut; the empty text makes the field Blank.
class SCHEMA_BASE_STRING_FIELD : public BASIC_SCHEMA_FIELD {
public:
    explicit SCHEMA_BASE_STRING_FIELD(SCHEMA_FIELD* parentField) : BASIC_SCHEMA_FIELD(parentField) {}

    BASE_BUFFER& GetText(BASE_BUFFER& buffer) const override;
    // A view of the field's own text.
    STANDARD_READ_BUFFER GetTextBuffer() const override { return STANDARD_READ_BUFFER(text, 0); }
    int16_t SetText(const char* candidate) override { return StoreText(candidate); }
    int32_t GetLong() const override;
    int16_t SetLong(int32_t number) override;
    double GetDouble() const override;
    int16_t SetDouble(double number) override;
    int16_t GetBool() const override;
    // "True"/"False" when maxLength is 5 or more, else "T"/"F".
    int16_t SetBool(int16_t flag) override;
    DATE_SERIAL GetDateTime() const override { return 0.0; }
    int16_t SetDateTime(DATE_SERIAL) override { return -1; }
    SCHEMA_BASE_STRING_FIELD_INFO* GetInfo() const override = 0;
    void ClearValue() override { text[0] = '\0'; }

    // 0 to accept a non-empty candidate, -1 to refuse: here the length, in the kinds also the characters.
    virtual int16_t Validate(const char* candidate) const;

    void AllocateText(uint16_t length);
    void AllocateTextForInfo();
    // The empty text: Blank; else Validate, copy, store.
    int16_t StoreText(const char* candidate);

    char* text = nullptr;  // maxLength + 1 bytes from the field's pool
};

class SCHEMA_STRING_FIELD : public SCHEMA_BASE_STRING_FIELD {
public:
    SCHEMA_STRING_FIELD(SCHEMA_STRING_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField);
    SCHEMA_STRING_FIELD_INFO* GetInfo() const override { return info; }

    SCHEMA_STRING_FIELD_INFO* info;
};

// A string kind that also tests its characters.
template <int16_t (*ACCEPTS)(const char*)>
class SCHEMA_CHECKED_STRING_FIELD : public SCHEMA_STRING_FIELD {
public:
    using SCHEMA_STRING_FIELD::SCHEMA_STRING_FIELD;
    int16_t Validate(const char* candidate) const override {
        if (SCHEMA_STRING_FIELD::Validate(candidate) < 0) return -1;
        return ACCEPTS(candidate) != 0 ? 0 : -1;
    }
};

// Digits only, no sign.
inline int16_t IsUnsignedInteger(const char* text) {
    return IsInteger(text, 0);
}

// Printable characters and TAB.
class SCHEMA_TEXT_STRING_FIELD : public SCHEMA_CHECKED_STRING_FIELD<IsPrintable> {
public:
    using SCHEMA_CHECKED_STRING_FIELD::SCHEMA_CHECKED_STRING_FIELD;
};

class SCHEMA_ALPHA_STRING_FIELD : public SCHEMA_CHECKED_STRING_FIELD<IsAlpha> {
public:
    using SCHEMA_CHECKED_STRING_FIELD::SCHEMA_CHECKED_STRING_FIELD;
};

class SCHEMA_ALPHANUM_STRING_FIELD : public SCHEMA_CHECKED_STRING_FIELD<IsAlphaNumeric> {
public:
    using SCHEMA_CHECKED_STRING_FIELD::SCHEMA_CHECKED_STRING_FIELD;
};

class SCHEMA_ALPHADASH_STRING_FIELD : public SCHEMA_CHECKED_STRING_FIELD<IsAlphaDash> {
public:
    using SCHEMA_CHECKED_STRING_FIELD::SCHEMA_CHECKED_STRING_FIELD;
};

class SCHEMA_ID_STRING_FIELD : public SCHEMA_CHECKED_STRING_FIELD<IsIdentifier> {
public:
    using SCHEMA_CHECKED_STRING_FIELD::SCHEMA_CHECKED_STRING_FIELD;
};

class SCHEMA_NUMERIC_STRING_FIELD : public SCHEMA_CHECKED_STRING_FIELD<IsUnsignedInteger> {
public:
    using SCHEMA_CHECKED_STRING_FIELD::SCHEMA_CHECKED_STRING_FIELD;
};

// The mask is not applied to the text: only the length (the mask's) is tested.
class SCHEMA_MASKED_FIELD : public SCHEMA_BASE_STRING_FIELD {
public:
    SCHEMA_MASKED_FIELD(SCHEMA_MASKED_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField);
    SCHEMA_MASKED_FIELD_INFO* GetInfo() const override { return info; }

    SCHEMA_MASKED_FIELD_INFO* info;
};

// The must-exist and overwrite-warning flags are not tested: a file or directory name is a text.
class SCHEMA_FILENAME_FIELD : public SCHEMA_BASE_STRING_FIELD {
public:
    SCHEMA_FILENAME_FIELD(SCHEMA_FILENAME_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField);
    SCHEMA_FILENAME_FIELD_INFO* GetInfo() const override { return info; }

    SCHEMA_FILENAME_FIELD_INFO* info;
};

class SCHEMA_DIRNAME_FIELD : public SCHEMA_BASE_STRING_FIELD {
public:
    SCHEMA_DIRNAME_FIELD(SCHEMA_DIRNAME_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField);
    SCHEMA_DIRNAME_FIELD_INFO* GetInfo() const override { return info; }

    SCHEMA_DIRNAME_FIELD_INFO* info;
};

// Room for the text of any date or time value: the compact forms, or the serial number of a value they
// cannot express.
constexpr int32_t DATE_TIME_TEXT_SIZE = 400;

// The date and time kinds: one DATE_SERIAL, read from the compact form (YYYYMMDD, HHMMSS or HHMM,
// YYYYMMDDHHMMSS or YYYYMMDDHHMM) or the ISO-like form, and written in the compact form. A value that the
// compact form cannot express (outside 0001-01-01 to 9999-12-31, or a time of day outside 00:00:00 to
// 23:59:59, which only the numeric setters can store) is written as its serial number with six decimals,
// a text that no date or time field accepts, so a copy fails instead of storing another day.
class BASE_SCHEMA_DATETIME_FIELD : public BASIC_SCHEMA_FIELD {
public:
    explicit BASE_SCHEMA_DATETIME_FIELD(SCHEMA_FIELD* parentField) : BASIC_SCHEMA_FIELD(parentField) {}

    // The compact text when valued, else the empty text.
    BASE_BUFFER& GetText(BASE_BUFFER& buffer) const override;
    STANDARD_READ_BUFFER GetTextBuffer() const override;
    int16_t SetText(const char* text) override;
    // The day number (toward zero, saturating).
    int32_t GetLong() const override;
    int16_t SetLong(int32_t number) override { return StoreValue(number); }
    double GetDouble() const override { return value; }
    int16_t SetDouble(double number) override { return StoreValue(number); }
    int16_t GetBool() const override { return value != 0.0 ? 1 : 0; }
    int16_t SetBool(int16_t) override { return -1; }
    DATE_SERIAL GetDateTime() const override { return value; }
    int16_t SetDateTime(DATE_SERIAL serial) override { return StoreValue(serial); }
    void ClearValue() override { value = 0.0; }

    // 0 to accept, -1 to refuse a candidate value.
    virtual int16_t Validate(DATE_SERIAL) const { return 0; }
    // The text of the value into out (DATE_TIME_TEXT_SIZE bytes); empty when not valued.
    virtual char* FormatText(char* out) const = 0;
    // The compact form, then the ISO-like one; 0 with *out set, or -1.
    virtual int16_t ParseText(const char* text, DATE_SERIAL* out) const = 0;

    int16_t StoreValue(DATE_SERIAL candidate);

    DATE_SERIAL value = 0.0;
};

class SCHEMA_DATE_FIELD : public BASE_SCHEMA_DATETIME_FIELD {
public:
    SCHEMA_DATE_FIELD(SCHEMA_DATE_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField)
        : BASE_SCHEMA_DATETIME_FIELD(parentField), info(descriptor) {}
    SCHEMA_DATE_FIELD_INFO* GetInfo() const override { return info; }
    // The descriptor's range, both bounds inclusive, when its flags give one.
    int16_t Validate(DATE_SERIAL candidate) const override;
    char* FormatText(char* out) const override;
    int16_t ParseText(const char* text, DATE_SERIAL* out) const override;

    SCHEMA_DATE_FIELD_INFO* info;
};

// A time of day has no range.
class SCHEMA_TIME_FIELD : public BASE_SCHEMA_DATETIME_FIELD {
public:
    SCHEMA_TIME_FIELD(SCHEMA_TIME_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField)
        : BASE_SCHEMA_DATETIME_FIELD(parentField), info(descriptor) {}
    SCHEMA_TIME_FIELD_INFO* GetInfo() const override { return info; }
    char* FormatText(char* out) const override;
    int16_t ParseText(const char* text, DATE_SERIAL* out) const override;

    SCHEMA_TIME_FIELD_INFO* info;
};

class SCHEMA_DATE_TIME_FIELD : public BASE_SCHEMA_DATETIME_FIELD {
public:
    SCHEMA_DATE_TIME_FIELD(SCHEMA_DATE_TIME_FIELD_INFO* descriptor, SCHEMA_FIELD* parentField)
        : BASE_SCHEMA_DATETIME_FIELD(parentField), info(descriptor) {}
    SCHEMA_DATE_TIME_FIELD_INFO* GetInfo() const override { return info; }
    int16_t Validate(DATE_SERIAL candidate) const override;
    char* FormatText(char* out) const override;
    int16_t ParseText(const char* text, DATE_SERIAL* out) const override;

    SCHEMA_DATE_TIME_FIELD_INFO* info;
};
