// The container fields (link, aggregate, table, union): one child per member of the descriptor, in member
// order, owned and deleted last first. Their state is their children's; the root table or union also tells
// the record of every change through its MODIFICATION_HANDLER.
#pragma once

#include <cstdint>

#include "schema/field.h"
#include "schema/field_factory.h"
#include "schema/field_info.h"

class SCHEMA_FIELD_CONTAINER : public SCHEMA_DATALESS_FIELD {
public:
    // Builds one child per member through the factory, in the container's own pool.
    SCHEMA_FIELD_CONTAINER(SCHEMA_FIELD_INFO_CONTAINER* info, SCHEMA_FACTORY* factory, SCHEMA_FIELD* parentField);
    ~SCHEMA_FIELD_CONTAINER() override;

    // Member by member, by position; -1 for a source that is not a container or has more members.
    int16_t Assign(const SCHEMA_FIELD& source) override;
    int16_t IsValued() const override;
    int16_t IsBlank() const override;
    int16_t SetBlank() override;
    void Reset() override;
    int16_t IsModified() const override { return (flags & FIELD_MODIFIED_BIT) != 0 ? 1 : 0; }
    void SetModified(int16_t flag) override;
    SCHEMA_FIELD_INFO_CONTAINER* GetInfo() const override = 0;
    void ChildChanged(SCHEMA_FIELD* changed, int16_t flag) override;

    void CreateChildren(SCHEMA_FIELD_INFO_CONTAINER* info, SCHEMA_FACTORY* factory);
    void DeleteChildren();

    uint16_t GetChildCount() const { return count; }
    SCHEMA_FIELD* GetChild(uint16_t index) const { return index < count ? children[index] : nullptr; }

    uint8_t flags = 0;  // bit 7 modified
    SCHEMA_FIELD** children = nullptr;
    uint16_t count = 0;
};

class SCHEMA_LINK_FIELD : public SCHEMA_FIELD_CONTAINER {
public:
    SCHEMA_LINK_FIELD(SCHEMA_LINK_FIELD_INFO* descriptor, SCHEMA_FACTORY* factory, SCHEMA_FIELD* parentField)
        : SCHEMA_FIELD_CONTAINER(descriptor, factory, parentField), info(descriptor) {}
    SCHEMA_LINK_FIELD_INFO* GetInfo() const override { return info; }

    SCHEMA_LINK_FIELD_INFO* info;
};

class SCHEMA_AGGREGATE_FIELD : public SCHEMA_FIELD_CONTAINER {
public:
    SCHEMA_AGGREGATE_FIELD(SCHEMA_AGGREGATE_FIELD_INFO* descriptor, SCHEMA_FACTORY* factory, SCHEMA_FIELD* parentField)
        : SCHEMA_FIELD_CONTAINER(descriptor, factory, parentField), info(descriptor) {}
    SCHEMA_AGGREGATE_FIELD_INFO* GetInfo() const override { return info; }

    SCHEMA_AGGREGATE_FIELD_INFO* info;
};

class MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER;

// The record's hook on its root container: called once for every change that reaches it, inside the call
// that made the change. The callback's result is ignored.
typedef int16_t (*MODIFICATION_CALLBACK)(MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER* container,
                                         SCHEMA_FIELD* changed, void* userData);

struct MODIFICATION_HANDLER {
    void Set(MODIFICATION_CALLBACK newCallback, void* newUserData) {
        callback = newCallback;
        userData = newUserData;
    }
    void Call(MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER* container, SCHEMA_FIELD* changed) const {
        if (callback != nullptr) callback(container, changed, userData);
    }

    MODIFICATION_CALLBACK callback = nullptr;
    void* userData = nullptr;
};

// Tables and unions: containers that may serve as a record's root and then call the record's handler.
class MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER : public SCHEMA_FIELD_CONTAINER {
public:
    MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER(SCHEMA_FIELD_INFO_CONTAINER* info, SCHEMA_FACTORY* factory,
                                                 SCHEMA_FIELD* parentField)
        : SCHEMA_FIELD_CONTAINER(info, factory, parentField) {}

    void SetModified(int16_t flag) override;
    void ChildChanged(SCHEMA_FIELD* changed, int16_t flag) override;

    void SetHandler(MODIFICATION_CALLBACK callback, void* userData) { handler.Set(callback, userData); }

    MODIFICATION_HANDLER handler;
};

class SCHEMA_TABLE : public MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER {
public:
    SCHEMA_TABLE(SCHEMA_TABLE_INFO* descriptor, SCHEMA_FACTORY* factory, SCHEMA_FIELD* parentField)
        : MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER(descriptor, factory, parentField), info(descriptor) {}
    SCHEMA_TABLE_INFO* GetInfo() const override { return info; }

    SCHEMA_TABLE_INFO* info;
};

// Its children are the root fields of the member tables.
class SCHEMA_UNION : public MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER {
public:
    SCHEMA_UNION(SCHEMA_UNION_INFO* descriptor, SCHEMA_FACTORY* factory, SCHEMA_FIELD* parentField)
        : MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER(descriptor, factory, parentField), info(descriptor) {}
    SCHEMA_UNION_INFO* GetInfo() const override { return info; }

    SCHEMA_UNION_INFO* info;
};
