// The record object: a field tree addressed by field number (the host's record interface SCHEMA) and by path
// (the library's own checks), with properties and commands by name and a walk that reports every change.
// A field number outside the record never reads outside the field table: it answers as a missing field.
#pragma once

#include <cstdint>

#include "foundation/index/property_server.h"
#include "foundation/memory/pool.h"
#include "foundation/messages/event_sender.h"
#include "foundation/text/text_memo.h"
#include "schema/field.h"
#include "schema/field_container.h"
#include "schema/standard_factory.h"

// Inside the library the record interface lives in a pool like every other object.
#define RAVOK_SCHEMA_BASE VIRTUAL_NEW_VIA_POOL
#include "include/ravok_schema.h"

// The buffer the "Level1Id" object part of a property-index key is built into.
constexpr uint16_t PROPERTY_OBJECT_SIZE = 256;

class MEM_DM_SCHEMA : public SCHEMA {
public:
    // table may be null and set later (then InstallRootHandler is called again); a property path that is null
    // or "" leaves the record without a property index, and a missing index file is created empty.
    MEM_DM_SCHEMA(EXPLODED_SCHEMA* table, const char* propertyPath);
    ~MEM_DM_SCHEMA() override;
    MEM_DM_SCHEMA(const MEM_DM_SCHEMA&) = delete;
    MEM_DM_SCHEMA& operator=(const MEM_DM_SCHEMA&) = delete;

    // The record interface, which a host calls on the record rather than as an export: every operation is an
    // entry of the host's like the exports, run through HostEntry (schema/record_entries.cpp) with its own
    // call's count of refused opens, so that memory that cannot be had is the fatal exit and no exception
    // reaches the host. Final, so that no record type answers the host outside it; the work is done by the
    // private ...Body members.
    int16_t SetValue(uint16_t n, const char* text) final;
    int32_t GetValue(uint16_t n, char* buffer, uint16_t length) final;
    int16_t IsUnknown(uint16_t n) final;
    int16_t IsInappropriate(uint16_t n) final;
    int16_t SetUnknown(uint16_t n) final;
    int16_t SetInappropriate(uint16_t n) final;
    int16_t GetFieldType(uint16_t n) final;
    int32_t GetFieldSize(uint16_t n) final;
    int16_t GetProperty(uint16_t n, const char* name, char* out, uint16_t length) final;
    int32_t GetIntProperty(uint16_t n, const char* name) final;
    double GetFloatProperty(uint16_t n, const char* name) final;
    int16_t GetBoolProperty(uint16_t n, const char* name) final;
    uint16_t GetFieldIndex(const char* path) final;
    int16_t DoCommand(uint16_t n, const char* command) final;

    // The vocabulary of the field first, then the property index under the field's "Level1Id". Missing:
    // text -1 (out untouched), integer 0, floating 0.0, boolean 0.
    virtual int16_t GetFieldProperty(SCHEMA_FIELD* field, const char* name, char* out, uint16_t length);
    virtual int32_t GetFieldIntProperty(SCHEMA_FIELD* field, const char* name);
    virtual double GetFieldFloatProperty(SCHEMA_FIELD* field, const char* name);
    virtual int16_t GetFieldBoolProperty(SCHEMA_FIELD* field, const char* name);
    // No derivations exist in this system.
    virtual void CalcAll() {}
    // Sends OnChange with the field's number (nothing for a field without one). Virtual so that a record
    // type may watch its own changes; the host's interface does not include it.
    virtual void FieldChanged(SCHEMA_FIELD* field);

    // The parent of field 0, or null for a record without numbered fields.
    SCHEMA_FIELD* GetRootField() const;
    // The field at a path below the root, or null.
    SCHEMA_FIELD* FindField(const char* path);
    // FindField for the paths the library itself names: a path that does not resolve is a fatal fault of the
    // configuration. With a path memo each path is resolved once (see pathMemo).
    SCHEMA_FIELD* GetField(const char* path);
    // FindField for a caller that keeps the answer while the field tree stands: the field, or null when the
    // path does not resolve or may lead elsewhere later (below an array, whose "[]" follows its cursor).
    SCHEMA_FIELD* FindLastingField(const char* path);
    void InstallRootHandler();
    static int16_t OnRootModified(MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER* container, SCHEMA_FIELD* changed,
                                  void* record);
    void RecordModified(MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER* container, SCHEMA_FIELD* changed);
    static int16_t IsRangeType(const SCHEMA_FIELD_INFO* info);

    uint16_t GetFieldCount() const { return fieldTable != nullptr ? fieldTable->count : 0; }
    // The field with number n, or null when n is outside the table.
    SCHEMA_FIELD* FieldAt(uint16_t n) const { return fieldTable != nullptr ? fieldTable->FieldAt(n) : nullptr; }
    // FieldAt, with 0xFFFF for the root.
    SCHEMA_FIELD* FieldOrRoot(uint16_t n) const { return n == RAVOK_NO_FIELD ? GetRootField() : FieldAt(n); }
    // The number of field, or -1.
    int32_t NumberOf(const SCHEMA_FIELD* field) const {
        return fieldTable != nullptr ? fieldTable->IndexOf(field) : -1;
    }

    EXPLODED_SCHEMA* fieldTable;  // not owned
    MESSAGE_SENDER* OnChange = nullptr;
    MESSAGE_SENDER* OnDataUpdate = nullptr;
    MODIFICATION_HANDLER rootHandler;
    uint16_t notificationOff = 0;  // 1: changes are not reported
    PROPERTY_SERVER2* propertyServer = nullptr;
    // The fields GetField has found, for a record whose field tree stays as it was built (its owner makes
    // and deletes the memo). A field below an array is not kept: "[]" there names whichever element is
    // current. Every other path always leads to the same field, a list member to the list's buffer item.
    TEXT_MEMO* pathMemo = nullptr;

private:
    int16_t SetValueBody(uint16_t n, const char* text);
    int32_t GetValueBody(uint16_t n, char* buffer, uint16_t length);
    int16_t IsUnknownBody(uint16_t n);
    int16_t IsInappropriateBody(uint16_t n);
    int16_t SetUnknownBody(uint16_t n);
    int16_t SetInappropriateBody(uint16_t n);
    int16_t GetFieldTypeBody(uint16_t n);
    int32_t GetFieldSizeBody(uint16_t n);
    int16_t GetPropertyBody(uint16_t n, const char* name, char* out, uint16_t length);
    int32_t GetIntPropertyBody(uint16_t n, const char* name);
    double GetFloatPropertyBody(uint16_t n, const char* name);
    int16_t GetBoolPropertyBody(uint16_t n, const char* name);
    uint16_t GetFieldIndexBody(const char* path);
    int16_t DoCommandBody(uint16_t n, const char* command);
    int16_t FileCommand(uint16_t n, const char* command);
};
