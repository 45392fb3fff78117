// Field paths: parsing a path text into steps, walking the steps through a field tree, and building the
// display and identifier texts of a field from its ancestors.
#include "schema/field_path.h"

#include <cstring>

#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"
#include "schema/field_container.h"
#include "schema/repeating_fields.h"
#include "schema/standard_factory.h"

namespace {

bool IsIdentifierStart(char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '_';
}

bool IsIdentifierChar(char ch) {
    return IsIdentifierStart(ch) || (ch >= '0' && ch <= '9');
}

bool IsDigit(char ch) {
    return ch >= '0' && ch <= '9';
}

// Deletes a chain from its last step to its first, without recursion however long the chain is.
void DeleteChain(SCHEMA_FIELD_PARSE_INFO* first) {
    SCHEMA_FIELD_PARSE_INFO* reversed = nullptr;
    while (first != nullptr) {
        SCHEMA_FIELD_PARSE_INFO* following = first->next;
        first->next = reversed;
        reversed = first;
        first = following;
    }
    while (reversed != nullptr) {
        SCHEMA_FIELD_PARSE_INFO* earlier = reversed->next;
        reversed->next = nullptr;
        delete reversed;
        reversed = earlier;
    }
}

// An upper bound of the pool memory the steps of a text of this length take: every step after the first
// needs at least two characters, and each costs at most its aligned object, its header and its identifier.
int64_t ParseBytesBound(size_t length) {
    const int64_t steps = static_cast<int64_t>(length + 1) / 2 + 1;
    const int64_t perStep = 2 * POOL_ALIGNMENT + POOL_HEADER_SIZE + sizeof(SCHEMA_FIELD_STR_PARSE_INFO) + 1;
    return steps * perStep + static_cast<int64_t>(length);
}

bool RoomFor(const POOL* pool, size_t length) {
    return static_cast<int64_t>(pool->Size()) - pool->Used() >= ParseBytesBound(length);
}

uint16_t TypeOf(const SCHEMA_FIELD* field) {
    return field->GetInfo()->GetType();
}

bool IsNamedContainer(uint16_t type) {
    return type == MDM_LINK || type == MDM_AGGREGATE || type == MDM_TABLE || type == MDM_UNION;
}

SCHEMA_FIELD* ApplyIndexStep(const SCHEMA_FIELD_INDEX_PARSE_INFO* step, SCHEMA_FIELD* field) {
    switch (TypeOf(field)) {
    case MDM_LIST:
        return step->index == PATH_CURRENT_INDEX ? static_cast<SCHEMA_LIST_FIELD*>(field)->GetCurrent() : nullptr;
    case MDM_ARRAY: {
        auto* array = static_cast<SCHEMA_ARRAY_FIELD*>(field);
        // An index beyond the dimension names nothing (GetElement never reads past the table).
        return step->index == PATH_CURRENT_INDEX ? array->GetCurrent() : array->GetElement(step->index);
    }
    case MDM_LIST_ARRAY: {
        auto* listArray = static_cast<SCHEMA_LIST_ARRAY_FIELD*>(field);
        return step->index == PATH_CURRENT_INDEX ? listArray->GetCurrent() : listArray->GetElement(step->index);
    }
    default:
        return nullptr;
    }
}

SCHEMA_FIELD* ApplyStep(const SCHEMA_FIELD_PARSE_INFO* step, SCHEMA_FIELD* field) {
    switch (step->GetKind()) {
    case PATH_STEP_NAME:
        return FindNamedMember(static_cast<const SCHEMA_FIELD_STR_PARSE_INFO*>(step), field);
    case PATH_STEP_INDEX:
        return ApplyIndexStep(static_cast<const SCHEMA_FIELD_INDEX_PARSE_INFO*>(step), field);
    default:
        return nullptr;  // a link step resolves to nothing, on a link or anywhere else
    }
}

// ---------------------------------------------------------------- path texts

// The separators of one kind of path text, by the type of a component's parent.
struct PATH_STYLE {
    const char* listItem;          // below a list
    const char* unknownElement;    // below an array, not in its element table
    const char* listArrayBuffer;   // below a list-array, not in its element table (its buffer element)
    const char* indexFormat;       // below an array or list-array, at position k
    const char* linkMember;        // below a link, before the name
    const char* member;            // below any other container, before the name
};

const PATH_STYLE DISPLAY_STYLE = {"[]", "[]", "[]", "[%d]", "->", "."};
const PATH_STYLE ID_STYLE = {"_CURRENT", "_UNK", "_CURRENT", "_%d", "_", "_"};

// The name shown for a node. An array above the target is shown under its (first, innermost within depth)
// element's name when that has one.
const char* NamePart(const SCHEMA_FIELD* node, int32_t depth) {
    const char* own = node->GetInfo()->Name();
    if (TypeOf(node) != MDM_ARRAY || depth <= 0) return own;
    const SCHEMA_FIELD* reached = node;
    int32_t steps = 0;
    do {
        reached = static_cast<const SCHEMA_ARRAY_FIELD*>(reached)->GetElement(0);
        ++steps;
    } while (reached != nullptr && steps < depth && TypeOf(reached) == MDM_ARRAY);
    if (reached != nullptr && reached->GetInfo()->Name()[0] != '\0') return reached->GetInfo()->Name();
    return own;
}

// The position of node in a repeating parent's element table, or -1.
int32_t ElementPosition(const SCHEMA_FIELD* parent, const SCHEMA_FIELD* node) {
    if (TypeOf(parent) == MDM_ARRAY) {
        const auto* array = static_cast<const SCHEMA_ARRAY_FIELD*>(parent);
        return FindFieldIndex(array->elements, array->info->dimension, node);
    }
    const auto* listArray = static_cast<const SCHEMA_LIST_ARRAY_FIELD*>(parent);
    return FindFieldIndex(listArray->elements, listArray->info->dimension, node);
}

// One component into buffer (FIELD_PATH_COMPONENT_SIZE bytes); parent is null for the top node.
void GetComponent(const PATH_STYLE& style, char* buffer, const SCHEMA_FIELD* parent, const SCHEMA_FIELD* node,
                  int32_t depth) {
    const size_t size = FIELD_PATH_COMPONENT_SIZE;
    if (parent == nullptr) {
        FormatBounded(buffer, size, "%s", NamePart(node, depth));
        return;
    }
    const uint16_t type = TypeOf(parent);
    if (type == MDM_LIST) {
        FormatBounded(buffer, size, "%s", style.listItem);
        return;
    }
    if (type == MDM_ARRAY || type == MDM_LIST_ARRAY) {
        const int32_t k = ElementPosition(parent, node);
        if (k >= 0) FormatBounded(buffer, size, style.indexFormat, static_cast<int>(k));
        else FormatBounded(buffer, size, "%s", type == MDM_ARRAY ? style.unknownElement : style.listArrayBuffer);
        return;
    }
    const char* separator = type == MDM_LINK ? style.linkMember : style.member;
    FormatBounded(buffer, size, "%s%s", separator, NamePart(node, depth));
}

void GetDisplayComponent(char* buffer, const SCHEMA_FIELD* parent, const SCHEMA_FIELD* node, int32_t depth) {
    GetComponent(DISPLAY_STYLE, buffer, parent, node, depth);
}

void GetIdComponent(char* buffer, const SCHEMA_FIELD* parent, const SCHEMA_FIELD* node, int32_t depth) {
    GetComponent(ID_STYLE, buffer, parent, node, depth);
}

typedef void (*COMPONENT_BUILDER)(char* buffer, const SCHEMA_FIELD* parent, const SCHEMA_FIELD* node,
                                  int32_t depth);

// Ancestors first, so the text reads from the top down. The depth of the recursion is the tree's.
void BuildPath(COMPONENT_BUILDER component, const SCHEMA_FIELD* node, char* out, uint16_t length, int32_t depth,
               const SCHEMA_FIELD* stop) {
    const SCHEMA_FIELD* parent = node->GetParent();
    if (parent != nullptr && parent != stop) BuildPath(component, parent, out, length, depth + 1, stop);
    char buffer[FIELD_PATH_COMPONENT_SIZE];
    component(buffer, parent == stop ? nullptr : parent, node, depth);
    AppendPathText(buffer, out, length);
}

void BuildDisplayPath(const SCHEMA_FIELD* field, char* out, uint16_t length, int32_t depth,
                      const SCHEMA_FIELD* stop) {
    BuildPath(GetDisplayComponent, field, out, length, depth, stop);
}

void BuildIdPath(const SCHEMA_FIELD* field, char* out, uint16_t length, int32_t depth, const SCHEMA_FIELD* stop) {
    BuildPath(GetIdComponent, field, out, length, depth, stop);
}

}  // namespace

// ---------------------------------------------------------------- steps

SCHEMA_FIELD_PARSE_INFO::~SCHEMA_FIELD_PARSE_INFO() {
    DeleteChain(next);
    next = nullptr;
}

SCHEMA_FIELD_STR_PARSE_INFO::SCHEMA_FIELD_STR_PARSE_INFO(const char* text, int32_t length) : identifier(nullptr) {
    identifier = ::PoolOf(this)->StrNDup(text, length);
}

// ---------------------------------------------------------------- parsing

int16_t GetPathStepKind(const char* text) {
    if (text[0] == '[') return PATH_STEP_INDEX;
    if (text[0] == '-' && text[1] == '>') return PATH_STEP_LINK;
    const char* name = text[0] == '.' ? text + 1 : text;
    return IsIdentifierStart(name[0]) ? PATH_STEP_NAME : PATH_STEP_INVALID;
}

int32_t GetIdentifierLength(const char* text) {
    if (!IsIdentifierStart(text[0])) return -1;
    int32_t length = 1;
    while (IsIdentifierChar(text[length])) ++length;
    return length;
}

int32_t GetIndexStepLength(const char* text) {
    if (text[0] != '[') return -1;
    int32_t length = 1;
    while (IsDigit(text[length])) ++length;
    return text[length] == ']' ? length + 1 : -1;
}

SCHEMA_FIELD_PARSE_INFO* ParsePathStep(const char* text, POOL* pool, const char** rest) {
    switch (GetPathStepKind(text)) {
    case PATH_STEP_NAME: {
        if (text[0] == '.') ++text;
        const int32_t length = GetIdentifierLength(text);
        if (length < 1) return nullptr;
        *rest = text + length;
        return new (pool) SCHEMA_FIELD_NAME_PARSE_INFO(text, length);
    }
    case PATH_STEP_LINK: {
        const int32_t length = GetIdentifierLength(text + 2);
        if (length < 1) return nullptr;
        *rest = text + 2 + length;
        return new (pool) SCHEMA_FIELD_LINK_PARSE_INFO(text + 2, length);
    }
    case PATH_STEP_INDEX: {
        const int32_t length = GetIndexStepLength(text);
        if (length < 2) return nullptr;
        *rest = text + length;
        // The digits as a 32-bit number narrowed to 16 bits, so "[65535]" is "[]" again.
        const uint16_t index = length == 2 ? PATH_CURRENT_INDEX : static_cast<uint16_t>(ParseLong32(text + 1));
        return new (pool) SCHEMA_FIELD_INDEX_PARSE_INFO(index);
    }
    default:
        return nullptr;
    }
}

SCHEMA_FIELD_PARSE_INFO* ParseFieldPathSteps(const char* text, POOL* pool) {
    SCHEMA_FIELD_PARSE_INFO* first = nullptr;
    SCHEMA_FIELD_PARSE_INFO* last = nullptr;
    while (*text != '\0') {
        const char* rest = text;
        SCHEMA_FIELD_PARSE_INFO* step = ParsePathStep(text, pool, &rest);
        if (step == nullptr) {
            delete first;
            return nullptr;
        }
        if (last == nullptr) first = step;
        else last->next = step;
        last = step;
        text = rest;
    }
    return first;
}

SCHEMA_FIELD_PARSE_INFO* ParseFieldPath(const char* path, POOL* pool) {
    if (path == nullptr || pool == nullptr) return nullptr;
    const size_t length = strnlen(path, FIELD_PATH_MAX_TEXT + 1);
    if (length > FIELD_PATH_MAX_TEXT || !RoomFor(pool, length)) return nullptr;
    SCHEMA_FIELD_PARSE_INFO* steps = ParseFieldPathSteps(path, pool);
    if (steps != nullptr && steps->GetKind() != PATH_STEP_NAME) {
        delete steps;
        return nullptr;
    }
    return steps;
}

// ---------------------------------------------------------------- walking

SCHEMA_FIELD* FindNamedMember(const SCHEMA_FIELD_STR_PARSE_INFO* step, SCHEMA_FIELD* field) {
    const uint16_t type = TypeOf(field);
    if (type == MDM_LIST) {
        // The step names the current item itself, by its descriptor's name in any letter case.
        SCHEMA_FIELD* item = static_cast<SCHEMA_LIST_FIELD*>(field)->GetCurrent();
        if (item == nullptr) return nullptr;
        const char* const itemName[] = {item->GetInfo()->Name(), nullptr};
        return FindName(step->identifier, itemName) == 0 ? item : nullptr;
    }
    if (!IsNamedContainer(type)) return nullptr;
    auto* container = static_cast<SCHEMA_FIELD_CONTAINER*>(field);
    const int32_t index = container->GetInfo()->FindChild(step->identifier);
    return index < 0 ? nullptr : container->GetChild(static_cast<uint16_t>(index));
}

SCHEMA_FIELD* WalkFieldPath(const SCHEMA_FIELD_PARSE_INFO* steps, SCHEMA_FIELD* start) {
    SCHEMA_FIELD* current = start;
    for (const SCHEMA_FIELD_PARSE_INFO* step = steps; step != nullptr && current != nullptr; step = step->next)
        current = ApplyStep(step, current);
    return current;
}

SCHEMA_FIELD* ResolveFieldPath(const char* path, SCHEMA_FIELD* start, POOL* pool) {
    if (start == nullptr) return nullptr;
    SCHEMA_FIELD_PARSE_INFO* steps = ParseFieldPath(path, pool);
    if (steps == nullptr) return nullptr;
    SCHEMA_FIELD* field = WalkFieldPath(steps, start);
    delete steps;
    return field;
}

// ---------------------------------------------------------------- path texts

uint16_t AppendPathText(const char* component, char* out, uint16_t length) {
    const size_t current = strnlen(out, length);
    if (length == 0 || current >= length) return static_cast<uint16_t>(current);
    const size_t room = length - 1 - current;
    size_t n = strlen(component);
    if (n > room) n = room;
    memcpy(out + current, component, n);
    out[current + n] = '\0';
    return static_cast<uint16_t>(current);
}

char* GetFieldName(const SCHEMA_FIELD* field, char* out, uint16_t length, const SCHEMA_FIELD* stop) {
    if (length == 0) return out;
    out[0] = '\0';
    BuildDisplayPath(field, out, length, 0, stop);
    return out;
}

char* GetFieldFullName(const SCHEMA_FIELD* field, char* out, uint16_t length) {
    return GetFieldName(field, out, length, nullptr);
}

char* GetFieldId(const SCHEMA_FIELD* field, char* out, uint16_t length) {
    if (length == 0) return out;
    out[0] = '\0';
    BuildIdPath(field, out, length, 0, nullptr);
    return out;
}

char* GetFieldLevel1Id(const SCHEMA_FIELD* field, char* out, uint16_t length) {
    if (length == 0) return out;
    out[0] = '\0';
    const SCHEMA_FIELD* table = FindEnclosingTable(field);
    BuildIdPath(field, out, length, 0, table != nullptr ? table->GetParent() : nullptr);
    return out;
}

const SCHEMA_FIELD* FindEnclosingTable(const SCHEMA_FIELD* field) {
    for (const SCHEMA_FIELD* node = field; node != nullptr; node = node->GetParent())
        if (TypeOf(node) == MDM_TABLE) return node;
    return nullptr;
}
