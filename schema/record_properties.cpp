// The property vocabulary: one table per kind of answer, each row a name and the rule that answers it. A rule
// that does not apply to the field's type answers 0, which sends the question on to the property index.
#include "schema/record_properties.h"

#include <cstring>

#include "foundation/text/text.h"
#include "schema/field_info.h"
#include "schema/field_path.h"
#include "schema/memo_fields.h"
#include "schema/repeating_fields.h"

namespace {

// The buffer the "Contains:" test writes the field's text into.
constexpr uint16_t CONTAINS_TEXT_SIZE = 512;
// The prefix of the one boolean property that carries an argument: the text after it is what
// "Contains:" searches for.
constexpr char CONTAINS_PREFIX[] = "Contains:";
// sizeof counts the terminating NUL, so subtracting 1 gives 9, the number of characters strncmp
// compares and the offset where the search text starts.
constexpr size_t CONTAINS_PREFIX_LENGTH = sizeof CONTAINS_PREFIX - 1;

uint16_t TypeOf(const SCHEMA_FIELD* field) {
    return field->GetInfo()->GetType();
}

// Every type code up to and including MDM_DIRNAME counts as text; IntMaxSize and IntCurrentSize
// rely on this when they treat such a field's descriptor as a string descriptor.
bool IsTextType(uint16_t type) {
    return type <= MDM_DIRNAME;
}

bool IsBlobType(uint16_t type) {
    return type == MDM_MEMO || type == MDM_BLOB;
}

bool IsPathType(uint16_t type) {
    return type == MDM_FILENAME || type == MDM_DIRNAME;
}

// One name of the vocabulary and the rule that answers it.
template <typename RULE>
struct PROPERTY_ROW {
    const char* name;
    RULE rule;
};

// The row whose name equals name ignoring case, or null.
template <typename RULE, size_t N>
const PROPERTY_ROW<RULE>* FindProperty(const char* name, const PROPERTY_ROW<RULE> (&rows)[N]) {
    // Each row's name is wrapped in a one-entry, null-terminated list for FindName, so an answer
    // of 0 means that entry matched; the first matching row wins, which is how aliases such as
    // "Min" and "MinValue" share one rule.
    for (const PROPERTY_ROW<RULE>& row : rows) {
        const char* const names[] = {row.name, nullptr};
        if (FindName(name, names) == 0) return &row;
    }
    return nullptr;
}

// ---------------------------------------------------------------- text

typedef int16_t (*TEXT_RULE)(SCHEMA_FIELD* field, const SCHEMA_FIELD* stop, char* out, uint16_t length);

int16_t TextName(SCHEMA_FIELD* field, const SCHEMA_FIELD* stop, char* out, uint16_t length) {
    GetFieldName(field, out, length, stop);
    return 1;
}

int16_t TextMask(SCHEMA_FIELD* field, const SCHEMA_FIELD*, char* out, uint16_t length) {
    // Only masked fields have a mask; any other type answers 0, so the record asks its property
    // index instead.
    if (TypeOf(field) != MDM_MASKED) return 0;
    // At most length - 1 characters are copied, leaving room for the terminator; this is why the
    // header asks for a length of at least 1.
    CopyBounded(out, static_cast<const SCHEMA_MASKED_FIELD_INFO*>(field->GetInfo())->mask, length - 1);
    return 1;
}

int16_t TextFullName(SCHEMA_FIELD* field, const SCHEMA_FIELD*, char* out, uint16_t length) {
    GetFieldFullName(field, out, length);
    return 1;
}

int16_t TextId(SCHEMA_FIELD* field, const SCHEMA_FIELD*, char* out, uint16_t length) {
    GetFieldId(field, out, length);
    return 1;
}

int16_t TextLevel1Id(SCHEMA_FIELD* field, const SCHEMA_FIELD*, char* out, uint16_t length) {
    GetFieldLevel1Id(field, out, length);
    return 1;
}

int16_t TextValue(SCHEMA_FIELD* field, const SCHEMA_FIELD*, char* out, uint16_t length) {
    // An unvalued field still answers 1 with empty text, so "Value" never falls through to the
    // property index.
    if (field->IsValued() == 0) {
        out[0] = '\0';
        return 1;
    }
    // The buffer wraps the caller's out, so GetText writes the value straight into it within
    // length.
    EXTERNAL_BUFFER buffer(out, length);
    field->GetText(buffer);
    return 1;
}

const PROPERTY_ROW<TEXT_RULE> TEXT_PROPERTIES[] = {
    {"Name", TextName}, {"Mask", TextMask},         {"FullName", TextFullName},
    {"Id", TextId},     {"Level1Id", TextLevel1Id}, {"Value", TextValue},
};

// ---------------------------------------------------------------- integer

struct INT_QUESTION {
    // Holds the descriptor and its type, read once by AnswerIntProperty, together with the
    // record's field count, so each rule can test the type without fetching the descriptor again.
    SCHEMA_FIELD* field;
    const SCHEMA_FIELD_INFO* info;
    uint16_t type;
    uint16_t fieldCount;
};

typedef int16_t (*INT_RULE)(const INT_QUESTION& q, int32_t* out);

// The integer bounds in the descriptor's own width.
template <typename INFO>
int32_t BoundOf(const SCHEMA_FIELD_INFO* info, bool maximum) {
    // The cast picks the descriptor that matches the type code, and the bound is then widened to
    // int32_t whatever its stored width.
    const auto* numeric = static_cast<const INFO*>(info);
    return static_cast<int32_t>(maximum ? numeric->maximum : numeric->minimum);
}

int16_t IntegerBound(const INT_QUESTION& q, bool maximum, int32_t* out) {
    // Only byte, short and long answer here; float, fixed and date bounds are answered by the
    // floating rules, so "Min" asked as an integer of a float field answers 0.
    switch (q.type) {
    case MDM_BYTE:
        *out = BoundOf<SCHEMA_BYTE_FIELD_INFO>(q.info, maximum);
        return 1;
    case MDM_SHORT:
        *out = BoundOf<SCHEMA_SHORT_FIELD_INFO>(q.info, maximum);
        return 1;
    case MDM_LONG:
        *out = BoundOf<SCHEMA_LONG_FIELD_INFO>(q.info, maximum);
        return 1;
    default:
        return 0;
    }
}

// This rule answers for every type, reading the value through GetLong.
int16_t IntValue(const INT_QUESTION& q, int32_t* out) {
    *out = q.field->GetLong();
    return 1;
}

int16_t IntMinimum(const INT_QUESTION& q, int32_t* out) {
    return IntegerBound(q, false, out);
}

int16_t IntMaximum(const INT_QUESTION& q, int32_t* out) {
    return IntegerBound(q, true, out);
}

int16_t IntPrecision(const INT_QUESTION& q, int32_t* out) {
    // "Decimal" and "Precision" both lead here; each decimal kind keeps its precision in its own
    // descriptor type.
    if (q.type == MDM_FLOAT) *out = static_cast<const SCHEMA_FLOAT_FIELD_INFO*>(q.info)->precision;
    else if (q.type == MDM_FIXED) *out = static_cast<const SCHEMA_FIXED_FIELD_INFO*>(q.info)->precision;
    else return 0;
    return 1;
}

int16_t IntMaxLines(const INT_QUESTION& q, int32_t* out) {
    // Line limits exist only on memo descriptors; any other type falls through.
    if (q.type != MDM_MEMO) return 0;
    *out = static_cast<const SCHEMA_MEMO_FIELD_INFO*>(q.info)->maxLines;
    return 1;
}

int16_t IntMaxColumns(const INT_QUESTION& q, int32_t* out) {
    if (q.type != MDM_MEMO) return 0;
    *out = static_cast<const SCHEMA_MEMO_FIELD_INFO*>(q.info)->maxLineLength;
    return 1;
}

int16_t IntSubType(const INT_QUESTION& q, int32_t* out) {
    int16_t subType = 0;
    // When HostSubType gives no host subtype, this answers 0 and the question falls through;
    // "MDMSubType" below instead always answers with the descriptor's own subtype.
    if (HostSubType(*q.info, &subType) == 0) return 0;
    *out = subType;
    return 1;
}

int16_t IntNumFields(const INT_QUESTION& q, int32_t* out) {
    *out = q.fieldCount;
    return 1;
}

int16_t IntMdmType(const INT_QUESTION& q, int32_t* out) {
    *out = q.type;
    return 1;
}

int16_t IntMdmSubType(const INT_QUESTION& q, int32_t* out) {
    *out = q.info->GetSubType();
    return 1;
}

int16_t IntMaxItems(const INT_QUESTION& q, int32_t* out) {
    // A list reports its item limit, while fixed arrays and list arrays report their dimension.
    if (q.type == MDM_LIST) {
        *out = static_cast<const SCHEMA_LIST_FIELD_INFO*>(q.info)->maxItems;
        return 1;
    }
    if (q.type != MDM_ARRAY && q.type != MDM_LIST_ARRAY) return 0;
    *out = static_cast<const SCHEMA_DIMENSION_FIELD_INFO*>(q.info)->dimension;
    return 1;
}

int16_t IntMaxSize(const INT_QUESTION& q, int32_t* out) {
    // Text types answer their maximum length and memo or blob types answer their maximum size;
    // every other type answers 0.
    if (IsTextType(q.type)) {
        *out = static_cast<const SCHEMA_BASE_STRING_FIELD_INFO*>(q.info)->maxLength;
        return 1;
    }
    if (!IsBlobType(q.type)) return 0;
    *out = static_cast<const SCHEMA_BLOB_FIELD_INFO*>(q.info)->maxSize;
    return 1;
}

int16_t IntCurrentSize(const INT_QUESTION& q, int32_t* out) {
    if (IsTextType(q.type)) {
        // For text the current size is the string length of the present text, without the
        // terminator; for example, "abc" gives 3.
        const STANDARD_READ_BUFFER text = q.field->GetTextBuffer();
        *out = static_cast<int32_t>(strlen(text.Text()));
        return 1;
    }
    if (!IsBlobType(q.type)) return 0;
    *out = static_cast<SCHEMA_BASE_BLOB_FIELD*>(q.field)->GetSize();
    return 1;
}

// Never looked up: a field that does not repeat is one item.
int16_t IntNumItems(const INT_QUESTION& q, int32_t* out) {
    *out = IsRepeatingType(q.type) ? static_cast<SCHEMA_REPEATING_FIELD*>(q.field)->GetCount() : 1;
    // Repeating fields report their current item count and any other field reports 1, so
    // "NumItems" is answered for every type.
    return 1;
}

// Several names are aliases of one rule, so changing a rule changes every name that points at it.
const PROPERTY_ROW<INT_RULE> INT_PROPERTIES[] = {
    {"Value", IntValue},         {"Min", IntMinimum},           {"MinValue", IntMinimum},
    {"Max", IntMaximum},         {"MaxValue", IntMaximum},      {"Decimal", IntPrecision},
    {"Precision", IntPrecision}, {"MaxLines", IntMaxLines},     {"MaxColumns", IntMaxColumns},
    {"SubType", IntSubType},     {"NumFields", IntNumFields},   {"MDMType", IntMdmType},
    {"MDMSubType", IntMdmSubType}, {"MaxItems", IntMaxItems},   {"MaxSize", IntMaxSize},
    {"CurrentSize", IntCurrentSize}, {"NumItems", IntNumItems},
};

// ---------------------------------------------------------------- floating

typedef int16_t (*FLOAT_RULE)(SCHEMA_FIELD* field, double* out);

// The bounds of floats, fixed decimals, dates and date-times (day numbers); the integer kinds are not asked.
int16_t DecimalBound(SCHEMA_FIELD* field, bool maximum, double* out) {
    const SCHEMA_FIELD_INFO* info = field->GetInfo();
    // Float and fixed bounds are returned as they are stored; the two date kinds share one
    // descriptor type, so MDM_DATE_TIME is read through the date descriptor.
    switch (info->GetType()) {
    case MDM_FLOAT: {
        const auto* decimal = static_cast<const SCHEMA_FLOAT_FIELD_INFO*>(info);
        *out = maximum ? decimal->maximum : decimal->minimum;
        return 1;
    }
    case MDM_FIXED: {
        const auto* decimal = static_cast<const SCHEMA_FIXED_FIELD_INFO*>(info);
        *out = maximum ? decimal->maximum : decimal->minimum;
        return 1;
    }
    case MDM_DATE:
    case MDM_DATE_TIME: {
        const auto* date = static_cast<const SCHEMA_DATE_FIELD_INFO*>(info);
        *out = maximum ? date->maximum : date->minimum;
        return 1;
    }
    // Integer kinds land here, answering 0 so the question moves on to the property index.
    default:
        return 0;
    }
}

int16_t FloatValue(SCHEMA_FIELD* field, double* out) {
    *out = field->GetDouble();
    return 1;
}

int16_t FloatMinimum(SCHEMA_FIELD* field, double* out) {
    return DecimalBound(field, false, out);
}

int16_t FloatMaximum(SCHEMA_FIELD* field, double* out) {
    return DecimalBound(field, true, out);
}

const PROPERTY_ROW<FLOAT_RULE> FLOAT_PROPERTIES[] = {
    {"Value", FloatValue},   {"Min", FloatMinimum},      {"MinValue", FloatMinimum},
    {"Max", FloatMaximum},   {"MaxValue", FloatMaximum},
};

// ---------------------------------------------------------------- boolean

typedef int16_t (*BOOL_RULE)(SCHEMA_FIELD* field, int16_t* out);

const SCHEMA_RANGE_FIELD_INFO* RangeOf(SCHEMA_FIELD* field) {
    const SCHEMA_FIELD_INFO* info = field->GetInfo();
    // A null result tells BoolRangeFlags that the type has no range, which then answers 0 rather
    // than false.
    return IsRangeTypeCode(info->GetType()) != 0 ? static_cast<const SCHEMA_RANGE_FIELD_INFO*>(info) : nullptr;
}

const SCHEMA_PATH_FIELD_INFO* PathOf(SCHEMA_FIELD* field) {
    const SCHEMA_FIELD_INFO* info = field->GetInfo();
    // Only file-name and directory-name fields have path descriptors; null otherwise.
    return IsPathType(info->GetType()) ? static_cast<const SCHEMA_PATH_FIELD_INFO*>(info) : nullptr;
}

int16_t BoolValue(SCHEMA_FIELD* field, int16_t* out) {
    *out = field->GetBool();
    return 1;
}

int16_t BoolSupportsIU(SCHEMA_FIELD* field, int16_t* out) {
    *out = static_cast<int16_t>(field->GetInfo()->SupportsIU());
    return 1;
}

int16_t BoolIsValued(SCHEMA_FIELD* field, int16_t* out) {
    *out = field->IsValued();
    return 1;
}

int16_t BoolIsModified(SCHEMA_FIELD* field, int16_t* out) {
    *out = field->IsModified();
    return 1;
}

// "HasRange" (either bound), "HasMin", "HasMax": the descriptor's range flags.
template <uint8_t FLAGS>
int16_t BoolRangeFlags(SCHEMA_FIELD* field, int16_t* out) {
    // FLAGS is a mask over rangeFlags. With only the minimum flag set, "HasMin" is 1, "HasMax" is
    // 0 and "HasRange" is 1, because HasRange tests both bits together.
    const SCHEMA_RANGE_FIELD_INFO* range = RangeOf(field);
    if (range == nullptr) return 0;
    *out = (range->rangeFlags & FLAGS) != 0 ? 1 : 0;
    return 1;
}

// The template argument chooses which uint16_t member of the path descriptor is read; the stored
// value is passed on unchanged rather than turned into 0 or 1.
template <uint16_t SCHEMA_PATH_FIELD_INFO::*FLAG>
int16_t BoolPathFlag(SCHEMA_FIELD* field, int16_t* out) {
    const SCHEMA_PATH_FIELD_INFO* path = PathOf(field);
    if (path == nullptr) return 0;
    *out = static_cast<int16_t>(path->*FLAG);
    return 1;
}

const PROPERTY_ROW<BOOL_RULE> BOOL_PROPERTIES[] = {
    {"Value", BoolValue},
    {"HasRange", BoolRangeFlags<RANGE_HAS_MINIMUM | RANGE_HAS_MAXIMUM>},
    {"SupportsIU", BoolSupportsIU},
    {"HasMin", BoolRangeFlags<RANGE_HAS_MINIMUM>},
    {"HasMax", BoolRangeFlags<RANGE_HAS_MAXIMUM>},
    {"IsValued", BoolIsValued},
    {"IsModified", BoolIsModified},
    {"MustExist", BoolPathFlag<&SCHEMA_PATH_FIELD_INFO::mustExist>},
    {"OverwriteWarning", BoolPathFlag<&SCHEMA_PATH_FIELD_INFO::overwriteWarning>},
};

// A valued field whose text holds the search text (case-sensitive; the empty search text is always held).
int16_t Contains(SCHEMA_FIELD* field, const char* search) {
    // A field without a value holds nothing, so even an empty search text answers 0 for it.
    if (field->IsValued() == 0) return 0;
    char text[CONTAINS_TEXT_SIZE];
    // Only the text that GetText places in this 512-byte local buffer is searched.
    EXTERNAL_BUFFER buffer(text, sizeof text);
    field->GetText(buffer);
    // strstr compares bytes exactly, so "Contains:" is case-sensitive even though property names
    // are matched ignoring case.
    return strstr(buffer.Text(), search) != nullptr ? 1 : 0;
}

}  // namespace

int16_t IsRangeTypeCode(uint16_t type) {
    // This relies on every code from MDM_BYTE through MDM_DATE being a kind with a range;
    // MDM_DATE_TIME lies outside that span and is added by name.
    return (type >= MDM_BYTE && type <= MDM_DATE) || type == MDM_DATE_TIME ? 1 : 0;
}

int16_t AnswerTextProperty(SCHEMA_FIELD* field, const SCHEMA_FIELD* stop, const char* name, char* out,
                           uint16_t length) {
    const auto* row = FindProperty(name, TEXT_PROPERTIES);
    // An unknown name and a rule that does not apply both give 0, and the caller cannot tell which
    // happened.
    return row != nullptr ? row->rule(field, stop, out, length) : 0;
}

int16_t AnswerIntProperty(SCHEMA_FIELD* field, const char* name, uint16_t fieldCount, int32_t* out) {
    const auto* row = FindProperty(name, INT_PROPERTIES);
    // The question is built only after the name is found, so an unknown name never reads the
    // field's descriptor.
    if (row == nullptr) return 0;
    const INT_QUESTION question = {field, field->GetInfo(), field->GetInfo()->GetType(), fieldCount};
    return row->rule(question, out);
}

int16_t AnswerFloatProperty(SCHEMA_FIELD* field, const char* name, double* out) {
    const auto* row = FindProperty(name, FLOAT_PROPERTIES);
    return row != nullptr ? row->rule(field, out) : 0;
}

int16_t AnswerBoolProperty(SCHEMA_FIELD* field, const char* name, int16_t* out) {
    // The prefix is tested before the table and always answers 1, so "Contains:abc" searches for
    // "abc" and never reaches the property index; "contains:abc" fails this case-sensitive test,
    // finds no table row and answers 0.
    if (strncmp(name, CONTAINS_PREFIX, CONTAINS_PREFIX_LENGTH) == 0) {
        *out = Contains(field, name + CONTAINS_PREFIX_LENGTH);
        return 1;
    }
    const auto* row = FindProperty(name, BOOL_PROPERTIES);
    // Other boolean names go through the case-insensitive table lookup like the other kinds.
    return row != nullptr ? row->rule(field, out) : 0;
}
