// The record interface as the host calls it: each operation is one of the host's entries, run through
// HostEntry like an export, with the answer of a field that is not there should anything but memory end it.
// Nothing else belongs here; the work is in record.cpp.
#include "foundation/files/host_call.h"
#include "schema/field_info.h"
#include "schema/record.h"

int16_t MEM_DM_SCHEMA::SetValue(uint16_t n, const char* text) {
    return HostEntry<int16_t>(-1, [&] { return SetValueBody(n, text); });
}

int32_t MEM_DM_SCHEMA::GetValue(uint16_t n, char* buffer, uint16_t length) {
    return HostEntry<int32_t>(-1, [&] { return GetValueBody(n, buffer, length); });
}

int16_t MEM_DM_SCHEMA::IsUnknown(uint16_t n) {
    return HostEntry<int16_t>(0, [&] { return IsUnknownBody(n); });
}

int16_t MEM_DM_SCHEMA::IsInappropriate(uint16_t n) {
    return HostEntry<int16_t>(0, [&] { return IsInappropriateBody(n); });
}

int16_t MEM_DM_SCHEMA::SetUnknown(uint16_t n) {
    return HostEntry<int16_t>(-1, [&] { return SetUnknownBody(n); });
}

int16_t MEM_DM_SCHEMA::SetInappropriate(uint16_t n) {
    return HostEntry<int16_t>(-1, [&] { return SetInappropriateBody(n); });
}

int16_t MEM_DM_SCHEMA::GetFieldType(uint16_t n) {
    return HostEntry<int16_t>(HOST_TYPE_NONE, [&] { return GetFieldTypeBody(n); });
}

int32_t MEM_DM_SCHEMA::GetFieldSize(uint16_t n) {
    return HostEntry<int32_t>(0, [&] { return GetFieldSizeBody(n); });
}

int16_t MEM_DM_SCHEMA::GetProperty(uint16_t n, const char* name, char* out, uint16_t length) {
    return HostEntry<int16_t>(-1, [&] { return GetPropertyBody(n, name, out, length); });
}

int32_t MEM_DM_SCHEMA::GetIntProperty(uint16_t n, const char* name) {
    return HostEntry<int32_t>(0, [&] { return GetIntPropertyBody(n, name); });
}

double MEM_DM_SCHEMA::GetFloatProperty(uint16_t n, const char* name) {
    return HostEntry<double>(0.0, [&] { return GetFloatPropertyBody(n, name); });
}

int16_t MEM_DM_SCHEMA::GetBoolProperty(uint16_t n, const char* name) {
    return HostEntry<int16_t>(0, [&] { return GetBoolPropertyBody(n, name); });
}

uint16_t MEM_DM_SCHEMA::GetFieldIndex(const char* path) {
    return HostEntry<uint16_t>(RAVOK_NO_FIELD, [&] { return GetFieldIndexBody(path); });
}

int16_t MEM_DM_SCHEMA::DoCommand(uint16_t n, const char* command) {
    return HostEntry<int16_t>(-1, [&] { return DoCommandBody(n, command); });
}
