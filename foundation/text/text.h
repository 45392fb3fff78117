// Text helpers: trimming, bounded copies, word lists, in-place replacement, character classes,
// booleans and path separators. Stateless; every function works on the caller's buffers and never allocates.
#pragma once

#include <cstddef>
#include <cstdint>

// What TrimLine removes. Any value outside 0-3 acts as TRIM_LF. A blank is the space character only.
enum TRIM_MODE : int16_t {
    TRIM_NONE = 0,
    TRIM_LF = 1,                 // one trailing LF
    TRIM_LF_TRAILING = 2,        // one trailing LF, then trailing blanks
    TRIM_LF_BOTH = 3,            // leading blanks, one trailing LF, then trailing blanks
};

char* TrimLine(char* buffer, int16_t mode);

// dest holds at most n characters and always a NUL at dest[n]; dest must have n + 1 bytes.
void CopyBounded(char* dest, const char* src, uint16_t n);

// Decimal numbers without printf, for the texts made once per value of every record. The pieces (each an
// unsigned value with at least width digits, zeros in front, as "%0*u" writes it) are written one after the
// other into out, at most size - 1 characters and a NUL, as a bounded printf would cut them.
void FormatDigits(char* out, size_t size, const uint32_t* values, const int* widths, int count);
// value as "%ld" writes it, bounded the same way.
void FormatLong(char* out, size_t size, int64_t value);

// 0-based index of the first entry of the null-terminated list equal to word ignoring (ASCII) case; -1 if none.
int16_t FindName(const char* word, const char* const* list);

// Replaces occurrences of find by replacement in buffer (of size bytes), all of them or only the first.
// Stops silently at the first occurrence whose replacement would make the text reach size characters.
// Returns the number of replacements made. An empty find text replaces nothing.
int16_t ReplaceText(char* buffer, const char* find, const char* replacement, uint16_t size, int16_t firstOnly);

// Character classes, ASCII only (bytes 128 and above are never letters or printable). Flags are 1/0.
int16_t IsInteger(const char* text, int16_t allowSign);  // digits after one optional sign; "" and "+" fail
int16_t IsDecimal(const char* text, int16_t allowSign);  // digits and at most one "." anywhere
int16_t IsSign(char ch);                                 // "+" or "-"
int16_t IsAlpha(const char* text);                       // A-Z a-z; "" fails
int16_t IsAlphaNumeric(const char* text);                // A-Z a-z 0-9; "" fails
int16_t IsAlphaDash(const char* text);                   // A-Z a-z 0-9 "-"; "" fails
int16_t IsPrintable(const char* text);                   // bytes 32-126 and TAB; "" passes
int16_t IsIdentifier(const char* text);                  // A-Z a-z 0-9 "_", not starting with a digit; "" fails

// 1 when text is one of T True Y Yes 1 (value 1) or F False N No 0 (value 0), ignoring case; value is
// written only then, and only when not null. Otherwise 0.
int16_t ParseBoolean(const char* text, int16_t* value);

// "\" and "/" always separate; ":" only when colonCounts is set.
int16_t IsPathSeparator(char ch, int16_t colonCounts);
int16_t EndsWithPathSeparator(const char* path, int16_t colonCounts);
// Appends the separator "/" to a non-empty path that lacks one; path needs one byte of room beyond its text.
char* AppendPathSeparator(char* path, int16_t colonCounts);
