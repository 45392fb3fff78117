// The record object: the host's operations by field number, properties with their fall-through to the
// property index, commands by name, and the walk that reports a change from the changed field upwards.
#include "schema/record.h"

#include <cstring>

#include "foundation/memory/fatal_error.h"
#include "foundation/text/buffer.h"
#include "foundation/text/text.h"
#include "schema/field_path.h"
#include "schema/memo_fields.h"
#include "schema/record_properties.h"
#include "schema/repeating_fields.h"

namespace {

// The commands matched ignoring case, in the order of COMMAND_HANDLERS.
enum RECORD_COMMAND : int16_t {
    COMMAND_CLEAR,
    COMMAND_DISABLE_NOTIFICATION,
    COMMAND_ENABLE_NOTIFICATION,
    COMMAND_DERIVE_ALL,
    COMMAND_CALC_ALL,
    COMMAND_MARK_MODIFIED,
    COMMAND_MARK_UNMODIFIED,
};

const char* const COMMAND_NAMES[] = {"Clear",     "DisableChangeNotification", "EnableChangeNotification",
                                     "DeriveAll", "CalcAll", "MarkAsModified", "MarkAsUnmodified", nullptr};

// The two commands that carry a file path after their own NUL; matched exactly.
constexpr char SAVE_TO_FILE[] = "SaveToFile";
constexpr char LOAD_FROM_FILE[] = "LoadFromFile";

// The property server's sizes are 16-bit signed.
int16_t ServerSize(uint16_t length) {
    return length > INT16_MAX ? INT16_MAX : static_cast<int16_t>(length);
}

uint16_t TypeOf(const SCHEMA_FIELD* field) {
    return field->GetInfo()->GetType();
}

bool IsBelowArray(const SCHEMA_FIELD* field) {
    for (const SCHEMA_FIELD* parent = field->GetParent(); parent != nullptr; parent = parent->GetParent())
        if (TypeOf(parent) == MDM_ARRAY) return true;
    return false;
}

// The object part of the field's property-index keys into object (PROPERTY_OBJECT_SIZE bytes). An identifier
// that fills the buffer may have been cut and could name another field: such a field finds nothing.
bool PropertyObject(const SCHEMA_FIELD* field, char* object) {
    GetFieldLevel1Id(field, object, PROPERTY_OBJECT_SIZE);
    return strlen(object) < PROPERTY_OBJECT_SIZE - 1;
}

// A number or flag from the vocabulary, else from the index, else zero.
template <typename T, typename VOCABULARY>
T AskProperty(PROPERTY_SERVER2* server, SCHEMA_FIELD* field, const char* name,
              int16_t (PROPERTY_SERVER2::*lookup)(const char*, const char*, T*), VOCABULARY vocabulary) {
    if (field == nullptr || name == nullptr) return T();
    T value = T();
    if (vocabulary(&value) != 0) return value;
    char object[PROPERTY_OBJECT_SIZE];
    if (server == nullptr || !PropertyObject(field, object)) return T();
    return (server->*lookup)(object, name, &value) == 0 ? value : T();
}

}  // namespace

MEM_DM_SCHEMA::MEM_DM_SCHEMA(EXPLODED_SCHEMA* table, const char* propertyPath) : fieldTable(table) {
    POOL* pool = PoolOf();
    OnChange = new (pool) MESSAGE_SENDER(this, "OnChange");
    OnDataUpdate = new (pool) MESSAGE_SENDER(this, "OnDataUpdate");
    OnBackendUpdate = new (pool) MESSAGE_SENDER(this, "OnBackendUpdate");
    InstallRootHandler();
    if (propertyPath != nullptr && propertyPath[0] != '\0')
        propertyServer = new (pool) PROPERTY_SERVER2(propertyPath, 0);
}

MEM_DM_SCHEMA::~MEM_DM_SCHEMA() {
    delete propertyServer;
    delete OnBackendUpdate;
    delete OnDataUpdate;
    delete OnChange;
}

// ---------------------------------------------------------------- values and states

int16_t MEM_DM_SCHEMA::SetValueBody(uint16_t n, const char* text) {
    SCHEMA_FIELD* field = FieldAt(n);
    if (field == nullptr || text == nullptr) return -1;
    // The empty text blanks also the kinds whose own setters refuse it (booleans, numbers).
    return text[0] == '\0' ? field->SetBlank() : field->SetText(text);
}

int32_t MEM_DM_SCHEMA::GetValueBody(uint16_t n, char* buffer, uint16_t length) {
    SCHEMA_FIELD* field = FieldAt(n);
    if (length == 0 || buffer == nullptr || field == nullptr) return -1;
    if (field->IsValued() == 0) {
        buffer[0] = '\0';
        return 0;
    }
    if (TypeOf(field) == MDM_MEMO) {
        auto* memo = static_cast<SCHEMA_BASE_BLOB_FIELD*>(field);
        if (memo->Read(buffer, length) < 0) return -1;
        // A memo exactly as long as the buffer loses its last byte to the terminator.
        const int32_t size = memo->GetSize();
        buffer[size < length - 1 ? size : length - 1] = '\0';
        return 0;
    }
    EXTERNAL_BUFFER text(buffer, length);
    field->GetText(text);
    return 0;
}

int16_t MEM_DM_SCHEMA::IsUnknownBody(uint16_t n) {
    SCHEMA_FIELD* field = FieldAt(n);
    return field != nullptr ? field->IsUnknown() : 0;
}

int16_t MEM_DM_SCHEMA::IsInappropriateBody(uint16_t n) {
    SCHEMA_FIELD* field = FieldAt(n);
    return field != nullptr ? field->IsInappropriate() : 0;
}

int16_t MEM_DM_SCHEMA::SetUnknownBody(uint16_t n) {
    SCHEMA_FIELD* field = FieldAt(n);
    return field != nullptr ? field->SetUnknown() : -1;
}

int16_t MEM_DM_SCHEMA::SetInappropriateBody(uint16_t n) {
    SCHEMA_FIELD* field = FieldAt(n);
    return field != nullptr ? field->SetInappropriate() : -1;
}

int16_t MEM_DM_SCHEMA::GetFieldTypeBody(uint16_t n) {
    SCHEMA_FIELD* field = FieldAt(n);
    return field != nullptr ? HostFieldType(TypeOf(field)) : static_cast<int16_t>(HOST_TYPE_NONE);
}

int32_t MEM_DM_SCHEMA::GetFieldSizeBody(uint16_t n) {
    SCHEMA_FIELD* field = FieldAt(n);
    return field != nullptr ? HostFieldSize(*field->GetInfo()) : 0;
}

// ---------------------------------------------------------------- properties

int16_t MEM_DM_SCHEMA::GetPropertyBody(uint16_t n, const char* name, char* out, uint16_t length) {
    SCHEMA_FIELD* field = FieldOrRoot(n);
    if (field == nullptr) return -1;
    return GetFieldProperty(field, name, out, length);
}

int32_t MEM_DM_SCHEMA::GetIntPropertyBody(uint16_t n, const char* name) {
    SCHEMA_FIELD* field = FieldOrRoot(n);
    return field != nullptr ? GetFieldIntProperty(field, name) : 0;
}

double MEM_DM_SCHEMA::GetFloatPropertyBody(uint16_t n, const char* name) {
    SCHEMA_FIELD* field = FieldOrRoot(n);
    return field != nullptr ? GetFieldFloatProperty(field, name) : 0.0;
}

int16_t MEM_DM_SCHEMA::GetBoolPropertyBody(uint16_t n, const char* name) {
    SCHEMA_FIELD* field = FieldOrRoot(n);
    return field != nullptr ? GetFieldBoolProperty(field, name) : 0;
}

int16_t MEM_DM_SCHEMA::GetFieldProperty(SCHEMA_FIELD* field, const char* name, char* out, uint16_t length) {
    // A buffer of no bytes cannot even hold the terminator.
    if (field == nullptr || name == nullptr || out == nullptr || length == 0) return -1;
    if (AnswerTextProperty(field, GetRootField(), name, out, length) != 0) return 0;
    char object[PROPERTY_OBJECT_SIZE];
    if (propertyServer == nullptr || !PropertyObject(field, object)) return -1;
    return propertyServer->GetProperty(object, name, out, ServerSize(length));
}

int32_t MEM_DM_SCHEMA::GetFieldIntProperty(SCHEMA_FIELD* field, const char* name) {
    const uint16_t count = GetFieldCount();
    return AskProperty<int32_t>(propertyServer, field, name, &PROPERTY_SERVER2::GetIntProperty,
                                [&](int32_t* value) { return AnswerIntProperty(field, name, count, value); });
}

double MEM_DM_SCHEMA::GetFieldFloatProperty(SCHEMA_FIELD* field, const char* name) {
    return AskProperty<double>(propertyServer, field, name, &PROPERTY_SERVER2::GetFloatProperty,
                               [&](double* value) { return AnswerFloatProperty(field, name, value); });
}

int16_t MEM_DM_SCHEMA::GetFieldBoolProperty(SCHEMA_FIELD* field, const char* name) {
    return AskProperty<int16_t>(propertyServer, field, name, &PROPERTY_SERVER2::GetBoolProperty,
                                [&](int16_t* value) { return AnswerBoolProperty(field, name, value); });
}

int16_t MEM_DM_SCHEMA::IsRangeType(const SCHEMA_FIELD_INFO* info) {
    return IsRangeTypeCode(info->GetType());
}

// ---------------------------------------------------------------- paths

SCHEMA_FIELD* MEM_DM_SCHEMA::GetRootField() const {
    SCHEMA_FIELD* first = FieldAt(0);
    return first != nullptr ? first->GetParent() : nullptr;
}

SCHEMA_FIELD* MEM_DM_SCHEMA::FindField(const char* path) {
    return ResolveFieldPath(path, GetRootField(), PoolOf());
}

SCHEMA_FIELD* MEM_DM_SCHEMA::GetField(const char* path) {
    // The checks name the same few paths for every record: each is resolved once.
    SCHEMA_FIELD* root = GetRootField();
    intptr_t known = 0;
    if (pathMemo != nullptr && pathMemo->Find(root, path, &known)) return reinterpret_cast<SCHEMA_FIELD*>(known);
    SCHEMA_FIELD* field = FindField(path);
    if (field == nullptr) FatalError("Unknown field name %s", path != nullptr ? path : "");
    if (pathMemo != nullptr && !IsBelowArray(field)) pathMemo->Keep(root, path, reinterpret_cast<intptr_t>(field));
    return field;
}

SCHEMA_FIELD* MEM_DM_SCHEMA::FindLastingField(const char* path) {
    SCHEMA_FIELD* field = FindField(path);
    return field != nullptr && !IsBelowArray(field) ? field : nullptr;
}

uint16_t MEM_DM_SCHEMA::GetFieldIndexBody(const char* path) {
    SCHEMA_FIELD* field = FindField(path);
    if (field == nullptr) return RAVOK_NO_FIELD;
    const int32_t n = NumberOf(field);
    return n < 0 ? RAVOK_NO_FIELD : static_cast<uint16_t>(n);
}

// ---------------------------------------------------------------- commands

int16_t MEM_DM_SCHEMA::DoCommandBody(uint16_t n, const char* command) {
    if (command == nullptr) return -1;
    if (strcmp(command, SAVE_TO_FILE) == 0 || strcmp(command, LOAD_FROM_FILE) == 0) return FileCommand(n, command);
    switch (FindName(command, COMMAND_NAMES)) {
    case COMMAND_CLEAR: {
        SCHEMA_FIELD* field = FieldOrRoot(n);
        return field != nullptr ? field->SetBlank() : -1;
    }
    case COMMAND_DISABLE_NOTIFICATION:
        notificationOff = 1;
        return 0;
    case COMMAND_ENABLE_NOTIFICATION:
        notificationOff = 0;
        return 0;
    case COMMAND_DERIVE_ALL:
        return 0;
    case COMMAND_CALC_ALL:
        CalcAll();
        return 0;
    case COMMAND_MARK_MODIFIED:
    case COMMAND_MARK_UNMODIFIED: {
        SCHEMA_FIELD* field = FieldOrRoot(n);
        if (field == nullptr) return -1;
        field->SetModified(FindName(command, COMMAND_NAMES) == COMMAND_MARK_MODIFIED ? 1 : 0);
        return 0;
    }
    default:
        return -1;
    }
}

// command is the word, its NUL, then the path with its own NUL.
int16_t MEM_DM_SCHEMA::FileCommand(uint16_t n, const char* command) {
    SCHEMA_FIELD* field = FieldAt(n);
    if (field == nullptr) return -1;
    const uint16_t type = TypeOf(field);
    if (type != MDM_MEMO && type != MDM_BLOB) return -1;
    const char* path = command + strlen(command) + 1;
    if (path[0] == '\0') return -1;
    auto* blob = static_cast<SCHEMA_BASE_BLOB_FIELD*>(field);
    return strcmp(command, SAVE_TO_FILE) == 0 ? blob->SaveToFile(path) : blob->LoadFromFile(path);
}

// ---------------------------------------------------------------- change walk

void MEM_DM_SCHEMA::InstallRootHandler() {
    rootHandler.Set(OnRootModified, this);
    if (GetFieldCount() == 0) return;
    SCHEMA_FIELD* root = GetRootField();
    if (root == nullptr) return;
    const uint16_t type = TypeOf(root);
    if (type != MDM_TABLE && type != MDM_UNION) return;
    static_cast<MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER*>(root)->handler = rootHandler;
}

int16_t MEM_DM_SCHEMA::OnRootModified(MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER* container, SCHEMA_FIELD* changed,
                                      void* record) {
    static_cast<MEM_DM_SCHEMA*>(record)->RecordModified(container, changed);
    return 0;
}

// The walk ends below a list, and below a list-array that is busy or whose buffer the change came through:
// what lies above them did not change in a way a listener could see.
void MEM_DM_SCHEMA::RecordModified(MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER*, SCHEMA_FIELD* changed) {
    if (notificationOff != 0) return;
    const SCHEMA_FIELD* below = nullptr;
    for (SCHEMA_FIELD* node = changed; node != nullptr; below = node, node = node->GetParent()) {
        if (node != changed) {
            const uint16_t type = TypeOf(node);
            if (type == MDM_LIST) break;
            if (type == MDM_LIST_ARRAY) {
                auto* listArray = static_cast<SCHEMA_LIST_ARRAY_FIELD*>(node);
                if (listArray->IsBusy() != 0 || listArray->GetCurrent() == below) break;
            }
        }
        FieldChanged(node);
    }
    // The sender's argument is 32 bits wide: the root is named by its field number, 0xFFFF.
    OnDataUpdate->Send(RAVOK_NO_FIELD);
}

void MEM_DM_SCHEMA::FieldChanged(SCHEMA_FIELD* field) {
    const int32_t n = NumberOf(field);
    if (n >= 0) OnChange->Send(n);
}
