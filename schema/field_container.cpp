// Container fields: children built in member order after the container in its pool and deleted last first,
// so the pool is given back in the reverse order of taking.
#include "schema/field_container.h"

SCHEMA_FIELD_CONTAINER::SCHEMA_FIELD_CONTAINER(SCHEMA_FIELD_INFO_CONTAINER* info, SCHEMA_FACTORY* factory,
                                               SCHEMA_FIELD* parentField)
    : SCHEMA_DATALESS_FIELD(parentField) {
    CreateChildren(info, factory);
}

SCHEMA_FIELD_CONTAINER::~SCHEMA_FIELD_CONTAINER() {
    DeleteChildren();
}

void SCHEMA_FIELD_CONTAINER::CreateChildren(SCHEMA_FIELD_INFO_CONTAINER* info, SCHEMA_FACTORY* factory) {
    POOL* pool = ::PoolOf(this);
    count = info->memberCount;
    children = static_cast<SCHEMA_FIELD**>(pool->Allocate(static_cast<int32_t>(count * sizeof(SCHEMA_FIELD*))));
    for (uint16_t i = 0; i < count; ++i) children[i] = nullptr;
    for (uint16_t i = 0; i < count; ++i) children[i] = factory->CreateField(pool, info->members[i], this);
}

void SCHEMA_FIELD_CONTAINER::DeleteChildren() {
    for (uint16_t i = count; i > 0; --i) {
        delete children[i - 1];
        children[i - 1] = nullptr;
    }
}

int16_t SCHEMA_FIELD_CONTAINER::Assign(const SCHEMA_FIELD& source) {
    if (!IsContainerType(source.GetInfo()->GetType())) return -1;
    const auto& container = static_cast<const SCHEMA_FIELD_CONTAINER&>(source);
    if (container.count > count) return -1;
    for (uint16_t i = 0; i < container.count; ++i)
        if (children[i]->Assign(*container.children[i]) < 0) return -1;
    return 0;
}

int16_t SCHEMA_FIELD_CONTAINER::IsValued() const {
    for (uint16_t i = 0; i < count; ++i)
        if (children[i]->IsValued() != 0) return 1;
    return 0;
}

int16_t SCHEMA_FIELD_CONTAINER::IsBlank() const {
    for (uint16_t i = 0; i < count; ++i)
        if (children[i]->IsBlank() == 0) return 0;
    return 1;
}

// The children's notices mark the container; a child that refuses does not stop the others.
int16_t SCHEMA_FIELD_CONTAINER::SetBlank() {
    int16_t result = 0;
    for (uint16_t i = 0; i < count; ++i)
        if (children[i]->IsBlank() == 0 && children[i]->SetBlank() < 0) result = -1;
    return result;
}

void SCHEMA_FIELD_CONTAINER::Reset() {
    for (uint16_t i = 0; i < count; ++i) children[i]->Reset();
    flags &= static_cast<uint8_t>(~FIELD_MODIFIED_BIT);
}

void SCHEMA_FIELD_CONTAINER::SetModified(int16_t flag) {
    if (flag != 0) {
        flags |= FIELD_MODIFIED_BIT;
        if (parent != nullptr) parent->ChildChanged(this, 1);
        return;
    }
    flags &= static_cast<uint8_t>(~FIELD_MODIFIED_BIT);
    for (uint16_t i = 0; i < count; ++i) children[i]->SetModified(0);
}

void SCHEMA_FIELD_CONTAINER::ChildChanged(SCHEMA_FIELD* changed, int16_t flag) {
    if (flag != 0) flags |= FIELD_MODIFIED_BIT;
    if (parent != nullptr) parent->ChildChanged(changed, flag);
}

// ---------------------------------------------------------------- MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER

void MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER::SetModified(int16_t flag) {
    SCHEMA_FIELD_CONTAINER::SetModified(flag);
    if (flag != 0) handler.Call(this, this);
}

// The parent hears of the change before this container's own handler, so the outermost handler runs first.
void MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER::ChildChanged(SCHEMA_FIELD* changed, int16_t flag) {
    SCHEMA_FIELD_CONTAINER::ChildChanged(changed, flag);
    handler.Call(this, changed);
}
