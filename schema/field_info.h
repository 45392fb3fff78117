// Field descriptors: the immutable description of one schema node (name, type code, limits), made only by the
// schema loader in the record's pool and shared by every field built from it. A descriptor never changes after
// the load, and its destructor frees only itself: deleting the root frees the whole tree allocated after it.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

// The type code of a node, shared by the whole library. Below MDM_ARRAY: value-bearing (scalar);
// MDM_ARRAY to MDM_LIST_ARRAY: repeating; above: containers.
enum MDM_TYPE : uint16_t {
    MDM_STRING = 0,
    MDM_MASKED = 1,
    MDM_FILENAME = 2,
    MDM_DIRNAME = 3,
    MDM_BOOL = 4,
    MDM_BYTE = 5,
    MDM_SHORT = 6,
    MDM_LONG = 7,
    MDM_FLOAT = 8,
    MDM_FIXED = 9,
    MDM_DATE = 10,
    MDM_TIME = 11,
    MDM_DATE_TIME = 12,
    MDM_MEMO = 13,
    MDM_BLOB = 14,
    MDM_ARRAY = 15,
    MDM_LIST = 16,
    MDM_LIST_ARRAY = 17,
    MDM_LINK = 18,
    MDM_AGGREGATE = 19,
    MDM_TABLE = 20,
    MDM_UNION = 21,
};
constexpr uint16_t MDM_TYPE_COUNT = 22;

inline bool IsScalarType(uint16_t type) { return type < MDM_ARRAY; }
inline bool IsRepeatingType(uint16_t type) { return type >= MDM_ARRAY && type <= MDM_LIST_ARRAY; }
inline bool IsContainerType(uint16_t type) { return type > MDM_LIST_ARRAY; }

// The kind of a string (type MDM_STRING); 0 for every other descriptor.
enum MDM_SUBTYPE : uint16_t {
    MDM_SUBTYPE_PLAIN = 0,
    MDM_SUBTYPE_TEXT = 1,
    MDM_SUBTYPE_ALPHA = 2,
    MDM_SUBTYPE_ALPHANUM = 3,
    MDM_SUBTYPE_ALPHADASH = 4,
    MDM_SUBTYPE_ID = 5,
    MDM_SUBTYPE_NUMERIC = 6,
};
constexpr uint16_t MDM_SUBTYPE_COUNT = 7;

// The field type the record interface reports to the host.
enum HOST_FIELD_TYPE : int16_t {
    HOST_TYPE_NONE = -1,
    HOST_TYPE_MEMO = 0,
    HOST_TYPE_STRING = 1,
    HOST_TYPE_INTEGER = 2,
    HOST_TYPE_FLOAT = 3,
    HOST_TYPE_FIXED = 4,
    HOST_TYPE_BOOL = 5,
    HOST_TYPE_MASKED = 6,
    HOST_TYPE_DATE = 7,
    HOST_TYPE_TIME = 8,
    HOST_TYPE_DATE_TIME = 9,
    HOST_TYPE_BLOB = 10,
    HOST_TYPE_LIST = 11,
};

// rangeFlags bits of the range descriptors.
constexpr uint8_t RANGE_HAS_MINIMUM = 1;
constexpr uint8_t RANGE_HAS_MAXIMUM = 2;

// The largest memo or blob size reported to the host.
constexpr uint32_t HOST_LARGEST_BLOB_SIZE = 64000;

class SCHEMA_FIELD_INFO : public NEW_VIA_POOL {
public:
    SCHEMA_FIELD_INFO() = default;
    virtual ~SCHEMA_FIELD_INFO() = default;
    SCHEMA_FIELD_INFO(const SCHEMA_FIELD_INFO&) = delete;
    SCHEMA_FIELD_INFO& operator=(const SCHEMA_FIELD_INFO&) = delete;

    virtual uint16_t GetType() const = 0;
    virtual uint16_t GetSubType() const { return 0; }
    virtual uint16_t SupportsIU() const { return 0; }
    virtual uint16_t GetReserved() const { return 0; }

    // name becomes a copy of text in the descriptor's own pool; returns the copy.
    char* SetName(const char* text);
    // The name, or the empty text when none was set.
    const char* Name() const { return name != nullptr ? name : ""; }

    char* name = nullptr;
};

class SCHEMA_BIU_FIELD_INFO : public SCHEMA_FIELD_INFO {
public:
    explicit SCHEMA_BIU_FIELD_INFO(uint16_t biu = 0) : biuAllowed(biu) {}
    uint16_t SupportsIU() const override { return biuAllowed; }

    uint16_t biuAllowed;  // 1: the field may be set Inappropriate or Unknown
};

class SCHEMA_BOOL_FIELD_INFO : public SCHEMA_BIU_FIELD_INFO {
public:
    explicit SCHEMA_BOOL_FIELD_INFO(uint16_t biu = 0) : SCHEMA_BIU_FIELD_INFO(biu) {}
    uint16_t GetType() const override { return MDM_BOOL; }
};

class SCHEMA_TIME_FIELD_INFO : public SCHEMA_BIU_FIELD_INFO {
public:
    SCHEMA_TIME_FIELD_INFO() = default;
    uint16_t GetType() const override { return MDM_TIME; }
};

class SCHEMA_BLOB_FIELD_INFO : public SCHEMA_BIU_FIELD_INFO {
public:
    explicit SCHEMA_BLOB_FIELD_INFO(int32_t size) : maxSize(size) {}
    uint16_t GetType() const override { return MDM_BLOB; }

    int32_t maxSize;  // largest value in bytes; 0 = no limit
};

class SCHEMA_MEMO_FIELD_INFO : public SCHEMA_BLOB_FIELD_INFO {
public:
    SCHEMA_MEMO_FIELD_INFO(int32_t size, uint16_t lineLength, uint16_t lines)
        : SCHEMA_BLOB_FIELD_INFO(size), maxLineLength(lineLength), maxLines(lines) {}
    uint16_t GetType() const override { return MDM_MEMO; }

    uint16_t maxLineLength;  // 0 = no limit
    uint16_t maxLines;       // 0 = no limit
};

class SCHEMA_BASE_STRING_FIELD_INFO : public SCHEMA_BIU_FIELD_INFO {
public:
    explicit SCHEMA_BASE_STRING_FIELD_INFO(uint16_t length) : maxLength(length) {}

    uint16_t maxLength;  // largest text length in characters
};

class SCHEMA_STRING_FIELD_INFO : public SCHEMA_BASE_STRING_FIELD_INFO {
public:
    SCHEMA_STRING_FIELD_INFO(uint16_t length, uint16_t kind) : SCHEMA_BASE_STRING_FIELD_INFO(length), subType(kind) {}
    uint16_t GetType() const override { return MDM_STRING; }
    uint16_t GetSubType() const override { return subType; }

    uint16_t subType;  // MDM_SUBTYPE
};

class SCHEMA_MASKED_FIELD_INFO : public SCHEMA_BASE_STRING_FIELD_INFO {
public:
    // The mask is copied into the descriptor's pool; maxLength is the mask's length.
    SCHEMA_MASKED_FIELD_INFO(const char* maskText, uint16_t option);
    uint16_t GetType() const override { return MDM_MASKED; }

    // The length of the mask text (at most 65535); the option does not change it.
    static uint16_t GetMaskLength(const char* maskText, uint16_t option);

    char* mask;
    uint16_t maskOption;  // 0 or 1
};

// File and directory names share their limits.
class SCHEMA_PATH_FIELD_INFO : public SCHEMA_BASE_STRING_FIELD_INFO {
public:
    SCHEMA_PATH_FIELD_INFO(uint16_t length, uint16_t exist, uint16_t warning)
        : SCHEMA_BASE_STRING_FIELD_INFO(length), mustExist(exist), overwriteWarning(warning) {}

    uint16_t mustExist;         // 0 or 1
    uint16_t overwriteWarning;  // 0 or 1
};

class SCHEMA_FILENAME_FIELD_INFO : public SCHEMA_PATH_FIELD_INFO {
public:
    using SCHEMA_PATH_FIELD_INFO::SCHEMA_PATH_FIELD_INFO;
    uint16_t GetType() const override { return MDM_FILENAME; }
};

class SCHEMA_DIRNAME_FIELD_INFO : public SCHEMA_PATH_FIELD_INFO {
public:
    using SCHEMA_PATH_FIELD_INFO::SCHEMA_PATH_FIELD_INFO;
    uint16_t GetType() const override { return MDM_DIRNAME; }
};

class SCHEMA_RANGE_FIELD_INFO : public SCHEMA_BIU_FIELD_INFO {
public:
    SCHEMA_RANGE_FIELD_INFO() = default;

    bool HasMinimum() const { return (rangeFlags & RANGE_HAS_MINIMUM) != 0; }
    bool HasMaximum() const { return (rangeFlags & RANGE_HAS_MAXIMUM) != 0; }

    uint8_t rangeFlags = 0;
};

// A bound the schema file does not give holds 0 (the record properties read the bounds without the flags).
class SCHEMA_DATE_FIELD_INFO : public SCHEMA_RANGE_FIELD_INFO {
public:
    SCHEMA_DATE_FIELD_INFO() = default;
    uint16_t GetType() const override { return MDM_DATE; }

    double minimum = 0.0;  // day numbers
    double maximum = 0.0;
};

class SCHEMA_DATE_TIME_FIELD_INFO : public SCHEMA_DATE_FIELD_INFO {
public:
    SCHEMA_DATE_TIME_FIELD_INFO() = default;
    uint16_t GetType() const override { return MDM_DATE_TIME; }
};

template <typename T, uint16_t TYPE>
class SCHEMA_NUMERIC_FIELD_INFO : public SCHEMA_RANGE_FIELD_INFO {
public:
    typedef T VALUE_TYPE;
    SCHEMA_NUMERIC_FIELD_INFO() = default;
    uint16_t GetType() const override { return TYPE; }

    T minimum = T();
    T maximum = T();
};

template <typename T, uint16_t TYPE>
class SCHEMA_PRECISION_FIELD_INFO : public SCHEMA_NUMERIC_FIELD_INFO<T, TYPE> {
public:
    explicit SCHEMA_PRECISION_FIELD_INFO(uint16_t decimals = 0) : precision(decimals) {}

    uint16_t precision;  // decimals written after the point
};

typedef SCHEMA_NUMERIC_FIELD_INFO<uint8_t, MDM_BYTE> SCHEMA_BYTE_FIELD_INFO;
typedef SCHEMA_NUMERIC_FIELD_INFO<int16_t, MDM_SHORT> SCHEMA_SHORT_FIELD_INFO;
typedef SCHEMA_NUMERIC_FIELD_INFO<int32_t, MDM_LONG> SCHEMA_LONG_FIELD_INFO;
typedef SCHEMA_PRECISION_FIELD_INFO<double, MDM_FLOAT> SCHEMA_FLOAT_FIELD_INFO;
typedef SCHEMA_PRECISION_FIELD_INFO<double, MDM_FIXED> SCHEMA_FIXED_FIELD_INFO;

// Base of the repeating descriptors: one element descriptor serves every element or item.
class SCHEMA_FIELD_MODIFIER_FIELD_INFO : public SCHEMA_FIELD_INFO {
public:
    explicit SCHEMA_FIELD_MODIFIER_FIELD_INFO(SCHEMA_FIELD_INFO* elementInfo) : element(elementInfo) {}

    SCHEMA_FIELD_INFO* element;
};

// Arrays and list-arrays: a fixed number of elements.
class SCHEMA_DIMENSION_FIELD_INFO : public SCHEMA_FIELD_MODIFIER_FIELD_INFO {
public:
    SCHEMA_DIMENSION_FIELD_INFO(SCHEMA_FIELD_INFO* elementInfo, uint16_t size)
        : SCHEMA_FIELD_MODIFIER_FIELD_INFO(elementInfo), dimension(size) {}

    uint16_t dimension;
    uint16_t keepPositions = 0;  // set by the loader
};

class SCHEMA_ARRAY_FIELD_INFO : public SCHEMA_DIMENSION_FIELD_INFO {
public:
    using SCHEMA_DIMENSION_FIELD_INFO::SCHEMA_DIMENSION_FIELD_INFO;
    uint16_t GetType() const override { return MDM_ARRAY; }
};

class SCHEMA_LIST_ARRAY_FIELD_INFO : public SCHEMA_DIMENSION_FIELD_INFO {
public:
    using SCHEMA_DIMENSION_FIELD_INFO::SCHEMA_DIMENSION_FIELD_INFO;
    uint16_t GetType() const override { return MDM_LIST_ARRAY; }
};

class SCHEMA_LIST_FIELD_INFO : public SCHEMA_FIELD_MODIFIER_FIELD_INFO {
public:
    explicit SCHEMA_LIST_FIELD_INFO(SCHEMA_FIELD_INFO* elementInfo) : SCHEMA_FIELD_MODIFIER_FIELD_INFO(elementInfo) {}
    uint16_t GetType() const override { return MDM_LIST; }

    uint16_t maxItems = 0;  // 0 = no limit
};

class SCHEMA_FIELD_INFO_CONTAINER : public SCHEMA_FIELD_INFO {
public:
    // members: count null pointers taken from the descriptor's own pool.
    explicit SCHEMA_FIELD_INFO_CONTAINER(uint16_t count);

    // Index of the first member whose name equals text exactly (case counts; a member without a name has
    // the empty name), or -1.
    int32_t FindChild(const char* text) const;

    uint16_t memberCount;
    SCHEMA_FIELD_INFO** members;
};

class SCHEMA_LINK_FIELD_INFO : public SCHEMA_FIELD_INFO_CONTAINER {
public:
    using SCHEMA_FIELD_INFO_CONTAINER::SCHEMA_FIELD_INFO_CONTAINER;
    uint16_t GetType() const override { return MDM_LINK; }
};

class SCHEMA_AGGREGATE_FIELD_INFO : public SCHEMA_FIELD_INFO_CONTAINER {
public:
    using SCHEMA_FIELD_INFO_CONTAINER::SCHEMA_FIELD_INFO_CONTAINER;
    uint16_t GetType() const override { return MDM_AGGREGATE; }
};

class SCHEMA_TABLE_INFO : public SCHEMA_FIELD_INFO_CONTAINER {
public:
    using SCHEMA_FIELD_INFO_CONTAINER::SCHEMA_FIELD_INFO_CONTAINER;
    uint16_t GetType() const override { return MDM_TABLE; }
};

// Its members are the root descriptors of other schema tables.
class SCHEMA_UNION_INFO : public SCHEMA_FIELD_INFO_CONTAINER {
public:
    using SCHEMA_FIELD_INFO_CONTAINER::SCHEMA_FIELD_INFO_CONTAINER;
    uint16_t GetType() const override { return MDM_UNION; }
};

// What the record interface tells the host about a node.
int16_t HostFieldType(uint16_t mdmType);
// The field size: the text length of strings, fixed widths of the other scalars, memo and blob sizes up to
// HOST_LARGEST_BLOB_SIZE, 0 for repeating and container nodes.
int32_t HostFieldSize(const SCHEMA_FIELD_INFO& info);
// The host's subtype of strings, file and directory names: 1 with *subType set, else 0 (not answered here).
int16_t HostSubType(const SCHEMA_FIELD_INFO& info, int16_t* subType);
