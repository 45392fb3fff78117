// The standard field factory, which picks a field class by type code, and the numbering of a record's fields:
// every field below the root gets its position in a pre-order walk, fixed once when the record is built.
// The numbering never writes outside its table, whatever shape the descriptor tree has.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "schema/field.h"
#include "schema/field_factory.h"
#include "schema/field_info.h"

class BLOB_DATA_INTERFACE_FACTORY;
class LIST_DATA_INTERFACE_FACTORY;

// The answer for a field that has no number (and, where an operation allows it, the root).
constexpr uint16_t NO_FIELD_NUMBER = 0xFFFF;
// Numbers are 0 to 32767: the walk counts in 16 signed bits.
constexpr int32_t MAX_NUMBERED_FIELDS = 32768;

class STANDARD_SCHEMA_FACTORY : public SCHEMA_FACTORY {
public:
    // The factory owns none of the three; the record that makes it owns them all.
    STANDARD_SCHEMA_FACTORY(BLOB_DATA_INTERFACE_FACTORY* blobs, LIST_DATA_INTERFACE_FACTORY* lists, POOL* ownPool)
        : pool(ownPool), blobFactory(blobs), listFactory(lists) {}

    // An unknown type code (or no descriptor at all) is fatal: only a damaged schema has one.
    SCHEMA_FIELD* CreateField(POOL* target, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) override;
    SCHEMA_FIELD* CreateFieldInOwnPool(SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) override;
    // The string kind by subtype; an unknown subtype is fatal.
    SCHEMA_FIELD* CreateStringField(POOL* target, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent);

    POOL* pool;
    BLOB_DATA_INTERFACE_FACTORY* blobFactory;
    LIST_DATA_INTERFACE_FACTORY* listFactory;
};

// The number of fields the descriptor's subtree yields, itself included, in 16 bits as the numbering counts
// (0 for no descriptor). An unknown type code is fatal.
uint16_t CountFields(const SCHEMA_FIELD_INFO* info);
// The same count without the 16-bit wrap, saturating at INT32_MAX, to tell a tree too large to number.
int32_t CountFieldsWide(const SCHEMA_FIELD_INFO* info);

// A pre-order walk of a field tree: each field is visited before anything under it; a list contributes its
// current (buffer) element, a list-array its buffer element and then each element.
class SCHEMA_TRAVERSER : public NEW_VIA_POOL {
public:
    SCHEMA_TRAVERSER() = default;
    virtual ~SCHEMA_TRAVERSER() = default;
    SCHEMA_TRAVERSER(const SCHEMA_TRAVERSER&) = delete;
    SCHEMA_TRAVERSER& operator=(const SCHEMA_TRAVERSER&) = delete;

    void Traverse(SCHEMA_FIELD* field);

    virtual void Visit(SCHEMA_FIELD* field) = 0;
    // Fatal here: only a damaged descriptor has an unknown type.
    virtual void OnUnknownType(SCHEMA_FIELD* field);
};

// Fills a table with the fields of a walk, skipping the root (visited first).
class SCHEMA_EXPLODER : public SCHEMA_TRAVERSER {
public:
    SCHEMA_EXPLODER() = default;
    ~SCHEMA_EXPLODER() override = default;

    // count is the table's size; fields beyond it are counted but never stored.
    void Explode(SCHEMA_FIELD** table, uint16_t count, SCHEMA_FIELD* root);
    void Visit(SCHEMA_FIELD* field) override;

    int16_t counter = -1;  // fields visited so far, less one
    SCHEMA_FIELD** fields = nullptr;
    uint16_t limit = 0;
};

// The record's field table: fields[n] is the field with number n. Made once, after the root field, and
// deleted before it; the table lives in the object's pool right after the object.
class EXPLODED_SCHEMA : public NEW_VIA_POOL {
public:
    // A tree with more than MAX_NUMBERED_FIELDS fields below the root is a fatal schema fault.
    explicit EXPLODED_SCHEMA(SCHEMA_FIELD* root);
    EXPLODED_SCHEMA(const EXPLODED_SCHEMA&) = delete;
    EXPLODED_SCHEMA& operator=(const EXPLODED_SCHEMA&) = delete;

    void Allocate(uint16_t n);
    void Fill(SCHEMA_FIELD* root);

    // The field with number n, or null for a number outside the table.
    SCHEMA_FIELD* FieldAt(uint16_t n) const { return n < count ? fields[n] : nullptr; }
    // The number of field, or -1 when it is not in the table (the root included).
    int32_t IndexOf(const SCHEMA_FIELD* field) const;

    uint16_t count = 0;
    SCHEMA_FIELD** fields = nullptr;
};

// The first n below count with table[n] == field, else -1.
int32_t FindFieldIndex(SCHEMA_FIELD* const* table, uint16_t count, const SCHEMA_FIELD* field);
