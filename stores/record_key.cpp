// The forms of the record-identity keys: one prefix per space, fixed-width numbers where the order of the
// index needs them, and a parse that accepts exactly what the format writes.
#include "stores/record_key.h"

#include <cstring>

#include "foundation/port/c_locale.h"

namespace {

struct SPACE_FORM {
    RECORD_KEY_SPACE space;
    const char* prefix;
};

// No prefix begins another: all are alike up to "RECORD_ID_" and part at the character after it.
constexpr SPACE_FORM SPACE_FORMS[] = {
    {RecordKeyPlain, "RECORD_ID_CHECK."},
    {RecordKeyBatch, "RECORD_ID_BATCH."},
    {RecordKeyLong, "RECORD_ID_LONG."},
};

// The batch number in fixed width, so that the keys of later batches sort after those of earlier ones.
constexpr size_t BATCH_DIGITS = 8;
constexpr size_t DIGEST_DIGITS = 32;
constexpr char KEY_ESCAPE = '\\';
constexpr char KEY_SEPARATOR = ':';

const char* PrefixOf(RECORD_KEY_SPACE space) {
    for (const SPACE_FORM& form : SPACE_FORMS)
        if (form.space == space) return form.prefix;
    return nullptr;
}

bool IsLowerHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// count lower-case hex digits at text; their value in *value (only the low 32 bits are kept).
bool ReadHex(const char* text, size_t count, uint32_t* value) {
    uint32_t result = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!IsLowerHex(text[i])) return false;
        result = result * 16 + static_cast<uint32_t>(text[i] <= '9' ? text[i] - '0' : text[i] - 'a' + 10);
    }
    *value = result;
    return true;
}

// A chain number as "%lu" writes it: digits, no sign, no leading zero, at most UINT32_MAX.
bool ReadChain(const char* text, uint32_t* value) {
    if (text[0] < '0' || text[0] > '9' || (text[0] == '0' && text[1] != '\0')) return false;
    uint64_t result = 0;
    for (const char* at = text; *at != '\0'; ++at) {
        if (*at < '0' || *at > '9') return false;
        result = result * 10 + static_cast<uint64_t>(*at - '0');
        if (result > UINT32_MAX) return false;
    }
    *value = static_cast<uint32_t>(result);
    return true;
}

// 32 hex digits; only they count of the body (a parsed long key's body goes on with its chain).
bool IsDigest(const char* body) {
    for (size_t i = 0; i < DIGEST_DIGITS; ++i)
        if (!IsLowerHex(body[i])) return false;
    return body[DIGEST_DIGITS] == '\0' || body[DIGEST_DIGITS] == '.';
}

// Appends text at *length, escaping the escape and the separator; false when out would overflow.
bool AppendEscaped(char* out, size_t size, size_t* length, const char* text) {
    for (const char* in = text; *in != '\0'; ++in) {
        const bool escaped = *in == KEY_ESCAPE || *in == KEY_SEPARATOR;
        if (*length + (escaped ? 2 : 1) >= size) return false;
        if (escaped) out[(*length)++] = KEY_ESCAPE;
        out[(*length)++] = *in;
    }
    out[*length] = '\0';
    return true;
}

bool AppendPlain(char* out, size_t size, size_t* length, const char* text) {
    const size_t n = strlen(text);
    if (*length + n >= size) return false;
    memcpy(out + *length, text, n + 1);
    *length += n;
    return true;
}

// Appends number in exactly digits lower-case hex digits.
bool AppendHex(char* out, size_t size, size_t* length, uint32_t number, size_t digits) {
    if (*length + digits >= size) return false;
    for (size_t i = 0; i < digits; ++i) out[*length + i] = "0123456789abcdef"[(number >> (4 * (digits - 1 - i))) & 15U];
    *length += digits;
    out[*length] = '\0';
    return true;
}

// Appends number in decimal, as "%lu" writes it.
bool AppendDecimal(char* out, size_t size, size_t* length, uint32_t number) {
    char digits[10];
    size_t count = 0;
    do {
        digits[count++] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0);
    if (*length + count >= size) return false;
    for (size_t i = 0; i < count; ++i) out[*length + i] = digits[count - 1 - i];
    *length += count;
    out[*length] = '\0';
    return true;
}

}  // namespace

// Written piece by piece rather than through a format, as it runs for every key a batch writes.
bool FormatRecordKey(char* out, size_t size, const RECORD_KEY& key) {
    const char* prefix = PrefixOf(key.space);
    if (size == 0) return false;
    out[0] = '\0';
    if (prefix == nullptr || key.body == nullptr) return false;
    size_t length = 0;
    bool fits = AppendPlain(out, size, &length, prefix);
    switch (key.space) {
        case RecordKeyPlain: fits = fits && AppendPlain(out, size, &length, key.body); break;
        case RecordKeyBatch:
            fits = fits && AppendHex(out, size, &length, key.number, BATCH_DIGITS) &&
                   AppendPlain(out, size, &length, ".") && AppendPlain(out, size, &length, key.body);
            break;
        case RecordKeyLong:
            fits = fits && IsDigest(key.body) && length + DIGEST_DIGITS < size;
            if (fits) {
                memcpy(out + length, key.body, DIGEST_DIGITS);
                length += DIGEST_DIGITS;
                out[length] = '\0';
                fits = AppendPlain(out, size, &length, ".") && AppendDecimal(out, size, &length, key.number);
            }
            break;
    }
    if (!fits) out[0] = '\0';
    return fits;
}

bool ParseRecordKey(const char* text, RECORD_KEY* key) {
    for (const SPACE_FORM& form : SPACE_FORMS) {
        const size_t prefixLength = strlen(form.prefix);
        if (strncmp(text, form.prefix, prefixLength) != 0) continue;
        const char* rest = text + prefixLength;
        RECORD_KEY parsed{form.space, 0, rest};
        switch (form.space) {
            case RecordKeyPlain: break;
            case RecordKeyBatch:
                if (strlen(rest) < BATCH_DIGITS + 1 || !ReadHex(rest, BATCH_DIGITS, &parsed.number) ||
                    rest[BATCH_DIGITS] != '.')
                    return false;
                parsed.body = rest + BATCH_DIGITS + 1;
                break;
            case RecordKeyLong:
                if (!IsDigest(rest) || rest[DIGEST_DIGITS] != '.' ||
                    !ReadChain(rest + DIGEST_DIGITS + 1, &parsed.number))
                    return false;
                break;
        }
        *key = parsed;
        return true;
    }
    return false;
}

bool FormatIdentityBody(char* out, size_t size, const char* facility, const char* patient, const char* day) {
    if (size == 0) return false;
    size_t length = 0;
    out[0] = '\0';
    const char separator[] = {KEY_SEPARATOR, '\0'};
    const bool fits = AppendEscaped(out, size, &length, facility) && AppendPlain(out, size, &length, separator) &&
                      AppendEscaped(out, size, &length, patient) && AppendPlain(out, size, &length, separator) &&
                      AppendPlain(out, size, &length, day);
    if (!fits) out[0] = '\0';
    return fits;
}

void FormatDigestBody(char* out, const uint64_t digest[2]) {
    FormatBounded(out, RECORD_DIGEST_TEXT_SIZE, "%016llx%016llx", static_cast<unsigned long long>(digest[0]),
                  static_cast<unsigned long long>(digest[1]));
}

bool IdentityFitsEntry(const char* body, size_t maxEntry) {
    // Key, NUL, the empty value, NUL.
    return strlen(PrefixOf(RecordKeyBatch)) + BATCH_DIGITS + 1 + strlen(body) + 2 <= maxEntry;
}
