// Typed properties of named objects over a key/value index, created empty when it is missing.
#include "foundation/index/property_server.h"

#include <cstring>

#include "foundation/files/file_layer.h"
#include "foundation/index/btree.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/text.h"

namespace {

constexpr int16_t PROPERTY_BUFFERS = 8;

}  // namespace

int16_t PROPERTY_SERVER2::CreateIndex(POOL* pool, const char* path) {
    return BTREE::CreateSized(pool, path, PROPERTY_MAX_KEY, 0);
}

PROPERTY_SERVER2::PROPERTY_SERVER2(const char* path, int16_t openMode) : index(nullptr) {
    // A negative FileAccess result counts the path as missing, and an empty index is made in its
    // place, so later lookups simply find nothing rather than failing to open.
    if (FileAccess(path, 0) < 0) CreateIndex(PoolOf(), path);
    // The SXREF2 lives in the server's own pool and is deleted by the destructor. PROPERTY_MAX_KEY
    // (500) stays well under SXREF2_KEY_LIMIT (2048), the size SXREF2 refuses.
    index = new (PoolOf()) SXREF2(path, PROPERTY_BUFFERS, openMode);
}

PROPERTY_SERVER2::~PROPERTY_SERVER2() {
    delete index;
}

char* PROPERTY_SERVER2::Lookup(const char* object, const char* property, char* out, int16_t size) {
    char key[PROPERTY_KEY_SIZE];
    // A cut key could name another object's property: a name that does not fit finds nothing.
    if (strlen(object) + 1 + strlen(property) >= sizeof key) return nullptr;
    // The check above rejects only keys of 512 or more characters, so no key is ever cut here. A
    // 511-character key plus its NUL exactly fills the buffer.
    FormatBounded(key, sizeof key, "%s.%s", object, property);
    // This finds the last entry with exactly this key, and its value is cut to size - 1
    // characters.
    return index->Lookup(out, size, key);
}

int16_t PROPERTY_SERVER2::GetProperty(const char* object, const char* property, char* out, int16_t size) {
    return Lookup(object, property, out, size) != nullptr ? 0 : -1;
}

int16_t PROPERTY_SERVER2::GetIntProperty(const char* object, const char* property, int32_t* out) {
    char value[PROPERTY_VALUE_SIZE];
    // A stored value longer than 63 characters is parsed from its first 63 only.
    if (Lookup(object, property, value, sizeof value) == nullptr) return -1;
    *out = ParseLong32(value);
    return 0;
}

int16_t PROPERTY_SERVER2::GetFloatProperty(const char* object, const char* property, double* out) {
    char value[PROPERTY_VALUE_SIZE];
    if (Lookup(object, property, value, sizeof value) == nullptr) return -1;
    *out = ParseDoubleC(value, nullptr);
    return 0;
}

int16_t PROPERTY_SERVER2::GetBoolProperty(const char* object, const char* property, int16_t* out) {
    char value[PROPERTY_VALUE_SIZE];
    if (Lookup(object, property, value, sizeof value) == nullptr) return -1;
    // An unrecognised text still counts as a found property: out becomes 0 and the result is 0,
    // not -1.
    int16_t flag = 0;
    *out = ParseBoolean(value, &flag) ? flag : 0;
    return 0;
}
