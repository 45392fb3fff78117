// Numeric text in the C locale whatever the host has set, and bounded formatting.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include <locale.h>

// Switches this thread to the C locale for the life of the object, so that conversions and pattern
// matching behave the same whatever locale the host has set.
class C_LOCALE_SCOPE {
public:
    C_LOCALE_SCOPE();
    ~C_LOCALE_SCOPE();
    C_LOCALE_SCOPE(const C_LOCALE_SCOPE&) = delete;
    C_LOCALE_SCOPE& operator=(const C_LOCALE_SCOPE&) = delete;

private:
    locale_t previous;
};

// Formats into buf, never past size - 1 characters, always NUL-terminated (when size > 0), in the
// C locale. Returns the length of the text written.
int32_t FormatBounded(char* buf, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int32_t FormatBoundedV(char* buf, size_t size, const char* format, va_list args);

// strtod in the C locale.
double ParseDoubleC(const char* text, char** end);

// atol in the C locale, saturating at the 32-bit limits instead of overflowing: leading white space,
// an optional sign, then digits up to the first other character; no digits give 0.
int32_t ParseLong32(const char* text);
