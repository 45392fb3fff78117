// C-locale numeric conversions: the host may have set any locale for its own use.
#include "foundation/port/c_locale.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {

// Built on the first call and kept for the life of the process; each C_LOCALE_SCOPE and
// ParseDoubleC share this one locale object.
locale_t CLocale() {
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

// uselocale returns the thread's locale from before the switch, which the destructor puts back.
C_LOCALE_SCOPE::C_LOCALE_SCOPE() : previous(uselocale(CLocale())) {}

C_LOCALE_SCOPE::~C_LOCALE_SCOPE() {
    uselocale(previous);
}

int32_t FormatBoundedV(char* buf, size_t size, const char* format, va_list args) {
    if (buf == nullptr || size == 0) return 0;
    C_LOCALE_SCOPE scope;
    int needed = vsnprintf(buf, size, format, args);
    if (needed < 0) {
        buf[0] = '\0';
        return 0;
    }
    // vsnprintf returns the length the whole text would need, so a cut text reports what fits:
    // size 8 and a 10-character text give needed 10, and 7 is returned.
    return static_cast<size_t>(needed) >= size ? static_cast<int32_t>(size - 1) : needed;
}

int32_t FormatBounded(char* buf, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t length = FormatBoundedV(buf, size, format, args);
    va_end(args);
    return length;
}

double ParseDoubleC(const char* text, char** end) {
    return strtod_l(text, end, CLocale());
}

int32_t ParseLong32(const char* text) {
    if (text == nullptr) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Capping at INT32_MAX + 1 keeps a long digit run from overflowing the 64-bit sum and lets
        // "-2147483648" end at INT32_MIN exactly, while "2147483648" saturates to INT32_MAX.
        if (value > static_cast<int64_t>(INT32_MAX) + 1) value = static_cast<int64_t>(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}
