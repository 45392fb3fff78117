// Field descriptors: names, masks and member tables live in the descriptor's own pool, after the descriptor.
#include "schema/field_info.h"

#include <cstring>

namespace {

// Host type and fixed size per type code; a size of -1 is computed from the descriptor.
struct HOST_TYPE_ROW {
    int16_t hostType;
    int32_t size;
};

// These sentinels are replaced in HostFieldSize by the string's maxLength or by the capped blob
// size.
constexpr int32_t SIZE_FROM_LENGTH = -1;
constexpr int32_t SIZE_FROM_BLOB = -2;

// Indexed by the MDM_TYPE code, so the rows must stay in enum order, one per code.
const HOST_TYPE_ROW HOST_TYPES[MDM_TYPE_COUNT] = {
    {HOST_TYPE_STRING, SIZE_FROM_LENGTH},  // string
    {HOST_TYPE_MASKED, SIZE_FROM_LENGTH},  // masked
    {HOST_TYPE_STRING, SIZE_FROM_LENGTH},  // file name
    {HOST_TYPE_STRING, SIZE_FROM_LENGTH},  // directory name
    {HOST_TYPE_BOOL, 1},
    {HOST_TYPE_INTEGER, 3},                // byte
    {HOST_TYPE_INTEGER, 5},                // short
    {HOST_TYPE_INTEGER, 10},               // long
    {HOST_TYPE_FLOAT, 32},
    {HOST_TYPE_FIXED, 32},
    {HOST_TYPE_DATE, 8},
    {HOST_TYPE_TIME, 6},
    {HOST_TYPE_DATE_TIME, 14},
    {HOST_TYPE_MEMO, SIZE_FROM_BLOB},
    {HOST_TYPE_BLOB, SIZE_FROM_BLOB},
    {HOST_TYPE_NONE, 0},                   // array
    {HOST_TYPE_LIST, 0},                   // list
    {HOST_TYPE_LIST, 0},                   // list-array
    {HOST_TYPE_NONE, 0},                   // link
    {HOST_TYPE_NONE, 0},                   // aggregate
    {HOST_TYPE_NONE, 0},                   // table
    {HOST_TYPE_NONE, 0},                   // union
};

// The host's subtype of each string kind, indexed by MDM_SUBTYPE.
const int16_t HOST_STRING_SUBTYPES[MDM_SUBTYPE_COUNT] = {0, 0, 1, 2, 3, 4, 6};
// Subtypes that HostSubType reports for file and directory name descriptors.
constexpr int16_t HOST_SUBTYPE_FILENAME = 7;
constexpr int16_t HOST_SUBTYPE_DIRNAME = 8;

}  // namespace

char* SCHEMA_FIELD_INFO::SetName(const char* text) {
    // A null text is stored as an empty copy, so name is never null after SetName.
    name = ::PoolOf(this)->StrDup(text != nullptr ? text : "");
    return name;
}

// maxLength is computed from maskText before the mask itself is copied into the pool.
SCHEMA_MASKED_FIELD_INFO::SCHEMA_MASKED_FIELD_INFO(const char* maskText, uint16_t option)
    : SCHEMA_BASE_STRING_FIELD_INFO(GetMaskLength(maskText, option)), mask(nullptr), maskOption(option) {
    mask = ::PoolOf(this)->StrDup(maskText != nullptr ? maskText : "");
}

uint16_t SCHEMA_MASKED_FIELD_INFO::GetMaskLength(const char* maskText, uint16_t) {
    if (maskText == nullptr) return 0;
    const size_t length = strlen(maskText);
    // Clamped, so a 70000-character mask gives 65535.
    return length > UINT16_MAX ? UINT16_MAX : static_cast<uint16_t>(length);
}

SCHEMA_FIELD_INFO_CONTAINER::SCHEMA_FIELD_INFO_CONTAINER(uint16_t count) : memberCount(count), members(nullptr) {
    // Computed in 32 bits; 65535 members of 8-byte pointers is 524280 bytes.
    const int32_t bytes = static_cast<int32_t>(count) * static_cast<int32_t>(sizeof(SCHEMA_FIELD_INFO*));
    members = static_cast<SCHEMA_FIELD_INFO**>(::PoolOf(this)->Allocate(bytes));
    // Nulls let FindChild skip slots the loader has not filled.
    for (uint16_t i = 0; i < count; ++i) members[i] = nullptr;
}

int32_t SCHEMA_FIELD_INFO_CONTAINER::FindChild(const char* text) const {
    // A null text matches a member whose name is empty.
    if (text == nullptr) text = "";
    for (uint16_t i = 0; i < memberCount; ++i) {
        if (members[i] == nullptr) continue;
        if (strcmp(members[i]->Name(), text) == 0) return i;
    }
    return -1;
}

int16_t HostFieldType(uint16_t mdmType) {
    // Codes outside the table answer HOST_TYPE_NONE.
    return mdmType < MDM_TYPE_COUNT ? HOST_TYPES[mdmType].hostType : static_cast<int16_t>(HOST_TYPE_NONE);
}

int32_t HostFieldSize(const SCHEMA_FIELD_INFO& info) {
    const uint16_t type = info.GetType();
    // Unknown codes report size 0.
    if (type >= MDM_TYPE_COUNT) return 0;
    const int32_t size = HOST_TYPES[type].size;
    // The cast relies on the SIZE_FROM_LENGTH rows being the string-based types 0 to 3.
    if (size == SIZE_FROM_LENGTH) return static_cast<const SCHEMA_BASE_STRING_FIELD_INFO&>(info).maxLength;
    if (size == SIZE_FROM_BLOB) {
        // Compared without sign, so a negative size also reports the largest.
        const auto bytes = static_cast<uint32_t>(static_cast<const SCHEMA_BLOB_FIELD_INFO&>(info).maxSize);
        return static_cast<int32_t>(bytes >= HOST_LARGEST_BLOB_SIZE ? HOST_LARGEST_BLOB_SIZE : bytes);
    }
    return size;
}

int16_t HostSubType(const SCHEMA_FIELD_INFO& info, int16_t* subType) {
    switch (info.GetType()) {
    case MDM_STRING: {
        const uint16_t kind = info.GetSubType();
        // An out-of-range string kind answers 0 and leaves *subType untouched.
        if (kind >= MDM_SUBTYPE_COUNT) return 0;
        *subType = HOST_STRING_SUBTYPES[kind];
        return 1;
    }
    case MDM_FILENAME:
        *subType = HOST_SUBTYPE_FILENAME;
        return 1;
    case MDM_DIRNAME:
        *subType = HOST_SUBTYPE_DIRNAME;
        return 1;
    // Every other type answers 0 without writing *subType.
    default:
        return 0;
    }
}
