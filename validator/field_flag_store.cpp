// The field-flag store. Keys come from the record definition's display paths, so a key too long for an
// entry is a fault of the data files and fatal, as every other such fault.
#include "validator/field_flag_store.h"

#include <cstring>

#include "editions/edition.h"
#include "foundation/message_handler.h"
#include "foundation/port/c_locale.h"
#include "foundation/temporary_file.h"
#include "schema/field_path.h"
#include "schema/repeating_fields.h"
#include "validator/kav_sxref.h"
#include "validator/kav_temporary_file.h"

KAV_TEMPORARY_FILE* FieldFlagFile = nullptr;
KAV_SXREF* FieldFlags = nullptr;

namespace {

constexpr int16_t FLAG_BUFFERS = 3;

// The list whose current element holds field: the parent of the field's parent for a member of an element,
// the parent itself for a whole element; null when neither repeats.
SCHEMA_REPEATING_FIELD* EnclosingRepeat(const SCHEMA_FIELD* field) {
    const SCHEMA_FIELD* parent = field->GetParent();
    if (parent == nullptr) return nullptr;
    auto repeats = [](const SCHEMA_FIELD* node) {
        return node->GetInfo() != nullptr && IsRepeatingType(node->GetInfo()->GetType());
    };
    const SCHEMA_FIELD* grand = parent->GetParent();
    if (grand != nullptr && repeats(grand)) return static_cast<SCHEMA_REPEATING_FIELD*>(const_cast<SCHEMA_FIELD*>(grand));
    if (repeats(parent)) return static_cast<SCHEMA_REPEATING_FIELD*>(const_cast<SCHEMA_FIELD*>(parent));
    return nullptr;
}

}  // namespace

int16_t OpenFieldFlags(POOL* pool) {
    auto* file = new (pool) KAV_TEMPORARY_FILE(TempDirectory);
    if (!file->IsCreated()) {
        delete file;
        return -1;
    }
    FieldFlagFile = file;
    FieldFlags = new (pool) KAV_SXREF(file->path, FLAG_BUFFERS, 1, 1);
    return 0;
}

void CloseFieldFlags() {
    delete FieldFlags;
    FieldFlags = nullptr;
    delete FieldFlagFile;
    FieldFlagFile = nullptr;
}

void ClearFieldFlags() {
    if (FieldFlags != nullptr) FieldFlags->Clear();
}

char* MakeFieldFlagKey(const SCHEMA_FIELD* field, const char* flag, char* out) {
    char path[FIELD_FLAG_KEY_SIZE];
    GetFieldFullName(field, path, sizeof path);
    SCHEMA_REPEATING_FIELD* list = strstr(path, "[]") != nullptr ? EnclosingRepeat(field) : nullptr;
    if (list != nullptr)
        FormatBounded(out, FIELD_FLAG_KEY_SIZE, "%s.%ld.%s", path, static_cast<long>(list->GetCurrentIndex()), flag);
    else
        FormatBounded(out, FIELD_FLAG_KEY_SIZE, "%s.%s", path, flag);
    return out;
}

void SetFieldFlag(const SCHEMA_FIELD* field, const char* flag, const char* value) {
    if (edition().traceFieldFlags != 0) MessageInfo(TraceMessageHandler, "add prop\n");
    if (FieldFlags == nullptr || field == nullptr) return;
    char key[FIELD_FLAG_KEY_SIZE];
    FieldFlags->Set(MakeFieldFlagKey(field, flag, key), value);
}

int16_t TestFieldFlag(const SCHEMA_FIELD* field, const char* flag) {
    if (FieldFlags == nullptr || field == nullptr) return 0;
    char key[FIELD_FLAG_KEY_SIZE];
    char value[FIELD_FLAG_KEY_SIZE] = "";
    FieldFlags->Get(value, sizeof value, MakeFieldFlagKey(field, flag, key));
    return value[0] == 'T' ? 1 : 0;
}

int16_t HasFailedFlag(const SCHEMA_FIELD* field) {
    return TestFieldFlag(field, FIELD_FLAG_FAILED);
}
