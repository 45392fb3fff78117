// The numeric kinds. Integers are parsed with overflow detection and checked against the field's width
// before its bounds; decimal texts are built in a buffer sized for the value, so any magnitude and precision
// is written in full.
#include "schema/numeric_fields.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"

namespace {

constexpr int32_t INTEGER_TEXT_SIZE = 32;  // "-2147483648" has 11 characters
constexpr int32_t DECIMAL_TEXT_SIZE = 48;  // a value below 10^15 with up to 28 decimals
// A value below 10^15 has at most 15 whole digits, so a sign, those digits, a point, 28 decimals
// and the NUL take 46 bytes, within the 48 of the stack buffer; either limit exceeded moves the
// text to the heap.
constexpr double SMALL_DECIMAL = 1e15;
constexpr uint16_t SMALL_PRECISION = 28;
constexpr int32_t LARGEST_INTEGER_DIGITS = 312;  // the digits of DBL_MAX, a sign, a point and the NUL

// The whole text of a decimal value: on the stack when it is short, else on the heap.
class DECIMAL_TEXT {
public:
    DECIMAL_TEXT(double value, uint16_t precision) : text(local) {
        size_t size = sizeof local;
        // The negated test also sends NaN and infinities to the heap path, since NaN compares
        // false and an infinity is never below the limit.
        if (!(std::fabs(value) < SMALL_DECIMAL) || precision > SMALL_PRECISION) {
            // The heap size grows with the precision: at precision 30 the buffer is 312 + 30 = 342
            // bytes.
            size = static_cast<size_t>(LARGEST_INTEGER_DIGITS) + precision;
            text = new char[size];
        }
        FormatBounded(text, size, "%.*f", static_cast<int>(precision), value);
    }
    ~DECIMAL_TEXT() {
        // Only a heap buffer is freed. Copying is deleted so that two objects never free the same
        // buffer.
        if (text != local) delete[] text;
    }
    DECIMAL_TEXT(const DECIMAL_TEXT&) = delete;
    DECIMAL_TEXT& operator=(const DECIMAL_TEXT&) = delete;

    const char* Text() const { return text; }

private:
    char local[DECIMAL_TEXT_SIZE];
    char* text;
};

// A text that passed IsInteger with a sign allowed, as a 32-bit number; false when it does not fit.
bool ParseInteger32(const char* text, int32_t* out) {
    bool negative = false;
    // The sign is consumed, and only '-' makes the number negative.
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t magnitude = 0;
    for (; *text != '\0'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        // Checking after every digit keeps the 64-bit magnitude far from overflow. The limit
        // 2147483648 admits "-2147483648", while "2147483648" passes here and is refused below.
        if (magnitude > static_cast<int64_t>(INT32_MAX) + 1) return false;
    }
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

template <typename T>
bool FitsWidth(int64_t number) {
    if constexpr (std::is_floating_point_v<T>) {
        return true;
    } else {
        // The check is done in 64 bits: on a byte field -1 fails the minimum 0 and 256 fails the
        // maximum 255, while every int32 fits an int32 field.
        return number >= std::numeric_limits<T>::min() && number <= std::numeric_limits<T>::max();
    }
}

int32_t SaturatingLong(double value) {
    // Values are truncated toward zero, so -2.7 gives -2, and anything at or beyond the limits
    // saturates: 3e9 gives INT32_MAX.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

}  // namespace

// ---------------------------------------------------------------- BASE_NUMERIC_SCHEMA_FIELD

template <typename T, typename INFO>
int16_t BASE_NUMERIC_SCHEMA_FIELD<T, INFO>::InRange(T candidate) const {
    // A bound applies only when the descriptor has one, and a value equal to a bound is kept.
    if (info->HasMinimum() && candidate < info->minimum) return 0;
    if (info->HasMaximum() && candidate > info->maximum) return 0;
    return 1;
}

template <typename T, typename INFO>
int16_t BASE_NUMERIC_SCHEMA_FIELD<T, INFO>::Store(T candidate) {
    // A refused value leaves the stored value unchanged; otherwise ValueStored's answer is the
    // status.
    if (InRange(candidate) == 0) return -1;
    value = candidate;
    return ValueStored();
}

template <typename T, typename INFO>
int32_t BASE_NUMERIC_SCHEMA_FIELD<T, INFO>::GetLong() const {
    if constexpr (std::is_floating_point_v<T>) {
        return SaturatingLong(value);
    } else {
        // Every integer width here fits 32 bits, so the cast is exact.
        return static_cast<int32_t>(value);
    }
}

template <typename T, typename INFO>
int16_t BASE_NUMERIC_SCHEMA_FIELD<T, INFO>::SetLong(int32_t number) {
    // A width failure is refused before the bounds are tested: SetLong(300) on a byte field gives
    // -1. SetBool also passes through here.
    if (!FitsWidth<T>(number)) return -1;
    return Store(static_cast<T>(number));
}

template <typename T, typename INFO>
int16_t BASE_NUMERIC_SCHEMA_FIELD<T, INFO>::SetDouble(double number) {
    if (!std::isfinite(number)) return -1;
    if constexpr (std::is_floating_point_v<T>) {
        return Store(number);
    } else {
        // The limits of the three integer widths are exact in a double: 255.9 stores 255 on a byte
        // field, while 256.2 is refused.
        const double whole = std::trunc(number);
        if (whole < static_cast<double>(std::numeric_limits<T>::min()) ||
            whole > static_cast<double>(std::numeric_limits<T>::max()))
            return -1;
        return Store(static_cast<T>(whole));
    }
}

// ---------------------------------------------------------------- INTEGER_TYPE_SCHEMA_FIELD

template <typename T, typename INFO>
BASE_BUFFER& INTEGER_TYPE_SCHEMA_FIELD<T, INFO>::GetText(BASE_BUFFER& buffer) const {
    // An unvalued field yields the empty text, because the array starts empty and is only filled
    // when valued.
    char text[INTEGER_TEXT_SIZE] = "";
    if (this->IsValued() != 0) FormatLong(text, sizeof text, this->value);
    buffer.SetText(text);
    return buffer;
}

template <typename T, typename INFO>
STANDARD_READ_BUFFER INTEGER_TYPE_SCHEMA_FIELD<T, INFO>::GetTextBuffer() const {
    char text[INTEGER_TEXT_SIZE] = "";
    if (this->IsValued() != 0) FormatLong(text, sizeof text, this->value);
    return STANDARD_READ_BUFFER(text, 1);
}

template <typename T, typename INFO>
int16_t INTEGER_TYPE_SCHEMA_FIELD<T, INFO>::SetText(const char* text) {
    int32_t number;
    // The text passes three stages: syntax, 32-bit parsing, then SetLong's width and bound tests.
    // "70000" on a short field parses but fails the width test.
    if (text == nullptr || IsInteger(text, 1) == 0 || !ParseInteger32(text, &number)) return -1;
    return this->SetLong(number);
}

// ---------------------------------------------------------------- FLOAT_TYPE_SCHEMA_FIELD

template <typename T, typename INFO>
BASE_BUFFER& FLOAT_TYPE_SCHEMA_FIELD<T, INFO>::GetText(BASE_BUFFER& buffer) const {
    // An unvalued field answers the empty text without building a decimal text.
    if (this->IsValued() == 0) {
        buffer.SetText("");
        return buffer;
    }
    // The value is rounded to the descriptor's precision: 3.14159 at precision 2 gives "3.14".
    const DECIMAL_TEXT text(this->value, this->info->precision);
    buffer.SetText(text.Text());
    return buffer;
}

template <typename T, typename INFO>
STANDARD_READ_BUFFER FLOAT_TYPE_SCHEMA_FIELD<T, INFO>::GetTextBuffer() const {
    if (this->IsValued() == 0) return STANDARD_READ_BUFFER("", 1);
    const DECIMAL_TEXT text(this->value, this->info->precision);
    return STANDARD_READ_BUFFER(text.Text(), 1);
}

template <typename T, typename INFO>
int16_t FLOAT_TYPE_SCHEMA_FIELD<T, INFO>::SetText(const char* text) {
    if (text == nullptr || IsDecimal(text, 1) == 0) return -1;
    // A text of digits and one point always reads as a number; only its size can make it unusable.
    return this->SetDouble(ParseDoubleC(text, nullptr));
}

// ---------------------------------------------------------------- FIXED_TYPE_SCHEMA_FIELD

template <typename T, typename INFO>
int16_t FIXED_TYPE_SCHEMA_FIELD<T, INFO>::SetText(const char* text) {
    if (text == nullptr || IsDecimal(text, 1) == 0) return -1;
    const char* point = strchr(text, '.');
    // Every character after the point counts, trailing zeros included: at precision 1, "1.50" is
    // refused and "12" counts 0 decimals.
    const size_t decimals = point != nullptr ? strlen(point + 1) : 0;
    if (decimals > this->info->precision) return -1;
    return this->SetDouble(ParseDoubleC(text, nullptr));
}

// These explicit instantiations back the extern declarations in the header. Removing one leaves
// its members undefined for every other unit that uses it.
template class BASE_NUMERIC_SCHEMA_FIELD<uint8_t, SCHEMA_BYTE_FIELD_INFO>;
template class BASE_NUMERIC_SCHEMA_FIELD<int16_t, SCHEMA_SHORT_FIELD_INFO>;
template class BASE_NUMERIC_SCHEMA_FIELD<int32_t, SCHEMA_LONG_FIELD_INFO>;
template class BASE_NUMERIC_SCHEMA_FIELD<double, SCHEMA_FLOAT_FIELD_INFO>;
template class BASE_NUMERIC_SCHEMA_FIELD<double, SCHEMA_FIXED_FIELD_INFO>;
template class INTEGER_TYPE_SCHEMA_FIELD<uint8_t, SCHEMA_BYTE_FIELD_INFO>;
template class INTEGER_TYPE_SCHEMA_FIELD<int16_t, SCHEMA_SHORT_FIELD_INFO>;
template class INTEGER_TYPE_SCHEMA_FIELD<int32_t, SCHEMA_LONG_FIELD_INFO>;
template class FLOAT_TYPE_SCHEMA_FIELD<double, SCHEMA_FLOAT_FIELD_INFO>;
template class FLOAT_TYPE_SCHEMA_FIELD<double, SCHEMA_FIXED_FIELD_INFO>;
template class FIXED_TYPE_SCHEMA_FIELD<double, SCHEMA_FIXED_FIELD_INFO>;
