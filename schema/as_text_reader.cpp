// The code-to-text lookup: the field's state words first, then its code list and value joined into a key.
#include "schema/as_text_reader.h"

#include <cstring>

#include "foundation/port/c_locale.h"
#include "foundation/text/buffer.h"
#include "foundation/text/text.h"
#include "schema/pax2_defined_mem_dm_schema.h"

namespace {

// Buffer count handed to the SXREF index when it is opened.
constexpr int16_t AS_TEXT_BUFFERS = 8;

// The index's sizes are 16-bit signed.
int16_t IndexSize(uint16_t length) {
    // Lengths above INT16_MAX are clamped, so 40000 becomes 32767 and the cast never turns
    // negative.
    return length > INT16_MAX ? INT16_MAX : static_cast<int16_t>(length);
}

// Copies at most length - 1 characters and always reports 0, so Lookup ignores its result when it
// must answer -1. Callers reject a zero length first, because length - 1 would wrap to 65535.
int16_t Answer(const char* text, char* out, uint16_t length) {
    CopyBounded(out, text, static_cast<uint16_t>(length - 1));
    return 0;
}

}  // namespace

AS_TEXT_READER::AS_TEXT_READER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* owner, const char* indexPath,
                               int16_t openMode)
    : index(nullptr), record(owner) {
    // The index lives in the pool from PoolOf() and is freed only by the destructor.
    index = new (PoolOf()) SXREF(indexPath, AS_TEXT_BUFFERS, openMode, 0);
}

AS_TEXT_READER::~AS_TEXT_READER() {
    delete index;
}

int16_t AS_TEXT_READER::GetAsText(SCHEMA_FIELD* field, char* out, uint16_t length) {
    if (field == nullptr || out == nullptr || length == 0) return -1;
    if (field->IsUnknown() != 0) return Answer("Unk", out, length);
    if (field->IsInappropriate() != 0) return Answer("n/a", out, length);
    char list[AS_TEXT_PART_SIZE];
    // A field without a "Popup" property answers -1 before out is written.
    if (record->GetFieldProperty(field, "Popup", list, sizeof list) < 0) return -1;
    // Left empty for a Blank field, so its key is the list name followed by ":".
    char value[AS_TEXT_PART_SIZE] = "";
    if (field->IsValued() != 0) {
        EXTERNAL_BUFFER text(value, sizeof value);
        field->GetText(text);
    }
    return Lookup(list, value, out, length);
}

int16_t AS_TEXT_READER::Lookup(const char* list, const char* value, char* out, uint16_t length) {
    if (out == nullptr || length == 0) return -1;
    char key[AS_TEXT_KEY_SIZE];
    // The key needs strlen(list) + 1 + strlen(value) characters plus a terminator. A 95-character
    // list with a 3-character code needs 99 < 100 and fits, but a 4-character code needs 100 and
    // skips the index.
    const bool fits = strlen(list) + 1 + strlen(value) < sizeof key;
    if (fits) FormatBounded(key, sizeof key, "%s:%s", list, value);
    // A non-null result means the index wrote the description into out.
    if (fits && index->Lookup(out, IndexSize(length), key) != nullptr) return 0;
    // On a miss or an overlong key, the raw value is what out receives.
    Answer(value, out, length);
    return -1;
}
