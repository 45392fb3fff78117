// The field-flag store. Keys come from the record definition's display paths, so a key too long for an
// entry is a fault of the data files and fatal, as every other such fault.
#include "stores/field_flag_store.h"

#include <cstring>

#include "editions/edition.h"
#include "foundation/files/temporary_file.h"
#include "foundation/messages/message_handler.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"
#include "schema/field_path.h"
#include "schema/repeating_fields.h"
#include "stores/kav_sxref.h"
#include "stores/kav_temporary_file.h"

KAV_TEMPORARY_FILE* FieldFlagFile = nullptr;
KAV_SXREF* FieldFlags = nullptr;

namespace {

constexpr int16_t FLAG_BUFFERS = 3;
// Room for the list indexes of a key: at most one per level of a record.
constexpr size_t INDEX_TEXT_SIZE = 128;

// The current indexes of the lists whose current element ("[]" in the display path) holds field, outermost
// first and separated by ".": for a member of a list's element, that list's index alone, so every item of
// a list has keys of its own. Empty when no list holds the field.
void ListIndexes(const SCHEMA_FIELD* field, char* out, size_t size) {
    out[0] = '\0';
    for (const SCHEMA_FIELD* node = field; node->GetParent() != nullptr; node = node->GetParent()) {
        SCHEMA_FIELD* parent = node->GetParent();
        const uint16_t type = parent->GetInfo() != nullptr ? parent->GetInfo()->GetType() : uint16_t{MDM_STRING};
        if (type != MDM_LIST && type != MDM_LIST_ARRAY) continue;
        auto* list = static_cast<SCHEMA_BASE_LIST_FIELD*>(parent);
        if (list->GetCurrent() != node) continue;
        char joined[INDEX_TEXT_SIZE];
        if (out[0] == '\0') FormatBounded(joined, sizeof joined, "%ld", static_cast<long>(list->GetCurrentIndex()));
        else FormatBounded(joined, sizeof joined, "%ld.%s", static_cast<long>(list->GetCurrentIndex()), out);
        CopyBounded(out, joined, static_cast<uint16_t>(size - 1));
    }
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
    if (!FieldFlags->HasFailed()) return 0;
    CloseFieldFlags();
    return -1;
}

bool FieldFlagsFailed() {
    return FieldFlags != nullptr && FieldFlags->HasFailed();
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
    char indexes[INDEX_TEXT_SIZE] = "";
    if (strstr(path, "[]") != nullptr) ListIndexes(field, indexes, sizeof indexes);
    if (indexes[0] != '\0') FormatBounded(out, FIELD_FLAG_KEY_SIZE, "%s.%s.%s", path, indexes, flag);
    else FormatBounded(out, FIELD_FLAG_KEY_SIZE, "%s.%s", path, flag);
    return out;
}

void SetFieldFlag(const SCHEMA_FIELD* field, const char* flag, const char* value) {
    if (edition().traceFieldFlags != 0) MessageInfo(TraceMessageHandler, "add prop\n");
    if (FieldFlags == nullptr || field == nullptr) return;
    char key[FIELD_FLAG_KEY_SIZE];
    FieldFlags->Set(MakeFieldFlagKey(field, flag, key), value);
}

int16_t TestFieldFlag(const SCHEMA_FIELD* field, const char* flag) {
    // Most records set no flag: then no key is worth building, every lookup would miss.
    if (FieldFlags == nullptr || field == nullptr || FieldFlags->IsEmpty()) return 0;
    char key[FIELD_FLAG_KEY_SIZE];
    char value[FIELD_FLAG_KEY_SIZE] = "";
    FieldFlags->Get(value, sizeof value, MakeFieldFlagKey(field, flag, key));
    return value[0] == 'T' ? 1 : 0;
}

int16_t HasFailedFlag(const SCHEMA_FIELD* field) {
    return TestFieldFlag(field, FIELD_FLAG_FAILED);
}
