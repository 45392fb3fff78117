// The text form of schema files: one table of record layouts drives the compiler, the dumper and the text
// writer alike, so the three cannot disagree about the order or width of a record's fields.
#include "tools/schema_text/schema_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/port/c_locale.h"

namespace {

// Four magic bytes, a 4-byte table count and the 4-byte offset of the directory, as LayOut writes
// them and DumpPaxFile checks them.
constexpr size_t HEADER_SIZE = 12;
constexpr uint32_t MAX_TABLE_COUNT = 1u << 20;  // the loader addresses tables by 16 bits; room to spare
constexpr int MAX_DEPTH = 1000;                  // records nested deeper than this are refused / kept raw
// WriteData breaks raw bytes into "data" lines of at most this many bytes, that is 64 hex digits
// per line.
constexpr size_t DATA_BYTES_PER_LINE = 32;
constexpr int INDENT_STEP = 4;
// Used when the text has no magic line; DumpPaxFile writes a magic line only when a file's first
// four bytes differ from it.
const char DEFAULT_MAGIC[] = "PAX2";

// One field of a record's payload, in file order.
enum FIELD_OP : uint8_t {
    OP_NAME,         // str
    OP_MASK,         // str
    OP_NUMBER16,     // u16: length, dimension, list maximum or member table
    OP_NUMBER8,      // u8: decimals
    OP_FLAGS,        // u8
    // The widths and ranges of the bound ops come from IntegerForm; the real bounds are stored as
    // 8 raw bytes instead.
    OP_MIN_U8,
    OP_MAX_U8,
    OP_MIN_I16,
    OP_MAX_I16,
    OP_MIN_I32,
    OP_MAX_I32,
    OP_MIN_F64,
    OP_MAX_F64,
    OP_SIZE,         // i32
    OP_LINE_LENGTH,  // u16
    OP_LINES,        // u16
    OP_END,          // u16 end word
    // Serialize and ParseRecord return right after the children, so OP_COUNT must be the last
    // field before OP_STOP in any kind.
    OP_COUNT,        // u16 child count, then the children
    // Ends a kind's field list; every loop over `fields` stops here before reaching unused slots.
    OP_STOP,
};

// One payload field of a record kind. A null attribute takes the next free bare word of the line;
// `required` makes ReadField fail when the attribute is absent.
struct FIELD {
    FIELD_OP op;
    const char* attribute;  // null: positional (name, member table)
    bool required;
};

// A bare word in the text that stands for one bit of the flag byte.
struct FLAG_WORD {
    const char* word;
    uint8_t bit;
};

// `code` is the 2-byte value stored in the file and `keyword` the first word of a text line;
// `fields` lists the payload in file order and ends with OP_STOP.
struct RECORD_KIND {
    uint16_t code;
    const char* keyword;
    FIELD fields[8];
    FLAG_WORD words[3];  // named flag bits; unused entries have a null word
};

// The 0x80 bit, spelled "biu", which most value kinds share.
const FLAG_WORD BIU = {"biu", 0x80};

// The name is positional and required, so every kind that has it needs a bare word for it.
#define NAME {OP_NAME, nullptr, true}
// Optional. ReadField skips it, and ReadFlags builds the byte from the words, min= and max= unless
// flags= is given.
#define FLAGS {OP_FLAGS, "flags", false}
#define END {OP_END, "end", false}
#define STOP {OP_STOP, nullptr, false}
// count= is needed in the text only when it differs from the number of child lines.
#define CHILDREN {OP_COUNT, "count", false}
#define REAL_BOUNDS {OP_MIN_F64, "min", false}, {OP_MAX_F64, "max", false}
// The seven string kinds differ only in their code; ChooseKind maps kind= to the code, and
// Attributes writes kind= back after length=.
#define STRING_KIND(code) {code, "string", {NAME, {OP_NUMBER16, "length", true}, FLAGS, END, STOP}, {BIU}}
#define PLAIN_KIND(code, word) {code, word, {NAME, FLAGS, END, STOP}, {BIU}}
// Paths name two more flag bits besides biu.
#define PATH_KIND(code, word) \
    {code, word, {NAME, {OP_NUMBER16, "length", true}, FLAGS, END, STOP}, \
     {BIU, {"must-exist", 0x01}, {"overwrite-warning", 0x02}}}
// `low` and `high` are the ops of min= and max=, which fix their width and range through
// IntegerForm.
#define RANGE_KIND(code, word, low, high) \
    {code, word, {NAME, FLAGS, {low, "min", false}, {high, "max", false}, END, STOP}, {BIU}}
// A decimals byte, then both bounds as 8-byte IEEE doubles.
#define DECIMAL_KIND(code, word) \
    {code, word, {NAME, {OP_NUMBER8, "decimals", false}, FLAGS, REAL_BOUNDS, END, STOP}, {BIU}}
// Arrays carry no biu word; only bit 0x01 has a name.
#define ARRAY_KIND(code, word) \
    {code, word, {NAME, {OP_NUMBER16, "dimension", true}, FLAGS, CHILDREN, STOP}, {{"keep-positions", 0x01}}}
// Container kinds have only a name and children, and no flag byte, so ReadFlags and the flag words
// never apply to them.
#define CONTAINER_KIND(code, word) {code, word, {NAME, CHILDREN, STOP}, {}}

// Every record code of the format. Codes 0-6 share the keyword "string" (told apart by kind=), and 51/52
// share "list" (told apart by max=).
const RECORD_KIND KINDS[] = {
    STRING_KIND(0), STRING_KIND(1), STRING_KIND(2), STRING_KIND(3), STRING_KIND(4), STRING_KIND(5), STRING_KIND(6),
    {10, "masked", {NAME, {OP_MASK, "mask", true}, FLAGS, END, STOP}, {BIU, {"option", 0x01}}},
    PATH_KIND(11, "filename"),
    PATH_KIND(12, "dirname"),
    RANGE_KIND(20, "byte", OP_MIN_U8, OP_MAX_U8),
    RANGE_KIND(21, "short", OP_MIN_I16, OP_MAX_I16),
    RANGE_KIND(22, "long", OP_MIN_I32, OP_MAX_I32),
    DECIMAL_KIND(25, "float"),
    DECIMAL_KIND(26, "fixed"),
    PLAIN_KIND(30, "bool"),
    PLAIN_KIND(31, "date"),
    PLAIN_KIND(32, "time"),
    PLAIN_KIND(33, "datetime"),
    {40, "memo",
     {NAME, {OP_SIZE, "size", false}, FLAGS, {OP_LINE_LENGTH, "line-length", false}, {OP_LINES, "lines", false}, END,
      STOP},
     {BIU}},
    {41, "blob", {NAME, {OP_SIZE, "size", false}, FLAGS, END, STOP}, {BIU}},
    ARRAY_KIND(50, "array"),
    {51, "list", {NAME, CHILDREN, STOP}, {}},
    {52, "list", {NAME, {OP_NUMBER16, "max", false}, CHILDREN, STOP}, {}},
    CONTAINER_KIND(53, "link"),
    CONTAINER_KIND(54, "aggregate"),
    CONTAINER_KIND(55, "table"),
    CONTAINER_KIND(56, "union"),
    {57, "member", {{OP_NUMBER16, nullptr, true}, END, STOP}, {}},
    ARRAY_KIND(58, "listarray"),
};

#undef NAME
#undef FLAGS
#undef END
#undef STOP
#undef CHILDREN
#undef STRING_KIND
#undef PLAIN_KIND
#undef PATH_KIND
#undef RANGE_KIND
#undef DECIMAL_KIND
#undef REAL_BOUNDS
#undef ARRAY_KIND
#undef CONTAINER_KIND

// Indexed by record code 0-6. Code 0, "plain", is what ChooseKind picks without kind=, so
// Attributes never writes kind=plain.
const char* const STRING_KINDS[] = {"plain", "text", "alpha", "alphanum", "alphadash", "id", "numeric"};
// The size of STRING_KINDS; ChooseKind also uses it as the "no match" code.
constexpr uint16_t STRING_KIND_COUNT = 7;
// Both list codes are written as "list"; the presence of max= picks code 52.
constexpr uint16_t CODE_LIST = 51;
constexpr uint16_t CODE_LIST_WITH_MAXIMUM = 52;

// Linear search of KINDS. It returns null for codes not in the table, which ParseRecord keeps as
// bare "record N" nodes; Serialize calls it only for nodes that are not bare.
const RECORD_KIND* KindOfCode(uint16_t code) {
    for (const RECORD_KIND& kind : KINDS)
        if (kind.code == code) return &kind;
    return nullptr;
}

// Looks only at the fields before OP_STOP.
bool HasChildren(const RECORD_KIND& kind) {
    for (const FIELD& field : kind.fields) {
        if (field.op == OP_STOP) break;
        if (field.op == OP_COUNT) return true;
    }
    return false;
}

// Width and range of the integer fields.
struct INTEGER_FORM {
    // The width in which the field is written and read, least significant byte first.
    int bytes;
    // `low` and `high` bound the values accepted from the text. When reading a file, a negative
    // `low` also tells Signed to sign-extend.
    int64_t low;
    int64_t high;
};

// The default case covers OP_NUMBER16, OP_LINE_LENGTH, OP_LINES, OP_END and OP_COUNT, which are
// all unsigned 16-bit. The real ops never come here.
INTEGER_FORM IntegerForm(FIELD_OP op) {
    switch (op) {
    case OP_NUMBER8:
    case OP_FLAGS:
    case OP_MIN_U8:
    case OP_MAX_U8:
        return {1, 0, UINT8_MAX};
    case OP_MIN_I16:
    case OP_MAX_I16:
        return {2, INT16_MIN, INT16_MAX};
    case OP_MIN_I32:
    case OP_MAX_I32:
    case OP_SIZE:
        return {4, INT32_MIN, INT32_MAX};
    default:
        return {2, 0, UINT16_MAX};
    }
}

bool IsRealOp(FIELD_OP op) {
    return op == OP_MIN_F64 || op == OP_MAX_F64;
}

// Together with IsMaximumOp, this ties the bound fields to flag bits 0x01 and 0x02 in ReadFlags
// and Attributes.
bool IsMinimumOp(FIELD_OP op) {
    return op == OP_MIN_U8 || op == OP_MIN_I16 || op == OP_MIN_I32 || op == OP_MIN_F64;
}

bool IsMaximumOp(FIELD_OP op) {
    return op == OP_MAX_U8 || op == OP_MAX_I16 || op == OP_MAX_I32 || op == OP_MAX_F64;
}

// One record, one raw record code ("record N") or one run of raw bytes ("data ..."), as read from the text
// or from a file.
struct NODE {
    // The text line, used in Serialize's error messages; nodes read from a file keep 0.
    int line = 0;
    uint16_t code = 0;
    // A bare node is only its 2-byte code, written "record N", with no payload and no children.
    bool bare = false;
    // Data nodes hold raw bytes in `data` that Serialize appends as they are; every other field is
    // ignored for them.
    bool isData = false;
    std::string name;
    std::string mask;
    std::string data;
    // Holds OP_NUMBER16 or OP_NUMBER8; no kind in KINDS has both.
    int64_t number = 0;
    int64_t minimum = 0;
    int64_t maximum = 0;
    uint64_t minimumBits = 0;  // the decimal bounds as their IEEE bits, so every value survives exactly
    uint64_t maximumBits = 0;
    int64_t size = 0;
    int64_t lineLength = 0;
    int64_t lines = 0;
    int64_t end = 0;
    int64_t flags = 0;
    // The child count as stored in the file or given by count=.
    int64_t count = 0;
    // Set by count= or when ParseChildren kept fewer children than the count. Serialize then
    // writes `count` instead of the number of children, so such a file compiles back to the same
    // count word.
    bool countGiven = false;
    int childIndent = -1;  // text only: the indentation of the children
    std::vector<NODE> children;
};

// Maps an integer op to the NODE member that holds it; OP_COUNT falls to the default. The real ops
// use RealSlot instead.
int64_t* IntegerSlot(NODE& node, FIELD_OP op) {
    switch (op) {
    case OP_NUMBER16:
    case OP_NUMBER8:
        return &node.number;
    case OP_FLAGS:
        return &node.flags;
    case OP_MIN_U8:
    case OP_MIN_I16:
    case OP_MIN_I32:
        return &node.minimum;
    case OP_MAX_U8:
    case OP_MAX_I16:
    case OP_MAX_I32:
        return &node.maximum;
    case OP_SIZE:
        return &node.size;
    case OP_LINE_LENGTH:
        return &node.lineLength;
    case OP_LINES:
        return &node.lines;
    case OP_END:
        return &node.end;
    default:
        return &node.count;
    }
}

// The const_cast only lets IntegerSlot be reused; nothing is written through it.
int64_t IntegerValue(const NODE& node, FIELD_OP op) {
    return *IntegerSlot(const_cast<NODE&>(node), op);
}

// Any op other than OP_MIN_F64 maps to the maximum.
uint64_t* RealSlot(NODE& node, FIELD_OP op) {
    return op == OP_MIN_F64 ? &node.minimumBits : &node.maximumBits;
}

// memcpy copies the bit pattern, whereas a cast would convert the value.
double BitsToDouble(uint64_t bits) {
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

uint64_t DoubleToBits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// ---------------------------------------------------------------- bytes

void PutInteger(std::string* out, uint64_t value, int bytes) {
    // Least significant byte first, keeping only `bytes` bytes. For example, 0x1234 with two bytes
    // gives 34 12, and -1 with two bytes gives FF FF.
    for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A bounded little-endian reader over a file's bytes.
struct BYTE_READER {
    // A reference: the reader must not outlive the string it reads.
    const std::string& bytes;
    size_t position;
    // An exclusive end that may lie before bytes.size(); DumpTable uses it to stop at the next
    // table's start.
    size_t limit;

    // Compares position with limit first, so the subtraction cannot wrap when position has been
    // set past the limit.
    bool Has(size_t n) const { return position <= limit && limit - position >= n; }

    // Little-endian. On failure neither the position nor *value changes.
    bool Unsigned(int n, uint64_t* value) {
        if (!Has(static_cast<size_t>(n))) return false;
        *value = 0;
        for (int i = 0; i < n; ++i)
            *value |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[position + i])) << (8 * i);
        position += static_cast<size_t>(n);
        return true;
    }

    bool Signed(INTEGER_FORM form, int64_t* value) {
        uint64_t raw;
        if (!Unsigned(form.bytes, &raw)) return false;
        // Sign-extends from the field's top bit when the form allows negatives. For example, the
        // 2-byte bytes FF FE give raw 0xFEFF, whose top bit is set, so the value becomes -257.
        if (form.low < 0 && (raw >> (8 * form.bytes - 1)) != 0) raw |= ~uint64_t{0} << (8 * form.bytes);
        *value = static_cast<int64_t>(raw);
        return true;
    }

    // A 2-byte length, then that many bytes. When the text runs past the limit, the length word
    // has still been consumed; ParseRecord then rewinds to the record's start.
    bool Text(std::string* text) {
        uint64_t length;
        if (!Unsigned(2, &length) || !Has(length)) return false;
        text->assign(bytes, position, length);
        position += length;
        return true;
    }
};

// ---------------------------------------------------------------- compiling a node tree into bytes

bool Fail(std::string* error, int line, const std::string& what) {
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// The 2-byte length prefix caps a text at 65535 bytes.
bool PutText(std::string* out, const std::string& text, int line, std::string* error) {
    if (text.size() > UINT16_MAX) return Fail(error, line, "a text longer than 65535 bytes cannot be written");
    PutInteger(out, text.size(), 2);
    out->append(text);
    return true;
}

// Writes the 2-byte code, then the payload in the order of the kind's fields. Nodes that are not
// bare or data always have a known code here: ChooseKind picked it from KINDS, and a dump keeps
// unknown codes as bare nodes.
bool Serialize(const NODE& node, std::string* out, std::string* error) {
    if (node.isData) {
        out->append(node.data);
        return true;
    }
    PutInteger(out, node.code, 2);
    if (node.bare) return true;
    const RECORD_KIND* kind = KindOfCode(node.code);
    for (const FIELD& field : kind->fields) {
        switch (field.op) {
        case OP_STOP:
            return true;
        case OP_NAME:
            if (!PutText(out, node.name, node.line, error)) return false;
            break;
        case OP_MASK:
            if (!PutText(out, node.mask, node.line, error)) return false;
            break;
        case OP_MIN_F64:
        case OP_MAX_F64:
            // Bounds go out as their stored 8 raw bytes, so the exact value written in the text
            // survives.
            PutInteger(out, *RealSlot(const_cast<NODE&>(node), field.op), 8);
            break;
        case OP_COUNT:
            // With countGiven, the stated count is written even when it differs from the children
            // that follow, so a count cut short by a dump compiles back to the same bytes.
            PutInteger(out, static_cast<uint64_t>(node.countGiven ? node.count : node.children.size()), 2);
            for (const NODE& child : node.children)
                if (!Serialize(child, out, error)) return false;
            // Returns after the children, so any field listed after OP_COUNT would never be
            // written.
            return true;
        default:
            // Truncated to the field's width; values from the text have already been range-checked
            // by IntegerAttribute.
            PutInteger(out, static_cast<uint64_t>(IntegerValue(node, field.op)), IntegerForm(field.op).bytes);
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------- reading the text form

struct TOKEN {
    std::string key;    // the word, or the text of a quoted word
    std::string value;  // after "="
    // True as soon as "=" follows the key, even with an empty value.
    bool hasValue = false;
    bool quoted = false;  // the key itself was quoted
    // Set as attributes and words are consumed; ReadRecordLine rejects any token left unused.
    bool used = false;
};

// Returns -1 for a non-hex character. ParseInteger also reads decimal digits with it, rejecting
// any digit at or above the base.
int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads a quoted text starting at line[at] == '"'; at ends after the closing quote.
bool ReadQuoted(const std::string& line, size_t* at, std::string* out, std::string* what) {
    // Starts after the opening quote.
    size_t i = *at + 1;
    out->clear();
    while (i < line.size() && line[i] != '"') {
        if (line[i] != '\\') {
            out->push_back(line[i++]);
            continue;
        }
        // A backslash as the last character ends the loop and is then reported as unclosed text.
        if (i + 1 >= line.size()) break;
        const char escaped = line[i + 1];
        if (escaped == '\\' || escaped == '"') {
            out->push_back(escaped);
            i += 2;
        } else if (escaped == 'x' && i + 3 < line.size() && HexDigit(line[i + 2]) >= 0 && HexDigit(line[i + 3]) >= 0) {
            out->push_back(static_cast<char>(HexDigit(line[i + 2]) * 16 + HexDigit(line[i + 3])));
            i += 4;
        } else {
            *what = "unknown escape in quoted text (use \\\\, \\\" or \\xHH)";
            return false;
        }
    }
    if (i >= line.size()) {
        *what = "quoted text is not closed";
        return false;
    }
    *at = i + 1;
    return true;
}

// Only space and tab; CompilePaxText has already cut the line ends.
bool IsSpace(char ch) {
    return ch == ' ' || ch == '\t';
}

// Splits a line (without its indentation) into words and key=value attributes; "#" at the start of a word
// begins a comment.
bool Tokenize(const std::string& line, size_t start, std::vector<TOKEN>* tokens, std::string* what) {
    size_t i = start;
    for (;;) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        // '#' starts a comment only at the beginning of a word; inside a word such as a#b it stays
        // part of the word.
        if (i >= line.size() || line[i] == '#') return true;
        TOKEN token;
        if (line[i] == '"') {
            if (!ReadQuoted(line, &i, &token.key, what)) return false;
            token.quoted = true;
        } else {
            // An unquoted key ends at space, '=' or a quote. A quoted key can take no "=value":
            // the '=' then fails the check below.
            while (i < line.size() && !IsSpace(line[i]) && line[i] != '=' && line[i] != '"')
                token.key.push_back(line[i++]);
            if (i < line.size() && line[i] == '=') {
                token.hasValue = true;
                ++i;
                if (i < line.size() && line[i] == '"') {
                    if (!ReadQuoted(line, &i, &token.value, what)) return false;
                } else {
                    while (i < line.size() && !IsSpace(line[i]) && line[i] != '"') token.value.push_back(line[i++]);
                }
            }
        }
        // A token must be followed by a space or the line end; for example, a="b"c fails on 'c'.
        if (i < line.size() && !IsSpace(line[i])) {
            *what = "unexpected '" + std::string(1, line[i]) + "'";
            return false;
        }
        tokens->push_back(token);
    }
}

// An optional sign, then decimal or 0x-prefixed hex; for example, "-0x10" gives -16.
bool ParseInteger(const std::string& text, int64_t* value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // Requires at least one digit after "0x", so "0x" alone is read as decimal and fails on the
    // 'x'.
    if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // An empty text or a lone sign is refused.
    if (i >= text.size()) return false;
    uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0 || digit >= base) return false;
        magnitude = magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        // The cap keeps the magnitude far from overflow and its negation valid; the fields' own
        // ranges are checked by the callers.
        if (magnitude > (uint64_t{1} << 40)) return false;  // far beyond every field's range
    }
    *value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    return true;
}

// "raw:" followed by exactly 16 hex digits gives the bits directly; RealText falls back to this
// form when no decimal text reads back the same.
constexpr char RAW_REAL_PREFIX[] = "raw:";

bool ParseReal(const std::string& text, uint64_t* bits) {
    // compare with a count also works on texts shorter than four characters.
    if (text.compare(0, 4, RAW_REAL_PREFIX) == 0) {
        if (text.size() != 4 + 16) return false;
        uint64_t value = 0;
        for (size_t i = 4; i < text.size(); ++i) {
            const int digit = HexDigit(text[i]);
            if (digit < 0) return false;
            value = value * 16 + static_cast<uint64_t>(digit);
        }
        *bits = value;
        return true;
    }
    // Leading spaces are refused here and trailing characters by the end check below, so the whole
    // text must be the number.
    if (text.empty() || IsSpace(text[0])) return false;
    char* end = nullptr;
    const double value = ParseDoubleC(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return false;
    *bits = DoubleToBits(value);
    return true;
}

// Appends, so the words of one data line join up. For example, "0aff" adds 0x0a then 0xff; an odd
// number of digits fails.
bool ParseHexBytes(const std::string& text, std::string* out) {
    if (text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return false;
        out->push_back(static_cast<char>(high * 16 + low));
    }
    return true;
}

// Starts at 1 to skip the keyword and skips used and quoted tokens, returning the first match. A
// repeated attribute therefore stays unused and is rejected by ReadRecordLine.
TOKEN* FindAttribute(std::vector<TOKEN>& tokens, const char* key) {
    for (size_t i = 1; i < tokens.size(); ++i)
        if (!tokens[i].used && !tokens[i].quoted && tokens[i].key == key) return &tokens[i];
    return nullptr;
}

// The integer of attribute token, checked against its field's range.
bool IntegerAttribute(TOKEN& token, INTEGER_FORM form, int64_t* value, std::string* what) {
    // Marked used even when it fails; the error is returned anyway.
    token.used = true;
    // A bare word such as "length" without "=" has no value and fails here.
    if (!token.hasValue || !ParseInteger(token.value, value) || *value < form.low || *value > form.high) {
        *what = token.key + " needs a whole number from " + std::to_string(form.low) + " to " +
                std::to_string(form.high);
        return false;
    }
    return true;
}

// Chooses the record code of a keyword: the kind of a string, a list with or without a maximum.
bool ChooseKind(std::vector<TOKEN>& tokens, const RECORD_KIND** kind, std::string* what) {
    const std::string& keyword = tokens[0].key;
    if (keyword == "string") {
        uint16_t code = 0;
        if (TOKEN* token = FindAttribute(tokens, "kind")) {
            token->used = true;
            // Starts at the count so that "no kind matched" can be detected after the loop.
            code = STRING_KIND_COUNT;
            for (uint16_t i = 0; i < STRING_KIND_COUNT; ++i)
                if (token->value == STRING_KINDS[i]) code = i;
            if (code == STRING_KIND_COUNT) {
                *what = "unknown string kind '" + token->value +
                        "' (plain, text, alpha, alphanum, alphadash, id or numeric)";
                return false;
            }
        }
        *kind = KindOfCode(code);
        return true;
    }
    // max= is not consumed here; ReadField for code 52's OP_NUMBER16 field takes it.
    if (keyword == "list") {
        *kind = KindOfCode(FindAttribute(tokens, "max") != nullptr ? CODE_LIST_WITH_MAXIMUM : CODE_LIST);
        return true;
    }
    // "string" and "list" were handled above; every other keyword maps to exactly one entry of
    // KINDS.
    for (const RECORD_KIND& candidate : KINDS) {
        if (keyword == candidate.keyword) {
            *kind = &candidate;
            return true;
        }
    }
    *what = "unknown record kind '" + keyword + "'";
    return false;
}

// Fills one field of node from its attribute; absent optional fields stay 0.
bool ReadField(const FIELD& field, std::vector<TOKEN>& tokens, size_t* positional, NODE* node, std::string* what) {
    // The flag byte and count= depend on all of the line's tokens, so ReadRecordLine handles them
    // after every field has been read.
    if (field.op == OP_STOP || field.op == OP_COUNT || field.op == OP_FLAGS) return true;  // handled by the caller
    if (field.attribute == nullptr) {
        while (*positional < tokens.size() && (tokens[*positional].used || tokens[*positional].hasValue)) ++*positional;
        if (*positional >= tokens.size()) {
            *what = std::string("a ") + tokens[0].key + " record needs " +
                    (field.op == OP_NAME ? "a name" : "a number");
            return false;
        }
        TOKEN& token = tokens[(*positional)++];
        token.used = true;
        if (field.op == OP_NAME) {
            node->name = token.key;
            return true;
        }
        // The positional number is dressed as an attribute so that IntegerAttribute's range check
        // applies, failing with "the table number needs a whole number from 0 to 65535".
        token.hasValue = true;
        token.value = token.key;
        token.key = "the table number";
        return IntegerAttribute(token, IntegerForm(field.op), IntegerSlot(*node, field.op), what);
    }
    TOKEN* token = FindAttribute(tokens, field.attribute);
    if (token == nullptr) {
        if (!field.required) return true;
        *what = std::string("a ") + tokens[0].key + " record needs " + field.attribute + "=";
        return false;
    }
    if (field.op == OP_MASK) {
        token->used = true;
        node->mask = token->value;
        return true;
    }
    // Real bounds are stored as bits, either parsed or given as raw: digits.
    if (IsRealOp(field.op)) {
        token->used = true;
        if (!token->hasValue || !ParseReal(token->value, RealSlot(*node, field.op))) {
            *what = std::string(field.attribute) + " needs a number";
            return false;
        }
        return true;
    }
    return IntegerAttribute(*token, IntegerForm(field.op), IntegerSlot(*node, field.op), what);
}

// The flag byte: flags= as given, else the named words and the presence of min= and max=.
bool ReadFlags(const RECORD_KIND& kind, std::vector<TOKEN>& tokens, NODE* node, std::string* what) {
    int64_t flags = 0;
    for (const FLAG_WORD& word : kind.words) {
        if (word.word == nullptr) break;
        for (size_t i = 1; i < tokens.size(); ++i) {
            // Flag words must be bare and unquoted, and every repetition is consumed.
            if (!tokens[i].used && !tokens[i].quoted && !tokens[i].hasValue && tokens[i].key == word.word) {
                tokens[i].used = true;
                flags |= word.bit;
            }
        }
    }
    // Any min= or max= on a kind with that bound sets bit 0x01 or 0x02, even min=0. The tokens
    // were already used by ReadField, so used ones are not skipped here.
    for (const FIELD& field : kind.fields) {
        if (field.op == OP_STOP) break;
        for (size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].quoted || !tokens[i].hasValue) continue;
            if (IsMinimumOp(field.op) && tokens[i].key == "min") flags |= 0x01;
            if (IsMaximumOp(field.op) && tokens[i].key == "max") flags |= 0x02;
        }
    }
    node->flags = flags;
    // An explicit flags= replaces the byte built above. For example, "bool b biu flags=0x00" gives
    // 0.
    if (TOKEN* token = FindAttribute(tokens, "flags"))
        return IntegerAttribute(*token, IntegerForm(OP_FLAGS), &node->flags, what);
    return true;
}

bool ReadRecordLine(std::vector<TOKEN>& tokens, NODE* node, std::string* what) {
    const RECORD_KIND* kind = nullptr;
    if (!ChooseKind(tokens, &kind, what)) return false;
    node->code = kind->code;
    // Positional fields are taken before flag words, so "bool biu" is a record named biu with no
    // flag, while "bool x biu" sets 0x80.
    size_t positional = 1;
    bool hasFlags = false;
    for (const FIELD& field : kind->fields) {
        if (field.op == OP_STOP) break;
        hasFlags |= field.op == OP_FLAGS;
        if (!ReadField(field, tokens, &positional, node, what)) return false;
    }
    // Runs after the fields so that the name has already taken its bare word.
    if (hasFlags && !ReadFlags(*kind, tokens, node, what)) return false;
    if (HasChildren(*kind)) {
        if (TOKEN* token = FindAttribute(tokens, "count")) {
            if (!IntegerAttribute(*token, IntegerForm(OP_COUNT), &node->count, what)) return false;
            node->countGiven = true;
        }
    }
    // Anything not consumed by the fields, flags or count= fails the line.
    for (size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i].used) continue;
        *what = "'" + tokens[i].key + "' is not an attribute of a " + tokens[0].key + " record";
        return false;
    }
    return true;
}

// "record N" and "data HEX..."
bool ReadRawLine(std::vector<TOKEN>& tokens, NODE* node, std::string* what) {
    if (tokens[0].key == "data") {
        node->isData = true;
        // "data" with no words gives an empty data node.
        for (size_t i = 1; i < tokens.size(); ++i) {
            if (tokens[i].quoted || tokens[i].hasValue || !ParseHexBytes(tokens[i].key, &node->data)) {
                *what = "data needs pairs of hexadecimal digits";
                return false;
            }
        }
        return true;
    }
    // "record N" stores only the code; Serialize writes nothing more for it.
    node->bare = true;
    int64_t code = 0;
    if (tokens.size() != 2 || tokens[1].quoted || tokens[1].hasValue || !ParseInteger(tokens[1].key, &code) ||
        code < 0 || code > UINT16_MAX) {
        *what = "record needs one record code from 0 to 65535";
        return false;
    }
    node->code = static_cast<uint16_t>(code);
    return true;
}

struct SECTION {
    int line = 0;
    // CONTENT holds records; RAW_OFFSET writes `value` as the directory entry; LIKE copies another
    // table's entry.
    enum { CONTENT, RAW_OFFSET, LIKE } form = CONTENT;
    int64_t value = 0;  // the raw entry, or the table it is like
    // The indentation of the section's top-level records, fixed by the first of them.
    int itemIndent = -1;
    std::vector<NODE> items;
};

struct TEXT_FILE {
    std::string magic = DEFAULT_MAGIC;
    // Without a tables line, LayOut takes the highest section number plus one.
    bool tablesGiven = false;
    int64_t tables = 0;
    // Ordered by table number, so LayOut places the tables' records in ascending table order.
    std::map<int64_t, SECTION> sections;
};

// One line's place in the tree: the chain of open records with their indentation.
struct OPEN_RECORD {
    int indent;
    // Points into a section's items or a parent's children. Place pops siblings and their
    // descendants before it pushes into a vector, so no entry of `open` points into the vector
    // being grown.
    NODE* node;
};

// Reads the text one line at a time, keeping the current section and the chain of open records as
// state between lines.
class TEXT_READER {
public:
    explicit TEXT_READER(TEXT_FILE* target) : file(target) {}

    bool ReadLine(const std::string& line, int number, std::string* error);

private:
    bool ReadHeaderLine(std::vector<TOKEN>& tokens, std::string* what);
    bool ReadSectionLine(const std::string& line, size_t start, std::string* what);
    bool Place(NODE&& node, int indent, std::string* what);

    TEXT_FILE* file;
    SECTION* section = nullptr;
    std::vector<OPEN_RECORD> open;
    int lineNumber = 0;
};

bool TEXT_READER::ReadLine(const std::string& line, int number, std::string* error) {
    lineNumber = number;
    size_t indent = 0;
    // Indentation is counted in spaces; a tab anywhere in the leading run fails the line.
    while (indent < line.size() && IsSpace(line[indent])) {
        if (line[indent] == '\t') return Fail(error, number, "indent with spaces, not tabs");
        ++indent;
    }
    std::string what;
    if (indent < line.size() && line[indent] == '[') {
        if (!ReadSectionLine(line, indent, &what)) return Fail(error, number, what);
        return true;
    }
    std::vector<TOKEN> tokens;
    if (!Tokenize(line, indent, &tokens, &what)) return Fail(error, number, what);
    // Blank lines and comment lines are skipped.
    if (tokens.empty()) return true;
    if (tokens[0].quoted || tokens[0].hasValue) return Fail(error, number, "a line starts with a record kind");
    // Before the first section only header lines may stand.
    if (section == nullptr) {
        if (!ReadHeaderLine(tokens, &what)) return Fail(error, number, what);
        return true;
    }
    NODE node;
    node.line = number;
    const bool raw = tokens[0].key == "record" || tokens[0].key == "data";
    if (!(raw ? ReadRawLine(tokens, &node, &what) : ReadRecordLine(tokens, &node, &what)))
        return Fail(error, number, what);
    if (!Place(std::move(node), static_cast<int>(indent), &what)) return Fail(error, number, what);
    return true;
}

// Header lines may repeat, and the last one wins. A quoted magic with \x escapes can hold any four
// bytes.
bool TEXT_READER::ReadHeaderLine(std::vector<TOKEN>& tokens, std::string* what) {
    if (tokens[0].key == "magic") {
        if (tokens.size() != 2 || tokens[1].hasValue || tokens[1].key.size() != 4) {
            *what = "magic needs exactly four bytes, e.g. magic \"PAX2\"";
            return false;
        }
        file->magic = tokens[1].key;
        return true;
    }
    if (tokens[0].key == "tables") {
        if (tokens.size() != 2 || tokens[1].quoted || tokens[1].hasValue ||
            !ParseInteger(tokens[1].key, &file->tables) || file->tables < 0 || file->tables > MAX_TABLE_COUNT) {
            *what = "tables needs a count from 0 to " + std::to_string(MAX_TABLE_COUNT);
            return false;
        }
        file->tablesGiven = true;
        return true;
    }
    *what = "records follow a table section such as [0]; before it only magic and tables may stand";
    return false;
}

bool TEXT_READER::ReadSectionLine(const std::string& line, size_t start, std::string* what) {
    // The text between the brackets is parsed as an integer, so "[0x10]" is table 16.
    const size_t close = line.find(']', start);
    int64_t table = 0;
    if (close == std::string::npos || !ParseInteger(line.substr(start + 1, close - start - 1), &table) || table < 0 ||
        table >= MAX_TABLE_COUNT) {
        *what = "a section is written [N] with a table number from 0 to " + std::to_string(MAX_TABLE_COUNT - 1);
        return false;
    }
    if (file->sections.count(table) != 0) {
        *what = "table " + std::to_string(table) + " is given twice";
        return false;
    }
    std::vector<TOKEN> tokens;
    if (!Tokenize(line, close + 1, &tokens, what)) return false;
    SECTION next;
    next.line = lineNumber;
    // At most one token may follow, and it must be offset=V or like=M.
    if (tokens.size() > 1 || (tokens.size() == 1 && (!tokens[0].hasValue || (tokens[0].key != "offset" &&
                                                                              tokens[0].key != "like")))) {
        *what = "after [N] only offset=V or like=M may stand";
        return false;
    }
    if (tokens.size() == 1) {
        next.form = tokens[0].key == "offset" ? SECTION::RAW_OFFSET : SECTION::LIKE;
        // An offset may be any 32-bit value; like= must name a valid table number.
        const INTEGER_FORM form = next.form == SECTION::RAW_OFFSET ? INTEGER_FORM{4, 0, UINT32_MAX}
                                                                   : INTEGER_FORM{4, 0, MAX_TABLE_COUNT - 1};
        if (!IntegerAttribute(tokens[0], form, &next.value, what)) return false;
    }
    // Elements of a std::map stay in place when others are added, so the pointer remains valid.
    // Records never carry over into a new section.
    section = &file->sections.emplace(table, std::move(next)).first->second;
    open.clear();
    return true;
}

bool TEXT_READER::Place(NODE&& node, int indent, std::string* what) {
    if (section->form != SECTION::CONTENT) {
        *what = "a section with offset= or like= holds no records";
        return false;
    }
    while (!open.empty() && open.back().indent >= indent) open.pop_back();
    if (open.empty()) {
        if (section->itemIndent < 0) section->itemIndent = indent;
        if (indent != section->itemIndent) {
            *what = "the indentation matches no open record";
            return false;
        }
        section->items.push_back(std::move(node));
        open.push_back({indent, &section->items.back()});
        return true;
    }
    NODE* parent = open.back().node;
    // Bare and data nodes, and kinds without a count, cannot take children.
    const RECORD_KIND* kind = parent->bare || parent->isData ? nullptr : KindOfCode(parent->code);
    if (kind == nullptr || !HasChildren(*kind)) {
        *what = "a " + std::string(kind != nullptr ? kind->keyword : parent->isData ? "data" : "record") +
                " line has no children";
        return false;
    }
    if (node.isData) {
        *what = "data lines stand at the top of a section, not inside a record";
        return false;
    }
    if (parent->childIndent < 0) parent->childIndent = indent;
    if (indent != parent->childIndent) {
        *what = "the indentation differs from the record's other children";
        return false;
    }
    // `open` is the chain of ancestors, so its size is the depth the child would get.
    if (static_cast<int>(open.size()) >= MAX_DEPTH) {
        *what = "records are nested more than " + std::to_string(MAX_DEPTH) + " deep";
        return false;
    }
    parent->children.push_back(std::move(node));
    open.push_back({indent, &parent->children.back()});
    return true;
}

bool LayOut(const TEXT_FILE& file, std::string* bytes, std::string* error) {
    // For example, sections [0] and [3] with no tables line give 4 entries, and tables 1 and 2 get
    // offset 0.
    int64_t count = file.tablesGiven ? file.tables : 0;
    if (!file.tablesGiven && !file.sections.empty()) count = file.sections.rbegin()->first + 1;
    for (const auto& [table, section] : file.sections) {
        if (table >= count)
            return Fail(error, section.line, "table " + std::to_string(table) + " is beyond the table count");
    }
    std::vector<uint64_t> directory(static_cast<size_t>(count), 0);
    std::string body;
    // The first byte after the directory: 12 + 4 × count, for example 28 for four tables.
    const uint64_t start = HEADER_SIZE + 4 * static_cast<uint64_t>(count);
    for (const auto& [table, section] : file.sections) {
        if (section.form == SECTION::RAW_OFFSET) directory[table] = static_cast<uint64_t>(section.value);
        if (section.form != SECTION::CONTENT) continue;
        // A content section with no records still gets the current end of the body as its offset.
        directory[table] = start + body.size();
        for (const NODE& item : section.items)
            if (!Serialize(item, &body, error)) return false;
    }
    // Offsets are written in 4 bytes, so the body must end below 4 GB.
    if (start + body.size() > UINT32_MAX) return Fail(error, 0, "the schema file would be 4 GB or larger");
    // like= is resolved after all content offsets are known, and only one level deep: a like=
    // pointing at a raw or like section fails.
    for (const auto& [table, section] : file.sections) {
        if (section.form != SECTION::LIKE) continue;
        const auto target = file.sections.find(section.value);
        if (target == file.sections.end() || target->second.form != SECTION::CONTENT)
            return Fail(error, section.line, "like= names a table that has records of its own");
        directory[table] = directory[section.value];
    }
    // The directory always follows the header directly, at HEADER_SIZE.
    bytes->assign(file.magic);
    PutInteger(bytes, static_cast<uint64_t>(count), 4);
    PutInteger(bytes, HEADER_SIZE, 4);
    for (uint64_t offset : directory) PutInteger(bytes, offset, 4);
    bytes->append(body);
    return true;
}

// ---------------------------------------------------------------- reading a file back into nodes

enum PARSE_RESULT { PARSED, PARTIAL, UNREAD };

// PARSED means the record is whole. PARTIAL means part of it was read and *stopAt marks where the
// unreadable rest begins. UNREAD means nothing was consumed.
PARSE_RESULT ParseRecord(BYTE_READER& in, NODE* node, int depth, size_t* stopAt);

PARSE_RESULT ParseChildren(BYTE_READER& in, NODE* node, int depth, size_t* stopAt) {
    for (int64_t i = 0; i < node->count; ++i) {
        NODE child;
        const PARSE_RESULT result = ParseRecord(in, &child, depth + 1, stopAt);
        // A partial child (bare or missing children) is kept; an unread one is not.
        if (result != UNREAD) node->children.push_back(std::move(child));
        if (result != PARSED) {
            // Fewer kept children than the count makes the writer add count=, so compiling gives
            // back the same count word.
            node->countGiven = static_cast<int64_t>(node->children.size()) != node->count;
            return PARTIAL;
        }
    }
    return PARSED;
}

PARSE_RESULT ParseRecord(BYTE_READER& in, NODE* node, int depth, size_t* stopAt) {
    const size_t start = in.position;
    *stopAt = start;
    uint64_t code;
    // Nesting at MAX_DEPTH is not read; the caller keeps the bytes as raw data.
    if (depth >= MAX_DEPTH || !in.Unsigned(2, &code)) return UNREAD;
    node->code = static_cast<uint16_t>(code);
    const RECORD_KIND* kind = KindOfCode(node->code);
    // An unknown code is kept bare and parsing stops right after its two bytes; DumpTable writes
    // the rest as data.
    if (kind == nullptr) {
        node->bare = true;
        *stopAt = in.position;
        return PARTIAL;
    }
    for (const FIELD& field : kind->fields) {
        bool ok = true;
        switch (field.op) {
        case OP_STOP:
            return PARSED;
        case OP_NAME:
            ok = in.Text(&node->name);
            break;
        case OP_MASK:
            ok = in.Text(&node->mask);
            break;
        case OP_MIN_F64:
        case OP_MAX_F64:
            ok = in.Unsigned(8, RealSlot(*node, field.op));
            break;
        case OP_COUNT:
            // The count is a 2-byte unsigned value, since the form's low bound is 0.
            ok = in.Signed(IntegerForm(OP_COUNT), &node->count);
            // The children end the record, as they do in Serialize.
            if (ok) return ParseChildren(in, node, depth, stopAt);
            break;
        default:
            ok = in.Signed(IntegerForm(field.op), IntegerSlot(*node, field.op));
            break;
        }
        // A field that runs past the limit rewinds the whole record, so fields already filled into
        // *node are discarded with it.
        if (!ok) {
            in.position = start;
            *stopAt = start;
            return UNREAD;
        }
    }
    return PARSED;
}

// ---------------------------------------------------------------- writing the text form

bool NeedsQuotes(const std::string& text) {
    // An empty text must be quoted, or it would vanish from the line.
    if (text.empty()) return true;
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        // Spaces and control bytes, non-ASCII bytes, and the characters that Tokenize or the
        // section syntax treat specially force quotes.
        if (byte <= 0x20 || byte >= 0x7F || ch == '"' || ch == '\\' || ch == '=' || ch == '#' || ch == '[') return true;
    }
    return false;
}

// `always` is set for masks and the magic, whose text may be empty.
std::string Quoted(const std::string& text, bool always) {
    if (!always && !NeedsQuotes(text)) return text;
    std::string out = "\"";
    for (char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out.push_back('\\');
            out.push_back(ch);
        } else if (byte < 0x20 || byte >= 0x7F) {
            char hex[8];
            FormatBounded(hex, sizeof hex, "\\x%02x", static_cast<unsigned>(byte));
            out.append(hex);
        } else {
            out.push_back(ch);
        }
    }
    return out + "\"";
}

// The shortest text that reads back as the same bits, or the bits themselves.
std::string RealText(uint64_t bits) {
    const double value = BitsToDouble(bits);
    char text[64];
    // Tries 1 to 17 significant digits and keeps the first text that ParseReal turns back into the
    // same bits; for example, 0.1 is written at one digit.
    for (int digits = 1; digits <= 17; ++digits) {
        FormatBounded(text, sizeof text, "%.*g", digits, value);
        uint64_t back;
        if (ParseReal(text, &back) && back == bits) return text;
    }
    // The fallback for values that no %g text reads back exactly.
    FormatBounded(text, sizeof text, "%s%016llx", RAW_REAL_PREFIX, static_cast<unsigned long long>(bits));
    return text;
}

std::string HexFlags(int64_t flags) {
    char text[8];
    // For example, 0x80 gives "0x80", which ParseInteger reads back as hex.
    FormatBounded(text, sizeof text, "0x%02x", static_cast<unsigned>(flags));
    return text;
}

void WriteNode(const NODE& node, int depth, std::string* out);

// Empty data writes no line at all.
void WriteData(const std::string& data, std::string* out) {
    static const char digits[] = "0123456789abcdef";
    for (size_t at = 0; at < data.size(); at += DATA_BYTES_PER_LINE) {
        out->append("data ");
        for (size_t i = at; i < data.size() && i < at + DATA_BYTES_PER_LINE; ++i) {
            const auto byte = static_cast<unsigned char>(data[i]);
            out->push_back(digits[byte >> 4]);
            out->push_back(digits[byte & 15]);
        }
        out->push_back('\n');
    }
}

// The attributes of one record, in the order of its fields; the flag byte is spelled by words, min= and
// max=, and given raw only when they do not produce it.
std::string Attributes(const NODE& node, const RECORD_KIND& kind) {
    std::string text;
    // Collects the flag bits that the written words, min= and max= will rebuild when the line is
    // read back.
    int64_t spelled = 0;
    bool hasFlags = false;
    for (const FIELD& field : kind.fields) {
        if (field.op == OP_STOP) break;
        const bool minimum = IsMinimumOp(field.op), maximum = IsMaximumOp(field.op);
        switch (field.op) {
        case OP_NAME:
            text += " " + Quoted(node.name, false);
            break;
        case OP_MASK:
            // A mask is always quoted, so an empty mask still appears.
            text += " mask=" + Quoted(node.mask, true);
            break;
        case OP_FLAGS:
            hasFlags = true;
            break;
        case OP_COUNT:
            // Matches countGiven on reading: count= appears only when the children differ in
            // number from the count.
            if (static_cast<int64_t>(node.children.size()) != node.count)
                text += " count=" + std::to_string(node.count);
            break;
        case OP_MIN_F64:
        case OP_MAX_F64: {
            const uint64_t bits = minimum ? node.minimumBits : node.maximumBits;
            // A bound is written when it is nonzero or its flag bit is set; zero bits with no flag
            // bit read back as absent.
            if (bits != 0 || (node.flags & (minimum ? 1 : 2)) != 0) {
                text += std::string(" ") + field.attribute + "=" + RealText(bits);
                spelled |= minimum ? 1 : 2;
            }
            break;
        }
        default: {
            const int64_t value = IntegerValue(node, field.op);
            // For code 52, max= must appear even when it is 0, because its presence is what
            // selects code 52 on reading.
            const bool always = field.required || field.op == OP_NUMBER8 || field.op == OP_SIZE ||
                                (field.op == OP_NUMBER16 && node.code == CODE_LIST_WITH_MAXIMUM);
            const bool bound = (minimum && (node.flags & 1) != 0) || (maximum && (node.flags & 2) != 0);
            // A zero left out reads back as 0, since absent optional fields stay 0.
            if (!always && !bound && value == 0) break;
            if (field.attribute == nullptr) text += " " + std::to_string(value);
            else text += std::string(" ") + field.attribute + "=" + std::to_string(value);
            // kind= goes right after length= and only for codes 1-6; code 0 is the default.
            if (node.code < STRING_KIND_COUNT && node.code != 0 && field.op == OP_NUMBER16)
                text += std::string(" kind=") + STRING_KINDS[node.code];
            spelled |= minimum ? 1 : maximum ? 2 : 0;
            break;
        }
        }
    }
    if (!hasFlags) return text;
    for (const FLAG_WORD& word : kind.words) {
        if (word.word == nullptr) break;
        if ((node.flags & word.bit) == 0) continue;
        text += std::string(" ") + word.word;
        spelled |= word.bit;
    }
    // When the words and bounds do not rebuild the byte, flags= is added, and it replaces the
    // built byte on reading. For example, a byte record with a minimum and flags 0x41 spells only
    // 0x01, so flags=0x41 is written.
    if (spelled != node.flags) text += " flags=" + HexFlags(node.flags);
    return text;
}

void WriteNode(const NODE& node, int depth, std::string* out) {
    // Four spaces per level; Place accepts any consistent indentation.
    out->append(static_cast<size_t>(depth * INDENT_STEP), ' ');
    const RECORD_KIND* kind = node.bare ? nullptr : KindOfCode(node.code);
    if (kind == nullptr) {
        out->append("record " + std::to_string(node.code) + "\n");
        return;
    }
    out->append(kind->keyword);
    out->append(Attributes(node, *kind));
    out->push_back('\n');
    for (const NODE& child : node.children) WriteNode(child, depth + 1, out);
}

// A directory entry: the table's number and its offset.
struct ENTRY {
    uint32_t table;
    uint32_t offset;
};

// What a dump says about one directory entry.
struct DUMPED_TABLE {
    // A RAW entry is written as offset=, or left out when 0; LIKE shares another table's start;
    // CONTENT holds the records read from that start.
    enum { RAW, LIKE, CONTENT } form = RAW;
    uint32_t value = 0;  // raw offset or the table it is like
    std::vector<NODE> items;
};

// Reads the records of the table at offset: its outermost record, then whatever lies before the next
// table's start, as further records while they read cleanly, else as raw data. Returns where it ended.
size_t DumpTable(const std::string& bytes, size_t offset, const std::vector<ENTRY>& sorted, DUMPED_TABLE* table) {
    // The first record may run to the end of the file; only what follows it is bounded.
    BYTE_READER in{bytes, offset, bytes.size()};
    NODE first;
    size_t position = offset;
    const PARSE_RESULT result = ParseRecord(in, &first, 0, &position);
    // After PARSED the reader's position is the end of the record; after PARTIAL or UNREAD,
    // *stopAt is where reading stopped.
    if (result == PARSED) position = in.position;
    if (result != UNREAD) table->items.push_back(std::move(first));
    size_t bound = bytes.size();
    for (const ENTRY& entry : sorted)
        if (entry.offset > offset && entry.offset >= position && entry.offset < bound) bound = entry.offset;
    // Once anything fails to read cleanly, everything up to the bound becomes a single data node.
    bool clean = result == PARSED;
    while (position < bound) {
        BYTE_READER more{bytes, position, bound};
        NODE next;
        size_t stop;
        if (clean && ParseRecord(more, &next, 0, &stop) == PARSED) {
            table->items.push_back(std::move(next));
            position = more.position;
            continue;
        }
        clean = false;
        NODE data;
        data.isData = true;
        data.data.assign(bytes, position, bound - position);
        table->items.push_back(std::move(data));
        position = bound;
    }
    return position;
}

}  // namespace

bool CompilePaxText(const std::string& text, std::string* bytes, std::string* error) {
    TEXT_FILE file;
    TEXT_READER reader(&file);
    size_t at = 0;
    // `at <= size` lets a last line without a newline be read. A final newline adds one empty
    // line, which ReadLine skips.
    for (int number = 1; at <= text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        // Accepts CRLF line ends.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!reader.ReadLine(line, number, error)) return false;
        at = end + 1;
    }
    return LayOut(file, bytes, error);
}

bool DumpPaxFile(const std::string& bytes, std::string* text, std::string* error) {
    // Starts after the four magic bytes.
    BYTE_READER in{bytes, 4, bytes.size()};
    uint64_t count = 0, directory = 0;
    if (bytes.size() < HEADER_SIZE || !in.Unsigned(4, &count) || !in.Unsigned(4, &directory)) {
        *error = "the file ends inside its header";
        return false;
    }
    // Comparing by division avoids overflowing 4 × count. For example, 20 bytes, directory at 12
    // and count 3 give 8 / 4 = 2 < 3, which fails.
    if (directory > bytes.size() || (bytes.size() - directory) / 4 < count) {
        *error = "the file ends inside its table directory";
        return false;
    }
    std::vector<ENTRY> entries;
    in.position = directory;
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t offset = 0;
        in.Unsigned(4, &offset);  // the directory was found complete above
        entries.push_back({static_cast<uint32_t>(i), static_cast<uint32_t>(offset)});
    }
    std::vector<ENTRY> sorted = entries;
    // stable_sort keeps table order among equal offsets, so the lowest-numbered table gets the
    // records and the others become like=.
    std::stable_sort(sorted.begin(), sorted.end(), [](const ENTRY& a, const ENTRY& b) { return a.offset < b.offset; });

    // Tables lie after the directory when it follows the header, as the compiler lays them out.
    const size_t areaStart = directory == HEADER_SIZE ? HEADER_SIZE + 4 * count : HEADER_SIZE;
    // Every table starts as RAW with offset 0.
    std::vector<DUMPED_TABLE> tables(count);
    std::map<uint32_t, uint32_t> contentAt;  // offset -> the table whose records start there
    size_t consumed = 0;
    for (const ENTRY& entry : sorted) {
        DUMPED_TABLE& table = tables[entry.table];
        table.value = entry.offset;
        // Offsets before the table area or past the file end stay RAW with their value.
        if (entry.offset < areaStart || entry.offset >= bytes.size()) continue;
        const auto same = contentAt.find(entry.offset);
        if (same != contentAt.end()) {
            table.form = DUMPED_TABLE::LIKE;
            table.value = same->second;
        } else if (entry.offset >= consumed) {
            table.form = DUMPED_TABLE::CONTENT;
            contentAt[entry.offset] = entry.table;
            consumed = DumpTable(bytes, entry.offset, sorted, &table);
        }
    }

    text->clear();
    const std::string magic = bytes.substr(0, 4);
    if (magic != DEFAULT_MAGIC) text->append("magic " + Quoted(magic, true) + "\n");
    // The tables line is needed only when trailing entries are RAW with offset 0, for example
    // count 5 with the last written section at index 2.
    int64_t last = -1;
    for (uint32_t i = 0; i < count; ++i)
        if (tables[i].form != DUMPED_TABLE::RAW || tables[i].value != 0) last = i;
    if (static_cast<int64_t>(count) != last + 1) text->append("tables " + std::to_string(count) + "\n");
    for (uint32_t i = 0; i < count; ++i) {
        const DUMPED_TABLE& table = tables[i];
        // RAW entries with offset 0 are left out; the compiler fills the gaps with 0.
        if (table.form == DUMPED_TABLE::RAW && table.value == 0) continue;
        if (!text->empty()) text->push_back('\n');
        text->append("[" + std::to_string(i) + "]");
        if (table.form == DUMPED_TABLE::RAW) text->append(" offset=" + std::to_string(table.value));
        if (table.form == DUMPED_TABLE::LIKE) text->append(" like=" + std::to_string(table.value));
        text->push_back('\n');
        for (const NODE& item : table.items) {
            if (item.isData) WriteData(item.data, text);
            else WriteNode(item, 0, text);
        }
    }
    return true;
}
