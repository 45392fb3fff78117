// The numeric kinds: byte, short and long integers, floating-point and fixed-point decimals. One family of
// templates over the value type and the descriptor; every new value is tested against the descriptor's bounds.
// A value that does not fit the field's width is refused, never wrapped, and no conversion overflows.
#pragma once

#include <cstdint>

#include "schema/field.h"
#include "schema/field_info.h"

template <typename T, typename INFO>
class BASE_NUMERIC_SCHEMA_FIELD : public BASIC_SCHEMA_FIELD {
public:
    BASE_NUMERIC_SCHEMA_FIELD(INFO* descriptor, SCHEMA_FIELD* parentField)
        : BASIC_SCHEMA_FIELD(parentField), value(0), info(descriptor) {}

    // Integers: the value; decimals: truncated toward zero, saturating at the 32-bit limits (NaN gives 0).
    int32_t GetLong() const override;
    int16_t SetLong(int32_t number) override;
    double GetDouble() const override { return static_cast<double>(value); }
    // Integers: truncated toward zero; NaN, infinities and values outside the width are refused.
    int16_t SetDouble(double number) override;
    int16_t GetBool() const override { return value != 0 ? 1 : 0; }
    int16_t SetBool(int16_t flag) override { return SetLong(flag); }
    DATE_SERIAL GetDateTime() const override { return 0.0; }
    int16_t SetDateTime(DATE_SERIAL) override { return -1; }
    INFO* GetInfo() const override { return info; }
    void ClearValue() override { value = 0; }

    // 1 when candidate passes the descriptor's bounds (both inclusive), else 0.
    int16_t InRange(T candidate) const;

    T value;
    INFO* info;

protected:
    int16_t Store(T candidate);
};

// The integer text form: "%ld" of the value; a sign and digits only.
template <typename T, typename INFO>
class INTEGER_TYPE_SCHEMA_FIELD : public BASE_NUMERIC_SCHEMA_FIELD<T, INFO> {
public:
    using BASE_NUMERIC_SCHEMA_FIELD<T, INFO>::BASE_NUMERIC_SCHEMA_FIELD;

    BASE_BUFFER& GetText(BASE_BUFFER& buffer) const override;
    STANDARD_READ_BUFFER GetTextBuffer() const override;
    int16_t SetText(const char* text) override;
};

// The decimal text form: "%.*f" with the descriptor's precision, written in full whatever the magnitude.
template <typename T, typename INFO>
class FLOAT_TYPE_SCHEMA_FIELD : public BASE_NUMERIC_SCHEMA_FIELD<T, INFO> {
public:
    using BASE_NUMERIC_SCHEMA_FIELD<T, INFO>::BASE_NUMERIC_SCHEMA_FIELD;

    BASE_BUFFER& GetText(BASE_BUFFER& buffer) const override;
    STANDARD_READ_BUFFER GetTextBuffer() const override;
    // Digits with at most one point and a sign; a number too large for a double is refused.
    int16_t SetText(const char* text) override;
};

// As the float kind, but a text may have no more digits after its point than the precision.
template <typename T, typename INFO>
class FIXED_TYPE_SCHEMA_FIELD : public FLOAT_TYPE_SCHEMA_FIELD<T, INFO> {
public:
    using FLOAT_TYPE_SCHEMA_FIELD<T, INFO>::FLOAT_TYPE_SCHEMA_FIELD;

    int16_t SetText(const char* text) override;
};

typedef INTEGER_TYPE_SCHEMA_FIELD<uint8_t, SCHEMA_BYTE_FIELD_INFO> SCHEMA_BYTE_FIELD;
typedef INTEGER_TYPE_SCHEMA_FIELD<int16_t, SCHEMA_SHORT_FIELD_INFO> SCHEMA_SHORT_FIELD;
typedef INTEGER_TYPE_SCHEMA_FIELD<int32_t, SCHEMA_LONG_FIELD_INFO> SCHEMA_LONG_FIELD;
typedef FLOAT_TYPE_SCHEMA_FIELD<double, SCHEMA_FLOAT_FIELD_INFO> SCHEMA_FLOAT_FIELD;
typedef FIXED_TYPE_SCHEMA_FIELD<double, SCHEMA_FIXED_FIELD_INFO> SCHEMA_FIXED_FIELD;

// The five members are compiled once, in numeric_fields.cpp.
extern template class BASE_NUMERIC_SCHEMA_FIELD<uint8_t, SCHEMA_BYTE_FIELD_INFO>;
extern template class BASE_NUMERIC_SCHEMA_FIELD<int16_t, SCHEMA_SHORT_FIELD_INFO>;
extern template class BASE_NUMERIC_SCHEMA_FIELD<int32_t, SCHEMA_LONG_FIELD_INFO>;
extern template class BASE_NUMERIC_SCHEMA_FIELD<double, SCHEMA_FLOAT_FIELD_INFO>;
extern template class BASE_NUMERIC_SCHEMA_FIELD<double, SCHEMA_FIXED_FIELD_INFO>;
extern template class INTEGER_TYPE_SCHEMA_FIELD<uint8_t, SCHEMA_BYTE_FIELD_INFO>;
extern template class INTEGER_TYPE_SCHEMA_FIELD<int16_t, SCHEMA_SHORT_FIELD_INFO>;
extern template class INTEGER_TYPE_SCHEMA_FIELD<int32_t, SCHEMA_LONG_FIELD_INFO>;
extern template class FLOAT_TYPE_SCHEMA_FIELD<double, SCHEMA_FLOAT_FIELD_INFO>;
extern template class FLOAT_TYPE_SCHEMA_FIELD<double, SCHEMA_FIXED_FIELD_INFO>;
extern template class FIXED_TYPE_SCHEMA_FIELD<double, SCHEMA_FIXED_FIELD_INFO>;
