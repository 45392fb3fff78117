// The factory through which every field of a record's tree is made from its descriptor. Container and
// repeating fields call it back for their members and elements, so creating the root creates the whole tree.
// The factory owns nothing it makes: every field belongs to its parent (or, for the root, to the record).
#pragma once

#include "foundation/memory/pool.h"
#include "schema/field.h"
#include "schema/field_info.h"

class SCHEMA_FACTORY : public NEW_VIA_POOL {
public:
    SCHEMA_FACTORY() = default;
    virtual ~SCHEMA_FACTORY() = default;
    SCHEMA_FACTORY(const SCHEMA_FACTORY&) = delete;
    SCHEMA_FACTORY& operator=(const SCHEMA_FACTORY&) = delete;

    // A new field for the descriptor in pool, with its whole subtree built; never null (an unusable
    // descriptor or an exhausted pool is fatal).
    virtual SCHEMA_FIELD* CreateField(POOL* pool, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) = 0;
    // CreateField in the factory's own pool.
    virtual SCHEMA_FIELD* CreateFieldInOwnPool(SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) = 0;
};
