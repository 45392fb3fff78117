// List storage: the item table with its count and cursor, the list-array's view of its elements, and the
// memory storage of a list whose later batches of items live in growth pools of their own on the heap.
// A storage never moves an item: values move by Assign, growth copies only the table of pointers.
#include "schema/list_storage.h"

#include <cstring>

#include "foundation/memory/fatal_error.h"
#include "foundation/memory/pool_sizes.h"
#include "foundation/messages/message_handler.h"
#include "foundation/port/memory.h"
#include "schema/repeating_fields.h"

// ---------------------------------------------------------------- TABLE_LIST_DATA_INTERFACE

TABLE_LIST_DATA_INTERFACE::TABLE_LIST_DATA_INTERFACE(SCHEMA_REPEATING_FIELD* owner, SCHEMA_FIELD** table,
                                                     int32_t room)
    : repeatingOwner(owner), items(table), capacity(room) {}

SCHEMA_FIELD* TABLE_LIST_DATA_INTERFACE::ItemAt(int32_t index) const {
    return index >= 0 && index < capacity ? items[index] : nullptr;
}

SCHEMA_FIELD* TABLE_LIST_DATA_INTERFACE::Buffer() const {
    return repeatingOwner->GetCurrent();
}

int32_t TABLE_LIST_DATA_INTERFACE::GetCount() {
    Refresh();
    return count;
}

int16_t TABLE_LIST_DATA_INTERFACE::IsAtEnd() {
    Refresh();
    return cursor >= count ? 1 : 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::First() {
    Refresh();
    if (count == 0) return -1;
    cursor = 0;
    return 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::Prev() {
    if (cursor <= 0) return -1;
    --cursor;
    return 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::Next() {
    Refresh();
    if (cursor + 1 >= count) return -1;
    ++cursor;
    return 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::Last() {
    Refresh();
    if (count == 0) return -1;
    cursor = count - 1;
    return 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::GoTo(int32_t index) {
    Refresh();
    if (index < 0 || index >= count) return -1;
    cursor = index;
    return 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::Load(SCHEMA_FIELD* target) {
    if (cursor < 0) return -1;
    if (target == nullptr) target = Buffer();
    return target->Assign(*items[cursor]);
}

int16_t TABLE_LIST_DATA_INTERFACE::BeginInsert() {
    inserting = 1;
    return 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::BeginUpdate() {
    inserting = 0;
    return 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::EndEdit() {
    inserting = 0;
    return 0;
}

int16_t TABLE_LIST_DATA_INTERFACE::Clear() {
    count = 0;
    cursor = -1;
    inserting = 0;
    return 0;
}

// Values move down by copying; the item objects stay where they are.
int16_t TABLE_LIST_DATA_INTERFACE::Remove() {
    Refresh();
    if (inserting != 0) {  // cancels a begun insert, removes nothing
        inserting = 0;
        return 0;
    }
    if (cursor == -1) return -1;
    --count;
    for (int32_t i = cursor; i < count; ++i) items[i]->Assign(*items[i + 1]);
    if (cursor >= count) cursor = count - 1;
    Vacated(count);
    return 0;
}

// A refused Assign leaves the count and the inserting flag as they were.
int16_t TABLE_LIST_DATA_INTERFACE::Store(SCHEMA_FIELD* source) {
    Refresh();
    if (source == nullptr) source = Buffer();
    int32_t target = cursor;
    if (inserting != 0) {
        if (count == capacity && MakeRoom() < 0) return -1;
        target = count;
    } else if (target == -1) {
        return -1;
    }
    const int16_t result = items[target]->Assign(*source);
    if (result >= 0 && inserting != 0) {
        inserting = 0;
        ++count;
    }
    return result;
}

// ---------------------------------------------------------------- ARRAY_LIST_DATA_INTERFACE

BASE_ARRAY_LIST_DATA_INTERFACE::BASE_ARRAY_LIST_DATA_INTERFACE(SCHEMA_LIST_ARRAY_FIELD* listArray,
                                                               SCHEMA_FIELD** elements, uint16_t dimension)
    : TABLE_LIST_DATA_INTERFACE(listArray, elements, dimension), owner(listArray) {}

ARRAY_LIST_DATA_INTERFACE::ARRAY_LIST_DATA_INTERFACE(SCHEMA_LIST_ARRAY_FIELD* listArray, SCHEMA_FIELD** elements,
                                                     uint16_t dimension)
    : BASE_ARRAY_LIST_DATA_INTERFACE(listArray, elements, dimension) {}

int16_t ARRAY_LIST_DATA_INTERFACE::Clear() {
    TABLE_LIST_DATA_INTERFACE::Clear();
    for (int32_t i = 0; i < capacity; ++i) items[i]->SetBlank();
    countValid = 1;
    return 0;
}

void ARRAY_LIST_DATA_INTERFACE::ResetCount(int16_t valid) {
    count = 0;
    cursor = -1;
    countValid = valid;
}

int32_t ARRAY_LIST_DATA_INTERFACE::LastNonblankRow() {
    if (TraceMessageHandler != nullptr) MessageInfo(TraceMessageHandler, "LastNonblankRow\n");
    for (int32_t i = capacity - 1; i >= 0; --i)
        if (items[i]->IsBlank() == 0) return i;
    return -1;
}

// Blank elements before the last non-blank one are items of the list.
void ARRAY_LIST_DATA_INTERFACE::Recount() {
    count = LastNonblankRow() + 1;
    countValid = 1;
    if (cursor >= count) cursor = count - 1;
}

void ARRAY_LIST_DATA_INTERFACE::Refresh() {
    if (countValid == 0) Recount();
}

// The trailing elements stay blank, so a later recount agrees with the count.
void ARRAY_LIST_DATA_INTERFACE::Vacated(int32_t index) {
    items[index]->SetBlank();
}

// ---------------------------------------------------------------- MEM_LIST_DATA_INTERFACE

namespace {

constexpr int64_t POINTER_SIZE = static_cast<int64_t>(sizeof(SCHEMA_FIELD*));

uint16_t MaxItemsOf(const SCHEMA_LIST_FIELD* list) {
    return list->GetInfo()->maxItems;
}

}  // namespace

MEM_LIST_DATA_INTERFACE::MEM_LIST_DATA_INTERFACE(SCHEMA_LIST_FIELD* list, SCHEMA_FACTORY* factory)
    : TABLE_LIST_DATA_INTERFACE(list, nullptr, 0), owner(list), schemaFactory(factory), tableRoom(0) {
    CreateInitialItems();
}

MEM_LIST_DATA_INTERFACE::~MEM_LIST_DATA_INTERFACE() {
    DeleteItems();
}

// The first batch is measured as it is made: the growth pools are sized from what an item really takes here.
void MEM_LIST_DATA_INTERFACE::CreateInitialItems() {
    const uint16_t maxItems = MaxItemsOf(owner);
    capacity = maxItems != 0 ? maxItems : LIST_INITIAL_ITEMS;
    POOL* pool = ::PoolOf(this);
    items = static_cast<SCHEMA_FIELD**>(pool->Allocate(static_cast<int32_t>(capacity * POINTER_SIZE)));
    tableRoom = capacity;
    const int32_t before = pool->Used();
    CreateItems(pool, capacity, 0);
    bytesPerItem = (pool->Used() - before) / capacity + LIST_ITEM_SLACK;
}

void MEM_LIST_DATA_INTERFACE::CreateItems(POOL* pool, int32_t n, int32_t first) {
    SCHEMA_FIELD_INFO* element = owner->GetInfo()->element;
    for (int32_t i = 0; i < n; ++i) items[first + i] = schemaFactory->CreateField(pool, element, nullptr);
}

int16_t MEM_LIST_DATA_INTERFACE::MakeRoom() {
    if (MaxItemsOf(owner) != 0) return -1;
    return Grow(LIST_GROWTH_ITEMS);
}

int16_t MEM_LIST_DATA_INTERFACE::EnsureTableRoom(int32_t n) {
    if (n <= tableRoom) return 0;
    int64_t room = static_cast<int64_t>(tableRoom) * 2;
    if (room < n) room = n;
    if (room * POINTER_SIZE > INT32_MAX) return -1;
    auto* table = static_cast<SCHEMA_FIELD**>(SystemAllocate(static_cast<size_t>(room * POINTER_SIZE)));
    // Memory the system cannot give ends the process, as everywhere: a list refused for want of it would
    // become a load message that the submission does not have.
    if (table == nullptr) OutOfMemory();
    memcpy(table, items, static_cast<size_t>(capacity * POINTER_SIZE));
    if (tableOnHeap != 0) SystemFree(items);
    items = table;
    tableRoom = static_cast<int32_t>(room);
    tableOnHeap = 1;
    return 0;
}

// Existing items keep their addresses. A growth pool is known only by the items made in it.
int16_t MEM_LIST_DATA_INTERFACE::Grow(int32_t by) {
    const int64_t newCapacity = static_cast<int64_t>(capacity) + by;
    const int64_t poolSize = static_cast<int64_t>(bytesPerItem) * by + POOL_ALIGNMENT + LIST_GROWTH_POOL_EXTRA;
    if (newCapacity > INT32_MAX || poolSize > INT32_MAX) return -1;
    if (EnsureTableRoom(static_cast<int32_t>(newCapacity)) < 0) return -1;
    POOL* pool = new POOL(static_cast<int32_t>(poolSize));  // none: "Cannot allocate pool"
    CreateItems(pool, by, capacity);
    capacity = static_cast<int32_t>(newCapacity);
    return 0;
}

// Items go last first, the reverse of their creation in every pool; a growth pool is destroyed as soon as
// the first item made in it is gone.
void MEM_LIST_DATA_INTERFACE::DeleteItems() {
    POOL* ownPool = ::PoolOf(this);
    for (int32_t i = capacity - 1; i >= 0; --i) {
        POOL* pool = ::PoolOf(items[i]);
        delete items[i];
        items[i] = nullptr;
        const bool firstOfPool = i == 0 || ::PoolOf(items[i - 1]) != pool;
        if (pool != ownPool && firstOfPool) delete pool;
    }
    if (tableOnHeap != 0) SystemFree(items);
    items = nullptr;
    capacity = 0;
    count = 0;
    cursor = -1;
}

// ---------------------------------------------------------------- MEM_LIST_DATA_INTERFACE_FACTORY

LIST_DATA_INTERFACE* MEM_LIST_DATA_INTERFACE_FACTORY::Create(SCHEMA_LIST_FIELD* list) {
    POOL* storagePool = pool != nullptr ? pool : ::PoolOf(list);
    return new (storagePool) MEM_LIST_DATA_INTERFACE(list, schemaFactory);
}
