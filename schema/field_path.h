// Field paths: a text such as "InjuryDiagnoses[].InjuryDiagnosis" resolved to a field of a record's tree,
// and the texts that name a field (display paths, identifier paths). Resolution never reads outside a
// repeating field's element table, and a path text can neither exhaust the parse pool nor the stack:
// a text that is too long, or that the pool has no room for, simply does not resolve.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "schema/field.h"

// Path texts longer than this do not resolve (no schema has a path near it).
constexpr int32_t FIELD_PATH_MAX_TEXT = 1024;
// Each component of a display or identifier path is formed in a buffer of this size (127 characters kept).
constexpr int32_t FIELD_PATH_COMPONENT_SIZE = 128;
// The index of an index step "[]": the current element.
constexpr uint16_t PATH_CURRENT_INDEX = 0xFFFF;

enum PATH_STEP_KIND : int16_t {
    PATH_STEP_INVALID = -1,
    PATH_STEP_NAME = 0,
    PATH_STEP_LINK = 1,
    PATH_STEP_INDEX = 2,
};

// One step of a parsed path. A chain of steps is owned by its first step: deleting it deletes the steps
// behind it first, last first, so the pool gets its memory back in reverse order.
class SCHEMA_FIELD_PARSE_INFO : public NEW_VIA_POOL {
public:
    SCHEMA_FIELD_PARSE_INFO() = default;
    virtual ~SCHEMA_FIELD_PARSE_INFO();
    SCHEMA_FIELD_PARSE_INFO(const SCHEMA_FIELD_PARSE_INFO&) = delete;
    SCHEMA_FIELD_PARSE_INFO& operator=(const SCHEMA_FIELD_PARSE_INFO&) = delete;

    virtual int16_t GetKind() const = 0;

    SCHEMA_FIELD_PARSE_INFO* next = nullptr;
};

class SCHEMA_FIELD_STR_PARSE_INFO : public SCHEMA_FIELD_PARSE_INFO {
public:
    // The identifier is copied into the step's own pool, right after the step.
    SCHEMA_FIELD_STR_PARSE_INFO(const char* text, int32_t length);

    char* identifier;
};

class SCHEMA_FIELD_NAME_PARSE_INFO : public SCHEMA_FIELD_STR_PARSE_INFO {
public:
    using SCHEMA_FIELD_STR_PARSE_INFO::SCHEMA_FIELD_STR_PARSE_INFO;
    int16_t GetKind() const override { return PATH_STEP_NAME; }
};

class SCHEMA_FIELD_LINK_PARSE_INFO : public SCHEMA_FIELD_STR_PARSE_INFO {
public:
    using SCHEMA_FIELD_STR_PARSE_INFO::SCHEMA_FIELD_STR_PARSE_INFO;
    int16_t GetKind() const override { return PATH_STEP_LINK; }
};

class SCHEMA_FIELD_INDEX_PARSE_INFO : public SCHEMA_FIELD_PARSE_INFO {
public:
    explicit SCHEMA_FIELD_INDEX_PARSE_INFO(uint16_t position) : index(position) {}
    int16_t GetKind() const override { return PATH_STEP_INDEX; }

    uint16_t index;  // PATH_CURRENT_INDEX for "[]"
};

// The field at the path, walked from start (the path names a member of start); null when the text does not
// parse or the walk fails. The steps are taken from pool and given back before returning.
SCHEMA_FIELD* ResolveFieldPath(const char* path, SCHEMA_FIELD* start, POOL* pool);
// The step chain, or null (unparsable text, a first step that is not a name, a text too long, or too little
// room in pool).
SCHEMA_FIELD_PARSE_INFO* ParseFieldPath(const char* path, POOL* pool);
// Every step of text, linked in order; null (with nothing left in pool) when any step fails.
SCHEMA_FIELD_PARSE_INFO* ParseFieldPathSteps(const char* text, POOL* pool);
// One step and, in *rest, the text after it; null when the text does not start with a valid step.
SCHEMA_FIELD_PARSE_INFO* ParsePathStep(const char* text, POOL* pool, const char** rest);
int16_t GetPathStepKind(const char* text);
// The length of the identifier at text, -1 when it does not start with a letter or "_".
int32_t GetIdentifierLength(const char* text);
// The length of "[" digits "]" (2 for "[]"), -1 when text is not such a step.
int32_t GetIndexStepLength(const char* text);
SCHEMA_FIELD* WalkFieldPath(const SCHEMA_FIELD_PARSE_INFO* steps, SCHEMA_FIELD* start);
SCHEMA_FIELD* FindNamedMember(const SCHEMA_FIELD_STR_PARSE_INFO* step, SCHEMA_FIELD* field);

// The path texts: out is set to "" first and always terminated, holding at most length - 1 characters (a
// longer path is cut); each returns out. A length of 0 leaves out untouched.
// Display path from just below stop down to field ("Name" with the record's root as stop).
char* GetFieldName(const SCHEMA_FIELD* field, char* out, uint16_t length, const SCHEMA_FIELD* stop);
// Display path from the root of the field's tree, the root's name first.
char* GetFieldFullName(const SCHEMA_FIELD* field, char* out, uint16_t length);
// Identifier path (letters, digits and "_") from the root, the root's name first.
char* GetFieldId(const SCHEMA_FIELD* field, char* out, uint16_t length);
// Identifier path from the field's enclosing table down (from the root when there is none): the object part
// of every property-index key.
char* GetFieldLevel1Id(const SCHEMA_FIELD* field, char* out, uint16_t length);
// The nearest ancestor-or-self that is a table, or null.
const SCHEMA_FIELD* FindEnclosingTable(const SCHEMA_FIELD* field);

// Appends at most length - 1 - strlen(out) characters of component and a NUL; returns the previous length.
uint16_t AppendPathText(const char* component, char* out, uint16_t length);
