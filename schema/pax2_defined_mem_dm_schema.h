// The record the library validates: built from one table of the schema file "VUDE.PAX", numbered, with the
// property index "VUDE.IDX" behind its properties; the "astext" variant also answers the description of a
// coded value from the code-to-text index. Everything it makes lives in its own pool, given back in reverse.
#pragma once

#include <cstdint>

#include "schema/field.h"
#include "schema/field_info.h"
#include "schema/list_storage.h"
#include "schema/memo_fields.h"
#include "schema/record.h"
#include "schema/standard_factory.h"

class AS_TEXT_READER;

class PAX2_DEFINED_MEM_DM_SCHEMA : public MEM_DM_SCHEMA {
public:
    // A table that cannot be loaded is fatal: the run cannot proceed without its record.
    PAX2_DEFINED_MEM_DM_SCHEMA(const char* schemaPath, uint16_t table, const char* propertyPath);
    ~PAX2_DEFINED_MEM_DM_SCHEMA() override;

    MEM_BLOB_DATA_INTERFACE_FACTORY* blobFactory = nullptr;
    MEM_LIST_DATA_INTERFACE_FACTORY* listFactory = nullptr;
    STANDARD_SCHEMA_FACTORY* schemaFactory = nullptr;
    SCHEMA_FIELD_INFO* descriptorTree = nullptr;
    SCHEMA_FIELD* rootField = nullptr;
};

class PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT : public PAX2_DEFINED_MEM_DM_SCHEMA {
public:
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT(const char* schemaPath, uint16_t table, const char* propertyPath)
        : PAX2_DEFINED_MEM_DM_SCHEMA(schemaPath, table, propertyPath) {}

    // "astext" (any letter case): the description of the field's coded value.
    int16_t GetFieldProperty(SCHEMA_FIELD* field, const char* name, char* out, uint16_t length) override;
    // "IsSchemaWithAsText" (any letter case): 1 for every field.
    int16_t GetFieldBoolProperty(SCHEMA_FIELD* field, const char* name) override;

    // -1 (out untouched) without a reader, else the reader's answer.
    int16_t GetAsText(SCHEMA_FIELD* field, char* out, uint16_t length);

    AS_TEXT_READER* asTextReader = nullptr;  // not owned: whoever attaches a reader deletes it
};
