// The repeating fields: arrays, lists and list-arrays. Elements, the buffer and the storage are made with
// the field in its pool and deleted in the reverse order; editing a list never makes or deletes a field.
#include "schema/repeating_fields.h"

namespace {

// Calls copy(item) for each non-blank element or item of a repeating source, in order, until copy answers
// a negative status, and puts the source's cursor back. Reading a list source commits its modified buffer.
template <typename COPY>
int16_t CopyNonblankItems(const SCHEMA_FIELD& source, COPY copy) {
    // The source is only logically const: its cursor moves and comes back.
    auto& from = const_cast<SCHEMA_REPEATING_FIELD&>(static_cast<const SCHEMA_REPEATING_FIELD&>(source));
    const int32_t saved = from.GetCurrentIndex();
    int16_t status = 0;
    for (int16_t r = from.First(); status >= 0 && r >= 0; r = from.Next()) {
        const SCHEMA_FIELD* item = from.GetCurrent();
        if (item->IsBlank() == 0) status = copy(*item);
    }
    if (saved >= 0) from.GoTo(saved);
    else from.Last();
    return status;
}

bool Repeats(const SCHEMA_FIELD& source) {
    return IsRepeatingType(source.GetInfo()->GetType());
}

// Packs the source's non-blank values into the elements from the front; -1 at the first refusal or when
// the elements run out. What was copied stays.
int16_t AssignElements(SCHEMA_FIELD& target, SCHEMA_FIELD** elements, uint16_t dimension,
                       const SCHEMA_FIELD& source) {
    if (!Repeats(source)) return -1;
    target.SetBlank();
    uint16_t next = 0;
    return CopyNonblankItems(source, [&](const SCHEMA_FIELD& item) -> int16_t {
        if (next >= dimension) return -1;
        return elements[next++]->Assign(item) < 0 ? -1 : 0;
    });
}

SCHEMA_FIELD** CreateElements(SCHEMA_FIELD* owner, SCHEMA_FACTORY* factory, SCHEMA_FIELD_INFO* element,
                              uint16_t dimension) {
    POOL* pool = ::PoolOf(owner);
    auto** elements =
        static_cast<SCHEMA_FIELD**>(pool->Allocate(static_cast<int32_t>(dimension * sizeof(SCHEMA_FIELD*))));
    for (uint16_t i = 0; i < dimension; ++i) elements[i] = factory->CreateField(pool, element, owner);
    return elements;
}

void DeleteElements(SCHEMA_FIELD** elements, uint16_t dimension) {
    for (uint16_t i = dimension; i > 0; --i) delete elements[i - 1];
}

// -1 when any element answered negative; every element is called.
int16_t BlankElements(SCHEMA_FIELD** elements, uint16_t dimension) {
    int16_t result = 0;
    for (uint16_t i = 0; i < dimension; ++i)
        if (elements[i]->SetBlank() < 0) result = -1;
    return result;
}

void ResetElements(SCHEMA_FIELD** elements, uint16_t dimension) {
    for (uint16_t i = 0; i < dimension; ++i) elements[i]->Reset();
}

void LowerElements(SCHEMA_FIELD** elements, uint16_t dimension) {
    for (uint16_t i = 0; i < dimension; ++i) elements[i]->SetModified(0);
}

// Whether the descriptor, or any below it, repeats.
bool HoldsRepeating(const SCHEMA_FIELD_INFO* info) {
    const uint16_t type = info->GetType();
    if (IsRepeatingType(type)) return true;
    if (!IsContainerType(type)) return false;
    const auto* container = static_cast<const SCHEMA_FIELD_INFO_CONTAINER*>(info);
    for (uint16_t i = 0; i < container->memberCount; ++i)
        if (container->members[i] != nullptr && HoldsRepeating(container->members[i])) return true;
    return false;
}

}  // namespace

void SCHEMA_REPEATING_FIELD::RaiseOrLowerFlag(int16_t flag) {
    if (flag != 0) flags |= FIELD_MODIFIED_BIT;
    else flags &= static_cast<uint8_t>(~FIELD_MODIFIED_BIT);
}

// ---------------------------------------------------------------- SCHEMA_ARRAY_FIELD

SCHEMA_ARRAY_FIELD::SCHEMA_ARRAY_FIELD(SCHEMA_ARRAY_FIELD_INFO* descriptor, SCHEMA_FACTORY* factory,
                                       SCHEMA_FIELD* parentField)
    : SCHEMA_REPEATING_FIELD(parentField), info(descriptor) {
    elements = CreateElements(this, factory, info->element, info->dimension);
}

SCHEMA_ARRAY_FIELD::~SCHEMA_ARRAY_FIELD() {
    DeleteElements(elements, info->dimension);
}

int16_t SCHEMA_ARRAY_FIELD::Assign(const SCHEMA_FIELD& source) {
    return AssignElements(*this, elements, info->dimension, source);
}

int16_t SCHEMA_ARRAY_FIELD::IsValued() const {
    for (uint16_t i = 0; i < info->dimension; ++i)
        if (elements[i]->IsValued() != 0) return 1;
    return 0;
}

int16_t SCHEMA_ARRAY_FIELD::IsBlank() const {
    for (uint16_t i = 0; i < info->dimension; ++i)
        if (elements[i]->IsBlank() == 0) return 0;
    return 1;
}

int16_t SCHEMA_ARRAY_FIELD::SetBlank() {
    return BlankElements(elements, info->dimension);
}

void SCHEMA_ARRAY_FIELD::Reset() {
    ResetElements(elements, info->dimension);
    RaiseOrLowerFlag(0);
}

void SCHEMA_ARRAY_FIELD::SetModified(int16_t flag) {
    RaiseOrLowerFlag(flag);
    if (flag == 0) LowerElements(elements, info->dimension);
    if (flag != 0 && parent != nullptr) parent->ChildChanged(this, 1);
}

void SCHEMA_ARRAY_FIELD::ChildChanged(SCHEMA_FIELD* changed, int16_t flag) {
    if (flag != 0) RaiseOrLowerFlag(1);
    SCHEMA_FIELD::ChildChanged(changed, flag);
}

int16_t SCHEMA_ARRAY_FIELD::First() {
    if (info->dimension == 0) return -1;
    cursor = 0;
    return 0;
}

int16_t SCHEMA_ARRAY_FIELD::Prev() {
    if (cursor == 0) return -1;
    --cursor;
    return 0;
}

int16_t SCHEMA_ARRAY_FIELD::Next() {
    if (cursor + 1 >= info->dimension) return -1;
    ++cursor;
    return 0;
}

int16_t SCHEMA_ARRAY_FIELD::Last() {
    if (info->dimension == 0) return -1;
    cursor = static_cast<uint16_t>(info->dimension - 1);
    return 0;
}

int16_t SCHEMA_ARRAY_FIELD::GoTo(int32_t index) {
    if (index < 0 || index >= info->dimension) return -1;
    cursor = static_cast<uint16_t>(index);
    return 0;
}

SCHEMA_FIELD* SCHEMA_ARRAY_FIELD::GetCurrent() {
    return GetElement(cursor);
}

// ---------------------------------------------------------------- SCHEMA_BASE_LIST_FIELD

int16_t SCHEMA_BASE_LIST_FIELD::IsValued() const {
    return storage->GetCount() > 0 ? 1 : buffer->IsValued();
}

int16_t SCHEMA_BASE_LIST_FIELD::IsBlank() const {
    return storage->GetCount() > 0 ? 0 : buffer->IsBlank();
}

int32_t SCHEMA_BASE_LIST_FIELD::GetCurrentIndex() {
    return pending != 0 ? storage->GetCount() : storage->GetCurrentIndex();
}

void SCHEMA_BASE_LIST_FIELD::ShowFirstOrNew() {
    if (storage->GetCount() > 0) First();
    else StartNewItem();
}

int16_t SCHEMA_BASE_LIST_FIELD::StartNewItem() {
    loadedItem = -1;
    if (buffer->SetBlank() < 0) return -1;
    buffer->SetModified(0);
    pending = 1;
    return 0;
}

int16_t SCHEMA_BASE_LIST_FIELD::LoadCurrent() {
    busy = 1;
    const bool empty = storage->GetCount() == 0;
    const int16_t result = empty ? buffer->SetBlank() : storage->Load(buffer);
    if (result >= 0) buffer->SetModified(0);
    pending = empty ? 1 : 0;
    busy = 0;
    loadedItem = keepsLoadedItem && !empty && result >= 0 ? storage->GetCurrentIndex() : -1;
    return result;
}

int16_t SCHEMA_BASE_LIST_FIELD::ShowCurrent() {
    if (loadedItem >= 0 && pending == 0 && loadedItem == storage->GetCurrentIndex()) return 0;
    return LoadCurrent();
}

// A committed new item goes after the last stored one; the storage's cursor does not move to it and the
// buffer keeps its values. A refusal leaves pending and the buffer's modified flag as they were.
int16_t SCHEMA_BASE_LIST_FIELD::CommitBuffer() {
    loadedItem = -1;
    if (pending != 0 && IsFull()) return -1;
    if (pending != 0) storage->BeginInsert();
    else storage->BeginUpdate();
    const int16_t result = StoreBuffer();
    if (result < 0) return result;
    pending = 0;
    buffer->SetModified(0);
    SetModified(1);
    return 0;
}

int16_t SCHEMA_BASE_LIST_FIELD::Move(int16_t (LIST_DATA_INTERFACE::*move)()) {
    if (MoveRefused()) return -1;
    if (AutoCommit() < 0) return -1;
    if ((storage->*move)() < 0) return -1;
    return ShowCurrent();
}

// The pending item is the one asked for when i is the index it will get.
int16_t SCHEMA_BASE_LIST_FIELD::GoTo(int32_t index) {
    if (pending != 0 && index == storage->GetCount()) return 0;
    if (AutoCommit() < 0) return -1;
    if (storage->GoTo(index) < 0) return -1;
    return ShowCurrent();
}

int16_t SCHEMA_BASE_LIST_FIELD::AppendItem() {
    if (AutoCommit() < 0) return -1;
    if (IsFull()) return -1;
    return StartNewItem();
}

int16_t SCHEMA_BASE_LIST_FIELD::DeleteItem() {
    loadedItem = -1;
    if (pending != 0) {
        // Nothing of the pending item is stored.
        pending = 0;
        buffer->SetModified(0);
        return storage->GetCount() > 0 ? Last() : StartNewItem();
    }
    if (storage->Remove() < 0) return -1;
    const int16_t result = LoadCurrent();
    SetModified(1);
    if (result >= 0) buffer->SetModified(0);
    return result;
}

int16_t SCHEMA_BASE_LIST_FIELD::Reload() {
    return pending != 0 ? StartNewItem() : LoadCurrent();
}

int16_t SCHEMA_BASE_LIST_FIELD::Commit() {
    return CommitBuffer();
}

// While an item is pending the storage's cursor stays on index, which GetCurrentIndex does not show.
int16_t SCHEMA_BASE_LIST_FIELD::LoadItem(int32_t index, SCHEMA_FIELD* target) {
    loadedItem = -1;  // the target may be the buffer
    busy = 1;
    const int32_t saved = GetCurrentIndex();
    int16_t result = storage->GoTo(index);
    if (result >= 0) result = storage->Load(target);
    if (pending == 0) {
        // A buffer without a current item must not end up over item index, or its next commit would
        // overwrite that item.
        if (saved >= 0) storage->GoTo(saved);
        else storage->DropCursor();
    }
    busy = 0;
    return result;
}

bool SCHEMA_BASE_LIST_FIELD::InBuffer(const SCHEMA_FIELD* field) const {
    for (; field != nullptr && field != this; field = field->GetParent())
        if (field == buffer) return true;
    return false;
}

// ---------------------------------------------------------------- SCHEMA_LIST_FIELD

SCHEMA_LIST_FIELD::SCHEMA_LIST_FIELD(SCHEMA_LIST_FIELD_INFO* descriptor, SCHEMA_FACTORY* factory,
                                     LIST_DATA_INTERFACE_FACTORY* listFactory, SCHEMA_FIELD* parentField)
    : SCHEMA_BASE_LIST_FIELD(parentField), info(descriptor) {
    buffer = factory->CreateField(::PoolOf(this), info->element, this);
    storage = listFactory->Create(this);
    keepsLoadedItem = !HoldsRepeating(info->element);
    ShowFirstOrNew();
}

SCHEMA_LIST_FIELD::~SCHEMA_LIST_FIELD() {
    delete storage;
    delete buffer;
}

// Items are appended in the source's order; with a maximum, the first item beyond it ends the copy with -1.
int16_t SCHEMA_LIST_FIELD::Assign(const SCHEMA_FIELD& source) {
    if (!Repeats(source)) return -1;
    SetBlank();
    return CopyNonblankItems(source, [&](const SCHEMA_FIELD& item) -> int16_t {
        if (AppendItem() < 0 || buffer->Assign(item) < 0 || Commit() < 0) return -1;
        return 0;
    });
}

// An empty list is blanked without being marked (its buffer's own notice still travels up).
int16_t SCHEMA_LIST_FIELD::SetBlank() {
    loadedItem = -1;
    const int32_t n = storage->GetCount();
    if (n > 0 && storage->Clear() < 0) return -1;
    StartNewItem();
    if (n > 0) SetModified(1);
    return 0;
}

void SCHEMA_LIST_FIELD::Reset() {
    loadedItem = -1;
    storage->Clear();
    buffer->Reset();
    pending = 1;
    RaiseOrLowerFlag(0);
}

void SCHEMA_LIST_FIELD::SetModified(int16_t flag) {
    RaiseOrLowerFlag(flag);
    if (flag == 0) buffer->SetModified(0);
    if (flag != 0 && parent != nullptr) parent->ChildChanged(this, 1);
}

void SCHEMA_LIST_FIELD::ChildChanged(SCHEMA_FIELD* changed, int16_t) {
    if (busy != 0) return;
    loadedItem = -1;
    if (parent != nullptr) parent->ChildChanged(changed, 0);
}

bool SCHEMA_LIST_FIELD::IsFull() {
    return info->maxItems != 0 && storage->GetCount() >= info->maxItems;
}

// ---------------------------------------------------------------- SCHEMA_LIST_ARRAY_FIELD

SCHEMA_LIST_ARRAY_FIELD::SCHEMA_LIST_ARRAY_FIELD(SCHEMA_LIST_ARRAY_FIELD_INFO* descriptor, SCHEMA_FACTORY* factory,
                                                 SCHEMA_FIELD* parentField)
    : SCHEMA_BASE_LIST_FIELD(parentField), info(descriptor) {
    buffer = factory->CreateField(::PoolOf(this), info->element, this);
    elements = CreateElements(this, factory, info->element, info->dimension);
    storage = new (::PoolOf(this)) ARRAY_LIST_DATA_INTERFACE(this, elements, info->dimension);
    ShowFirstOrNew();
}

SCHEMA_LIST_ARRAY_FIELD::~SCHEMA_LIST_ARRAY_FIELD() {
    delete storage;
    DeleteElements(elements, info->dimension);
    delete buffer;
}

// Each element's notice marks the list-array and makes its count be recomputed; the new item that SetBlank
// started stays pending.
int16_t SCHEMA_LIST_ARRAY_FIELD::Assign(const SCHEMA_FIELD& source) {
    return AssignElements(*this, elements, info->dimension, source);
}

// Not marked directly: the notices of the elements that changed do that.
int16_t SCHEMA_LIST_ARRAY_FIELD::SetBlank() {
    storage->Clear();
    const int16_t result = BlankElements(elements, info->dimension);
    GetStorage()->ResetCount(1);
    StartNewItem();
    return result;
}

void SCHEMA_LIST_ARRAY_FIELD::Reset() {
    ResetElements(elements, info->dimension);
    GetStorage()->ResetCount(1);
    buffer->Reset();
    pending = 1;
    RaiseOrLowerFlag(0);
}

// Lowering reaches the elements but leaves the buffer alone.
void SCHEMA_LIST_ARRAY_FIELD::SetModified(int16_t flag) {
    RaiseOrLowerFlag(flag);
    if (flag == 0) LowerElements(elements, info->dimension);
    if (flag != 0 && busy == 0 && parent != nullptr) parent->ChildChanged(this, 1);
}

void SCHEMA_LIST_ARRAY_FIELD::ChildChanged(SCHEMA_FIELD* changed, int16_t flag) {
    if (changed == this || InBuffer(changed)) {
        if (busy == 0 && parent != nullptr) parent->ChildChanged(changed, 0);
        return;
    }
    if (flag != 0 && busy == 0) RaiseOrLowerFlag(1);
    if (busy == 2) return;  // the change is the commit's own Store
    GetStorage()->InvalidateCount();
    if (parent != nullptr) parent->ChildChanged(changed, flag);
}

bool SCHEMA_LIST_ARRAY_FIELD::IsFull() {
    return storage->GetCount() >= info->dimension;
}

int16_t SCHEMA_LIST_ARRAY_FIELD::IsBufferModified() {
    return busy != 0 ? 0 : SCHEMA_BASE_LIST_FIELD::IsBufferModified();
}

int16_t SCHEMA_LIST_ARRAY_FIELD::StoreBuffer() {
    busy = 2;
    const int16_t result = storage->Store(buffer);
    busy = 0;
    return result;
}
