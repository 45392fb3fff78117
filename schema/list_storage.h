// List storage: where the items of a list or list-array live, behind an item count, a cursor and whole-item
// copies in and out. Items are field objects that never move once made, so a pointer to one stays valid
// while the list grows; values enter and leave only as copies made with SCHEMA_FIELD::Assign.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "schema/field.h"
#include "schema/field_factory.h"

class SCHEMA_REPEATING_FIELD;
class SCHEMA_LIST_FIELD;
class SCHEMA_LIST_ARRAY_FIELD;

// A list without a maximum starts with room for this many items and grows by the second figure at a time.
constexpr int32_t LIST_INITIAL_ITEMS = 5;
constexpr int32_t LIST_GROWTH_ITEMS = 7;

// The storage interface. Status results are 0 or -1 (or the negative result of an item's Assign); nothing
// here writes a message. After every operation 0 <= count <= capacity and -1 <= cursor <= count - 1.
class LIST_DATA_INTERFACE : public NEW_VIA_POOL {
public:
    LIST_DATA_INTERFACE() = default;
    virtual ~LIST_DATA_INTERFACE() = default;
    LIST_DATA_INTERFACE(const LIST_DATA_INTERFACE&) = delete;
    LIST_DATA_INTERFACE& operator=(const LIST_DATA_INTERFACE&) = delete;

    virtual int32_t GetCount() = 0;
    virtual int16_t IsAtEnd() = 0;
    virtual int16_t IsAtStart() = 0;
    virtual int16_t First() = 0;
    virtual int16_t Prev() = 0;
    virtual int16_t Next() = 0;
    virtual int16_t Last() = 0;
    virtual int16_t GoTo(int32_t index) = 0;
    // The cursor, -1 when there is no current item.
    virtual int32_t GetCurrentIndex() = 0;
    // target.Assign(current item); a null target is the owner's buffer element.
    virtual int16_t Load(SCHEMA_FIELD* target) = 0;
    // The next Store appends instead of overwriting the current item.
    virtual int16_t BeginInsert() = 0;
    // Removes the current item, or only cancels a begun insert.
    virtual int16_t Remove() = 0;
    virtual int16_t Clear() = 0;
    virtual int16_t BeginUpdate() = 0;
    // Copies source (null: the owner's buffer element) into a new item or over the current one; the cursor
    // does not move, also not to an appended item.
    virtual int16_t Store(SCHEMA_FIELD* source) = 0;
    virtual int16_t EndEdit() = 0;
    // Leaves no item current, as after a Clear but with every item kept (used to put back a cursor of -1).
    virtual void DropCursor() = 0;
};

// The common behaviour of both storages: a table of item pointers with a count, a cursor and the inserting
// flag. The two kinds differ only in the hooks: whether the count must be recomputed before it is used, what
// an insert into a full table does, and what happens to the slot a removal vacates.
class TABLE_LIST_DATA_INTERFACE : public LIST_DATA_INTERFACE {
public:
    int32_t GetCount() override;
    int16_t IsAtEnd() override;
    int16_t IsAtStart() override { return cursor <= 0 ? 1 : 0; }
    int16_t First() override;
    int16_t Prev() override;
    int16_t Next() override;
    int16_t Last() override;
    int16_t GoTo(int32_t index) override;
    int32_t GetCurrentIndex() override { return cursor; }
    int16_t Load(SCHEMA_FIELD* target) override;
    int16_t BeginInsert() override;
    int16_t Remove() override;
    int16_t Clear() override;
    int16_t BeginUpdate() override;
    int16_t Store(SCHEMA_FIELD* source) override;
    int16_t EndEdit() override;
    void DropCursor() override { cursor = -1; }

    int32_t Capacity() const { return capacity; }
    int16_t IsInserting() const { return inserting; }
    // Item i, for the owner's inspection; null outside the table.
    SCHEMA_FIELD* ItemAt(int32_t index) const;

protected:
    TABLE_LIST_DATA_INTERFACE(SCHEMA_REPEATING_FIELD* owner, SCHEMA_FIELD** items, int32_t capacity);

    // Makes the count current before it is read.
    virtual void Refresh() {}
    // Room for one more item when the table is full: 0 when made, else -1.
    virtual int16_t MakeRoom() { return -1; }
    // After a removal: the slot at index, just beyond the new count, no longer holds an item.
    virtual void Vacated(int32_t) {}

    SCHEMA_FIELD* Buffer() const;

    SCHEMA_REPEATING_FIELD* repeatingOwner;  // not owned
    SCHEMA_FIELD** items;                    // capacity entries
    int32_t count = 0;
    int32_t cursor = -1;
    int16_t inserting = 0;
    int32_t capacity;
};

// The fixed element array of a list-array presented as a list.
class BASE_ARRAY_LIST_DATA_INTERFACE : public TABLE_LIST_DATA_INTERFACE {
protected:
    BASE_ARRAY_LIST_DATA_INTERFACE(SCHEMA_LIST_ARRAY_FIELD* owner, SCHEMA_FIELD** elements, uint16_t dimension);

    SCHEMA_LIST_ARRAY_FIELD* owner;  // not owned; so is the element table
};

// The list's length is one more than the position of its last non-blank element. It is recomputed only after
// an element changed outside a commit (the list-array then marks the count invalid).
class ARRAY_LIST_DATA_INTERFACE : public BASE_ARRAY_LIST_DATA_INTERFACE {
public:
    ARRAY_LIST_DATA_INTERFACE(SCHEMA_LIST_ARRAY_FIELD* owner, SCHEMA_FIELD** elements, uint16_t dimension);

    // Empties the list and blanks every element.
    int16_t Clear() override;

    // count 0, no cursor, count-valid = valid; no element changes and the inserting flag stays.
    void ResetCount(int16_t valid);
    void InvalidateCount() { countValid = 0; }
    int16_t IsCountValid() const { return countValid; }
    // The index of the last element that is not Blank, or -1; notes the search in the trace log.
    int32_t LastNonblankRow();
    void Recount();

protected:
    void Refresh() override;
    void Vacated(int32_t index) override;

    int16_t countValid = 1;
};

// The items of a list as field objects of its own, made through the schema factory without a parent. The
// first batch lives in the list's pool; later batches of LIST_GROWTH_ITEMS items each live in growth pools
// of their own on the heap, owned by the storage. The item table moves to the heap once it outgrows its
// first room and then doubles, so growth never copies more than the table of pointers.
class MEM_LIST_DATA_INTERFACE : public TABLE_LIST_DATA_INTERFACE {
public:
    MEM_LIST_DATA_INTERFACE(SCHEMA_LIST_FIELD* owner, SCHEMA_FACTORY* factory);
    ~MEM_LIST_DATA_INTERFACE() override;

    int32_t BytesPerItem() const { return bytesPerItem; }

protected:
    int16_t MakeRoom() override;

    void CreateInitialItems();
    void CreateItems(POOL* pool, int32_t n, int32_t first);
    // Adds by items in a new growth pool; 0, or -1 when the list could not count them (nothing changes then).
    // Memory the system cannot give ends the process through the fatal-error routine.
    int16_t Grow(int32_t by);
    // Makes the item table hold at least n entries; 0 or -1.
    int16_t EnsureTableRoom(int32_t n);
    void DeleteItems();

    SCHEMA_LIST_FIELD* owner;        // not owned
    SCHEMA_FACTORY* schemaFactory;   // not owned
    int32_t bytesPerItem = 0;        // the measured size of an item, which sizes the growth pools
    int32_t tableRoom;               // entries the item table can hold
    int16_t tableOnHeap = 0;         // 1 once the table has left the list's pool
};

class LIST_DATA_INTERFACE_FACTORY : public NEW_VIA_POOL {
public:
    LIST_DATA_INTERFACE_FACTORY() = default;
    virtual ~LIST_DATA_INTERFACE_FACTORY() = default;
    LIST_DATA_INTERFACE_FACTORY(const LIST_DATA_INTERFACE_FACTORY&) = delete;
    LIST_DATA_INTERFACE_FACTORY& operator=(const LIST_DATA_INTERFACE_FACTORY&) = delete;

    // The storage of a list field, which owns and deletes it.
    virtual LIST_DATA_INTERFACE* Create(SCHEMA_LIST_FIELD* list) = 0;
};

// Makes MEM_LIST_DATA_INTERFACE storages in its pool or, without one, in the pool of the list field. The
// record sets the schema factory after construction (the two refer to each other).
class MEM_LIST_DATA_INTERFACE_FACTORY : public LIST_DATA_INTERFACE_FACTORY {
public:
    MEM_LIST_DATA_INTERFACE_FACTORY(SCHEMA_FACTORY* factory, POOL* storagePool)
        : schemaFactory(factory), pool(storagePool) {}

    LIST_DATA_INTERFACE* Create(SCHEMA_LIST_FIELD* list) override;
    void SetSchemaFactory(SCHEMA_FACTORY* factory) { schemaFactory = factory; }

    SCHEMA_FACTORY* schemaFactory;
    POOL* pool;
};
