// Text helpers. ASCII only and locale-free: the character tests never call <cctype>, whose
// answers would follow whatever locale the host has set.
#include "foundation/text/text.h"

#include <cstring>

namespace {

bool IsDigitChar(unsigned char ch) {
    return ch >= '0' && ch <= '9';
}

bool IsLetterChar(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

unsigned char LowerAscii(unsigned char ch) {
    return (ch >= 'A' && ch <= 'Z') ? static_cast<unsigned char>(ch - 'A' + 'a') : ch;
}

// Walks both texts together, lowering only A-Z, and stops when either reaches its NUL. The final
// test *p == *q then needs both to end at once, so a word equal to a prefix of the other ("Ye"
// against "Yes") fails.
bool EqualIgnoringCase(const char* a, const char* b) {
    const auto* p = reinterpret_cast<const unsigned char*>(a);
    const auto* q = reinterpret_cast<const unsigned char*>(b);
    for (; *p != '\0' && *q != '\0'; ++p, ++q)
        if (LowerAscii(*p) != LowerAscii(*q)) return false;
    return *p == *q;
}

// 1 when text is non-empty and every character passes the test.
template <typename TEST>
int16_t EveryCharacter(const char* text, TEST test) {
    // Null and empty both give 0, so each class built on this fails "" unless it answers that case
    // first, as IsPrintable does.
    if (text == nullptr || text[0] == '\0') return 0;
    // Bytes are read as unsigned char, so those above 127 reach the test as 128-255, where every
    // test here fails them.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p)
        if (!test(*p)) return 0;
    return 1;
}

}  // namespace

char* TrimLine(char* buffer, int16_t mode) {
    if (mode == TRIM_NONE) return buffer;
    // Negative modes and modes above 3 fall back to removing one trailing LF.
    if (mode < TRIM_NONE || mode > TRIM_LF_BOTH) mode = TRIM_LF;
    if (mode == TRIM_LF_BOTH) {
        size_t skip = 0;
        while (buffer[skip] == ' ') ++skip;
        // The kept text moves to the front with its NUL (the + 1), so the caller's pointer stays
        // valid. Example: mode 3 on "  ab \n" skips 2, giving "ab \n"; the steps below then drop
        // the LF and the blank, leaving "ab".
        if (skip > 0) memmove(buffer, buffer + skip, strlen(buffer + skip) + 1);
    }
    size_t n = strlen(buffer);
    // Only one LF goes; a CR before it, or a second LF, stays part of the text.
    if (n > 0 && buffer[n - 1] == '\n') --n;
    if (mode == TRIM_LF_TRAILING || mode == TRIM_LF_BOTH)
        while (n > 0 && buffer[n - 1] == ' ') --n;
    buffer[n] = '\0';
    return buffer;
}

void CopyBounded(char* dest, const char* src, uint16_t n) {
    // strncpy pads dest with NULs when src is shorter than n, but writes no NUL when src has n or
    // more characters; the NUL at dest[n] covers that case.
    if (n != 0) strncpy(dest, src, n);
    dest[n] = '\0';
}

namespace {

// The digits of value, at least width of them, ending just before end; the first digit's place.
char* DigitsBefore(char* end, uint64_t value, int width) {
    // The do-while writes at least one digit, so value 0 with width 0 still gives "0". Example:
    // value 42 with width 4 writes 2, 4, 0, 0 backwards, giving "0042".
    char* at = end;
    do {
        *--at = static_cast<char>('0' + value % 10);
        value /= 10;
        --width;
    } while (value != 0 || width > 0);
    return at;
}

void CopyCut(char* out, size_t size, const char* text, size_t length) {
    if (size == 0) return;
    // At most size - 1 characters are copied, so out always ends in a NUL; size 0 writes nothing
    // at all.
    const size_t n = length < size - 1 ? length : size - 1;
    memcpy(out, text, n);
    out[n] = '\0';
}

// Room for the digits of a 64-bit number and a sign.
constexpr size_t NUMBER_ROOM = 24;

}  // namespace

void FormatDigits(char* out, size_t size, const uint32_t* values, const int* widths, int count) {
    char text[8 * NUMBER_ROOM];
    size_t length = 0;
    // The loop stops before a piece could overrun text, so at most 8 pieces are joined and any
    // beyond that are dropped before CopyCut cuts to size.
    for (int i = 0; i < count && length + NUMBER_ROOM <= sizeof text; ++i) {
        char piece[NUMBER_ROOM];
        char* end = piece + sizeof piece;
        // A width beyond the room is not asked for by any caller; it is held to the room.
        const int width = widths[i] < static_cast<int>(NUMBER_ROOM) - 1 ? widths[i] : static_cast<int>(NUMBER_ROOM) - 1;
        const char* first = DigitsBefore(end, values[i], width);
        memcpy(text + length, first, static_cast<size_t>(end - first));
        length += static_cast<size_t>(end - first);
    }
    CopyCut(out, size, text, length);
}

void FormatLong(char* out, size_t size, int64_t value) {
    char text[NUMBER_ROOM];
    char* end = text + sizeof text;
    // The negation is done in unsigned arithmetic, which also holds for INT64_MIN, whose magnitude
    // 2^63 fits a uint64_t but not an int64_t.
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    char* first = DigitsBefore(end, magnitude, 1);
    if (value < 0) *--first = '-';
    CopyCut(out, size, first, static_cast<size_t>(end - first));
}

int16_t FindName(const char* word, const char* const* list) {
    if (word == nullptr || list == nullptr) return -1;
    for (int16_t i = 0; list[i] != nullptr; ++i)
        if (EqualIgnoringCase(word, list[i])) return i;
    return -1;
}

int16_t ReplaceText(char* buffer, const char* find, const char* replacement, uint16_t size, int16_t firstOnly) {
    // An empty find would match at every position, so it is refused here.
    if (buffer == nullptr || find == nullptr || find[0] == '\0') return 0;
    if (replacement == nullptr) replacement = "";
    char* at = strstr(buffer, find);
    if (at == nullptr) return 0;
    const int64_t f = static_cast<int64_t>(strlen(find));
    const int64_t r = static_cast<int64_t>(strlen(replacement));
    int64_t length = static_cast<int64_t>(strlen(buffer));
    int16_t count = 0;
    // Goes on only while the new length, length + r - f, stays below size, leaving room for the
    // NUL. Example: "a-b-c" (length 5) in size 8, find "-", replacement "--": 6 < 8 gives
    // "a--b-c", then 7 < 8 gives "a--b--c".
    while (length + (r - f) < size) {
        // The tail (with its NUL) moves so that it starts r characters after the occurrence.
        memmove(at + r, at + f, static_cast<size_t>(length - (at - buffer) - f + 1));
        memcpy(at, replacement, static_cast<size_t>(r));
        length += r - f;
        ++count;
        if (firstOnly) break;
        // The search resumes after the inserted replacement, so a replacement that contains find
        // is not replaced again.
        at = strstr(at + r, find);
        if (at == nullptr) break;
    }
    return count;
}

int16_t IsInteger(const char* text, int16_t allowSign) {
    if (text == nullptr) return 0;
    // Only one sign is skipped, so "+-1" fails; a lone sign leaves "", which EveryCharacter fails.
    if (allowSign && IsSign(text[0])) ++text;
    return EveryCharacter(text, IsDigitChar);
}

int16_t IsDecimal(const char* text, int16_t allowSign) {
    if (text == nullptr) return 0;
    if (allowSign && IsSign(text[0])) ++text;
    bool pointSeen = false;
    // The lambda holds pointSeen by reference: the first "." is accepted and sets it, and a second
    // one falls through to the digit test and fails.
    return EveryCharacter(text, [&pointSeen](unsigned char ch) {
        if (ch == '.' && !pointSeen) return pointSeen = true;
        return IsDigitChar(ch);
    });
}

int16_t IsSign(char ch) {
    return ch == '+' || ch == '-';
}

int16_t IsAlpha(const char* text) {
    return EveryCharacter(text, IsLetterChar);
}

int16_t IsAlphaNumeric(const char* text) {
    return EveryCharacter(text, [](unsigned char ch) { return IsLetterChar(ch) || IsDigitChar(ch); });
}

int16_t IsAlphaDash(const char* text) {
    return EveryCharacter(text, [](unsigned char ch) { return IsLetterChar(ch) || IsDigitChar(ch) || ch == '-'; });
}

int16_t IsPrintable(const char* text) {
    // Answered here because EveryCharacter would give 0 for an empty text.
    if (text == nullptr || text[0] == '\0') return 1;
    return EveryCharacter(text, [](unsigned char ch) { return (ch >= 32 && ch <= 126) || ch == '\t'; });
}

int16_t IsIdentifier(const char* text) {
    // A null text stops here before text[0] is read; the cast keeps bytes above 127 from turning
    // negative where char is signed.
    if (text == nullptr || IsDigitChar(static_cast<unsigned char>(text[0]))) return 0;
    return EveryCharacter(text, [](unsigned char ch) { return IsLetterChar(ch) || IsDigitChar(ch) || ch == '_'; });
}

int16_t ParseBoolean(const char* text, int16_t* value) {
    static const char* const trueWords[] = {"T", "True", "Y", "Yes", "1", nullptr};
    static const char* const falseWords[] = {"F", "False", "N", "No", "0", nullptr};
    // FindName ignores case, so "yes" and "TRUE" are accepted, while a longer text such as "Yess"
    // is not.
    if (FindName(text, trueWords) >= 0) {
        if (value != nullptr) *value = 1;
        return 1;
    }
    if (FindName(text, falseWords) >= 0) {
        if (value != nullptr) *value = 0;
        return 1;
    }
    return 0;
}

int16_t IsPathSeparator(char ch, int16_t colonCounts) {
    return ch == '\\' || ch == '/' || (colonCounts && ch == ':');
}

int16_t EndsWithPathSeparator(const char* path, int16_t colonCounts) {
    // path must not be null, since strlen reads it directly.
    size_t length = strlen(path);
    return length > 0 && IsPathSeparator(path[length - 1], colonCounts);
}

// Our porting rule: the separator written is "/" where the original wrote "\".
char* AppendPathSeparator(char* path, int16_t colonCounts) {
    // When colonCounts is set, a path ending in ":" such as "C:" already counts as ending with a
    // separator and gets nothing appended.
    if (path[0] != '\0' && !EndsWithPathSeparator(path, colonCounts)) strcat(path, "/");
    return path;
}
