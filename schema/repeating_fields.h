// The repeating fields: the array (a fixed number of elements, all made with the record), the list (items in
// a list storage, edited one at a time through a buffer element) and the list-array (the list behaviour over
// a fixed element array). None holds a value of its own; their state is their elements' or items'.
#pragma once

#include <cstdint>

#include "schema/field.h"
#include "schema/field_factory.h"
#include "schema/field_info.h"
#include "schema/list_storage.h"

class SCHEMA_REPEATING_FIELD : public SCHEMA_DATALESS_FIELD {
public:
    explicit SCHEMA_REPEATING_FIELD(SCHEMA_FIELD* parentField) : SCHEMA_DATALESS_FIELD(parentField) {}

    int16_t IsModified() const override { return (flags & FIELD_MODIFIED_BIT) != 0 ? 1 : 0; }

    virtual int16_t First() = 0;
    virtual int16_t Prev() = 0;
    virtual int16_t Next() = 0;
    virtual int16_t Last() = 0;
    virtual int16_t GoTo(int32_t index) = 0;
    virtual int32_t GetCount() = 0;
    virtual int32_t GetCurrentIndex() = 0;
    // The current element: an array's element at the cursor, a list's buffer element.
    virtual SCHEMA_FIELD* GetCurrent() = 0;

    uint8_t flags = 0;  // bit 7 modified

protected:
    void RaiseOrLowerFlag(int16_t flag);
};

class SCHEMA_ARRAY_FIELD : public SCHEMA_REPEATING_FIELD {
public:
    SCHEMA_ARRAY_FIELD(SCHEMA_ARRAY_FIELD_INFO* descriptor, SCHEMA_FACTORY* factory, SCHEMA_FIELD* parentField);
    ~SCHEMA_ARRAY_FIELD() override;

    // The source's non-blank elements or items, packed to the front; -1 for a source that does not repeat
    // or has more of them than there are elements.
    int16_t Assign(const SCHEMA_FIELD& source) override;
    int16_t IsValued() const override;
    int16_t IsBlank() const override;
    int16_t SetBlank() override;
    void Reset() override;
    void SetModified(int16_t flag) override;
    SCHEMA_ARRAY_FIELD_INFO* GetInfo() const override { return info; }
    void ChildChanged(SCHEMA_FIELD* changed, int16_t flag) override;

    // An array of dimension 0 has no element to make current: First and Last refuse, GetCurrent is null.
    int16_t First() override;
    int16_t Prev() override;
    int16_t Next() override;
    int16_t Last() override;
    int16_t GoTo(int32_t index) override;
    int32_t GetCount() override { return info->dimension; }
    int32_t GetCurrentIndex() override { return cursor; }
    SCHEMA_FIELD* GetCurrent() override;

    SCHEMA_FIELD* GetElement(uint16_t index) const { return index < info->dimension ? elements[index] : nullptr; }

    SCHEMA_ARRAY_FIELD_INFO* info;
    SCHEMA_FIELD** elements;
    uint16_t cursor = 0;
};

// What the list and the list-array share: the buffer element, which either shows the storage's current item
// (pending 0) or holds a new item the storage does not have yet (pending 1). Edits go into the buffer only;
// moving, appending and committing store a modified buffer first.
class SCHEMA_BASE_LIST_FIELD : public SCHEMA_REPEATING_FIELD {
public:
    int16_t IsValued() const override;
    int16_t IsBlank() const override;

    int16_t First() override { return Move(&LIST_DATA_INTERFACE::First); }
    int16_t Prev() override { return Move(&LIST_DATA_INTERFACE::Prev); }
    int16_t Next() override { return Move(&LIST_DATA_INTERFACE::Next); }
    int16_t Last() override { return Move(&LIST_DATA_INTERFACE::Last); }
    int16_t GoTo(int32_t index) override;
    int32_t GetCount() override { return storage->GetCount(); }
    // While an item is pending, the index it will get; otherwise the storage's cursor (-1 for none).
    int32_t GetCurrentIndex() override;
    SCHEMA_FIELD* GetCurrent() override { return buffer; }

    // Commits a modified buffer and starts a new pending item; -1 when the list is full.
    virtual int16_t AppendItem();
    // Drops a pending item, or removes the current one from the storage.
    virtual int16_t DeleteItem();
    // Starts the pending item again, or loads the current item into the buffer again.
    virtual int16_t Reload();
    // Commits the buffer, modified or not.
    virtual int16_t Commit();
    // Copies item index into target (null: the buffer) without changing what the list shows.
    virtual int16_t LoadItem(int32_t index, SCHEMA_FIELD* target);

    int16_t IsPending() const { return pending; }
    // 1 while the buffer is being loaded (list-array: 2 while it is committed), else 0.
    int16_t IsBusy() const { return busy; }

protected:
    explicit SCHEMA_BASE_LIST_FIELD(SCHEMA_FIELD* parentField) : SCHEMA_REPEATING_FIELD(parentField) {}

    // The storage can take no new item.
    virtual bool IsFull() = 0;
    virtual int16_t IsBufferModified() { return buffer->IsModified() != 0 ? 1 : 0; }
    virtual int16_t StoreBuffer() { return storage->Store(buffer); }
    // A move asked for while the buffer is being loaded.
    virtual bool MoveRefused() const { return false; }

    // The first of a new list: the first item when the storage has any, else a new pending item.
    void ShowFirstOrNew();
    int16_t StartNewItem();
    int16_t LoadCurrent();
    // LoadCurrent, unless the buffer still holds the storage's current item as LoadCurrent left it.
    int16_t ShowCurrent();
    int16_t CommitBuffer();
    int16_t AutoCommit() { return IsBufferModified() != 0 ? CommitBuffer() : 0; }
    int16_t Move(int16_t (LIST_DATA_INTERFACE::*move)());
    // The buffer, or a field inside it.
    bool InBuffer(const SCHEMA_FIELD* field) const;

    SCHEMA_FIELD* buffer = nullptr;  // owned
    int16_t busy = 0;                // 1 while the buffer is loaded (list-array: 2 while it is committed)
    int16_t pending = 1;
    LIST_DATA_INTERFACE* storage = nullptr;  // owned
    // The checks walk the same lists again and again, and loading an item copies all of it. A load of the
    // item the buffer already holds, untouched since it was loaded, would give the buffer the same values
    // and flags and change nothing else, so it is left out. loadedItem is the storage index of that item, or
    // -1: it is forgotten by every change to the buffer (each one reaches ChildChanged), to the storage or to
    // the cursor. Only a list whose items hold no repeating field keeps it: a move inside an item's own list
    // reaches nobody.
    bool keepsLoadedItem = false;
    int32_t loadedItem = -1;
};

class SCHEMA_LIST_FIELD : public SCHEMA_BASE_LIST_FIELD {
public:
    SCHEMA_LIST_FIELD(SCHEMA_LIST_FIELD_INFO* descriptor, SCHEMA_FACTORY* factory,
                      LIST_DATA_INTERFACE_FACTORY* listFactory, SCHEMA_FIELD* parentField);
    ~SCHEMA_LIST_FIELD() override;

    // The source's non-blank elements or items appended in order; -1 at the first that is refused.
    int16_t Assign(const SCHEMA_FIELD& source) override;
    int16_t SetBlank() override;
    void Reset() override;
    void SetModified(int16_t flag) override;
    SCHEMA_LIST_FIELD_INFO* GetInfo() const override { return info; }
    // Edits in the buffer reach the record's handler but mark neither the list nor its ancestors.
    void ChildChanged(SCHEMA_FIELD* changed, int16_t flag) override;

    LIST_DATA_INTERFACE* GetStorage() const { return storage; }

    SCHEMA_LIST_FIELD_INFO* info;

protected:
    bool IsFull() override;
};

class SCHEMA_LIST_ARRAY_FIELD : public SCHEMA_BASE_LIST_FIELD {
public:
    SCHEMA_LIST_ARRAY_FIELD(SCHEMA_LIST_ARRAY_FIELD_INFO* descriptor, SCHEMA_FACTORY* factory,
                            SCHEMA_FIELD* parentField);
    ~SCHEMA_LIST_ARRAY_FIELD() override;

    // Written element by element, packed to the front, as the array does.
    int16_t Assign(const SCHEMA_FIELD& source) override;
    int16_t SetBlank() override;
    void Reset() override;
    void SetModified(int16_t flag) override;
    SCHEMA_LIST_ARRAY_FIELD_INFO* GetInfo() const override { return info; }
    void ChildChanged(SCHEMA_FIELD* changed, int16_t flag) override;

    SCHEMA_FIELD* GetElement(uint16_t index) const { return index < info->dimension ? elements[index] : nullptr; }
    ARRAY_LIST_DATA_INTERFACE* GetStorage() const { return static_cast<ARRAY_LIST_DATA_INTERFACE*>(storage); }

    SCHEMA_LIST_ARRAY_FIELD_INFO* info;
    SCHEMA_FIELD** elements = nullptr;

protected:
    bool IsFull() override;
    int16_t IsBufferModified() override;
    int16_t StoreBuffer() override;
    bool MoveRefused() const override { return busy == 1; }
};
