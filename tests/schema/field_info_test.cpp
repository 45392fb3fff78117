// Field descriptors: type codes, what the host is told about each kind, and member lookup by name.
#include <gtest/gtest.h>

#include "foundation/memory/pool.h"
#include "schema/field_info.h"

namespace {

// Each test gets a fresh 65536-byte pool; every descriptor is created in it and goes away with it
// in TearDown.
class FieldInfoTest : public ::testing::Test {
protected:
    void TearDown() override { delete pool; }
    POOL* pool = new POOL(1 << 16);
};

// A descriptor together with the type code, host type and host size the test expects for it.
struct HOST_ROW {
    SCHEMA_FIELD_INFO* info;
    uint16_t type;
    int16_t hostType;
    int32_t size;
};

TEST_F(FieldInfoTest, EveryKindReportsItsTypeHostTypeAndSize) {
    // maxItems is set to 9, yet the row below still expects host size 0 for a list.
    auto* list = new (pool) SCHEMA_LIST_FIELD_INFO(nullptr);
    list->maxItems = 9;
    // String and path sizes follow their length, and the mask's size is its length of 14. A memo
    // of 70000 is cut to 64000, while one of 100 keeps 100.
    const HOST_ROW rows[] = {
        {new (pool) SCHEMA_STRING_FIELD_INFO(12, MDM_SUBTYPE_ID), MDM_STRING, HOST_TYPE_STRING, 12},
        {new (pool) SCHEMA_MASKED_FIELD_INFO("(999) 999-9999", 1), MDM_MASKED, HOST_TYPE_MASKED, 14},
        {new (pool) SCHEMA_FILENAME_FIELD_INFO(64, 1, 0), MDM_FILENAME, HOST_TYPE_STRING, 64},
        {new (pool) SCHEMA_DIRNAME_FIELD_INFO(65, 0, 1), MDM_DIRNAME, HOST_TYPE_STRING, 65},
        {new (pool) SCHEMA_BOOL_FIELD_INFO(), MDM_BOOL, HOST_TYPE_BOOL, 1},
        {new (pool) SCHEMA_BYTE_FIELD_INFO(), MDM_BYTE, HOST_TYPE_INTEGER, 3},
        {new (pool) SCHEMA_SHORT_FIELD_INFO(), MDM_SHORT, HOST_TYPE_INTEGER, 5},
        {new (pool) SCHEMA_LONG_FIELD_INFO(), MDM_LONG, HOST_TYPE_INTEGER, 10},
        {new (pool) SCHEMA_FLOAT_FIELD_INFO(2), MDM_FLOAT, HOST_TYPE_FLOAT, 32},
        {new (pool) SCHEMA_FIXED_FIELD_INFO(2), MDM_FIXED, HOST_TYPE_FIXED, 32},
        {new (pool) SCHEMA_DATE_FIELD_INFO(), MDM_DATE, HOST_TYPE_DATE, 8},
        {new (pool) SCHEMA_TIME_FIELD_INFO(), MDM_TIME, HOST_TYPE_TIME, 6},
        {new (pool) SCHEMA_DATE_TIME_FIELD_INFO(), MDM_DATE_TIME, HOST_TYPE_DATE_TIME, 14},
        {new (pool) SCHEMA_MEMO_FIELD_INFO(70000, 80, 5), MDM_MEMO, HOST_TYPE_MEMO, 64000},
        {new (pool) SCHEMA_MEMO_FIELD_INFO(100, 0, 0), MDM_MEMO, HOST_TYPE_MEMO, 100},
        {new (pool) SCHEMA_BLOB_FIELD_INFO(0), MDM_BLOB, HOST_TYPE_BLOB, 0},
        {new (pool) SCHEMA_BLOB_FIELD_INFO(-1), MDM_BLOB, HOST_TYPE_BLOB, 64000},  // compared without sign
        {new (pool) SCHEMA_ARRAY_FIELD_INFO(nullptr, 4), MDM_ARRAY, HOST_TYPE_NONE, 0},
        {list, MDM_LIST, HOST_TYPE_LIST, 0},
        {new (pool) SCHEMA_LIST_ARRAY_FIELD_INFO(nullptr, 3), MDM_LIST_ARRAY, HOST_TYPE_LIST, 0},
        {new (pool) SCHEMA_LINK_FIELD_INFO(1), MDM_LINK, HOST_TYPE_NONE, 0},
        {new (pool) SCHEMA_AGGREGATE_FIELD_INFO(1), MDM_AGGREGATE, HOST_TYPE_NONE, 0},
        {new (pool) SCHEMA_TABLE_INFO(1), MDM_TABLE, HOST_TYPE_NONE, 0},
        {new (pool) SCHEMA_UNION_INFO(1), MDM_UNION, HOST_TYPE_NONE, 0},
    };
    for (const HOST_ROW& row : rows) {
        EXPECT_EQ(row.info->GetType(), row.type);
        EXPECT_EQ(HostFieldType(row.info->GetType()), row.hostType) << row.type;
        EXPECT_EQ(HostFieldSize(*row.info), row.size) << row.type;
        EXPECT_EQ(row.info->GetReserved(), 0);
        // The string row carries the ID sub type, so only the other kinds are checked for sub type
        // 0.
        if (row.type != MDM_STRING) {
            EXPECT_EQ(row.info->GetSubType(), 0) << row.type;
        }
        // Only value kinds may be Inappropriate or Unknown.
        if (!IsScalarType(row.type)) {
            EXPECT_EQ(row.info->SupportsIU(), 0) << row.type;
        }
    }
    // MDM_TYPE_COUNT lies past the last type code, and HostFieldType answers HOST_TYPE_NONE for
    // it.
    EXPECT_EQ(HostFieldType(MDM_TYPE_COUNT), HOST_TYPE_NONE);
}

// For strings, filenames and dirnames, HostSubType answers 1 and writes the host sub type; Plain
// and Text both give 0. For any other kind it answers 0 and leaves the output as it was.
TEST_F(FieldInfoTest, HostSubTypeOfStringsAndPaths) {
    const struct {
        SCHEMA_FIELD_INFO* info;
        int16_t answered;
        int16_t subType;
    } rows[] = {
        {new (pool) SCHEMA_STRING_FIELD_INFO(5, MDM_SUBTYPE_PLAIN), 1, 0},
        {new (pool) SCHEMA_STRING_FIELD_INFO(5, MDM_SUBTYPE_TEXT), 1, 0},
        {new (pool) SCHEMA_STRING_FIELD_INFO(5, MDM_SUBTYPE_ALPHA), 1, 1},
        {new (pool) SCHEMA_STRING_FIELD_INFO(5, MDM_SUBTYPE_ALPHANUM), 1, 2},
        {new (pool) SCHEMA_STRING_FIELD_INFO(5, MDM_SUBTYPE_ALPHADASH), 1, 3},
        {new (pool) SCHEMA_STRING_FIELD_INFO(5, MDM_SUBTYPE_ID), 1, 4},
        {new (pool) SCHEMA_STRING_FIELD_INFO(5, MDM_SUBTYPE_NUMERIC), 1, 6},
        {new (pool) SCHEMA_FILENAME_FIELD_INFO(5, 0, 0), 1, 7},
        {new (pool) SCHEMA_DIRNAME_FIELD_INFO(5, 0, 0), 1, 8},
        {new (pool) SCHEMA_MASKED_FIELD_INFO("99", 0), 0, -9},
        {new (pool) SCHEMA_LONG_FIELD_INFO(), 0, -9},
    };
    for (const auto& row : rows) {
        // Preset to -9 so that a call writing nothing shows up as -9 unchanged.
        int16_t subType = -9;
        EXPECT_EQ(HostSubType(*row.info, &subType), row.answered) << row.info->GetType();
        EXPECT_EQ(subType, row.subType) << row.info->GetType();
    }
}

// maxLength is the mask's character count, 14 for "(999) 999-9999", whatever the option is.
TEST_F(FieldInfoTest, MaskLengthIgnoresTheOption) {
    for (uint16_t option : {0, 1}) {
        auto* info = new (pool) SCHEMA_MASKED_FIELD_INFO("(999) 999-9999", option);
        EXPECT_EQ(info->maxLength, 14);
        EXPECT_EQ(info->maskOption, option);
        EXPECT_STREQ(info->mask, "(999) 999-9999");
    }
}

// FindChild compares each member's whole name, case-sensitively, and answers the first matching
// index, or -1 when none matches.
TEST_F(FieldInfoTest, FindChildMatchesWholeNamesExactly) {
    auto* info = new (pool) SCHEMA_AGGREGATE_FIELD_INFO(5);
    const char* const names[] = {"Name", nullptr, "Age", "Name", "Ag"};
    for (uint16_t i = 0; i < 5; ++i) {
        if (i == 4) continue;  // a null member is skipped
        info->members[i] = new (pool) SCHEMA_BOOL_FIELD_INFO();
        if (names[i] != nullptr) info->members[i]->SetName(names[i]);
    }
    EXPECT_EQ(info->FindChild("Name"), 0);  // the first of two
    EXPECT_EQ(info->FindChild("name"), -1);
    EXPECT_EQ(info->FindChild("Age"), 2);
    EXPECT_EQ(info->FindChild("Ag"), -1);
    EXPECT_EQ(info->FindChild(""), 1);  // only an unnamed member has the empty name
    EXPECT_EQ(info->FindChild("Missing"), -1);
}

TEST_F(FieldInfoTest, NewDescriptorsHoldDefinedValues) {
    auto* date = new (pool) SCHEMA_DATE_FIELD_INFO();
    EXPECT_EQ(date->rangeFlags, 0);
    EXPECT_EQ(date->minimum, 0.0);
    EXPECT_EQ(date->SupportsIU(), 0);
    auto* number = new (pool) SCHEMA_LONG_FIELD_INFO();
    EXPECT_EQ(number->minimum, 0);
    EXPECT_EQ(number->maximum, 0);
    auto* container = new (pool) SCHEMA_TABLE_INFO(3);
    for (uint16_t i = 0; i < 3; ++i) EXPECT_EQ(container->members[i], nullptr);
    EXPECT_EQ(container->name, nullptr);
    // A descriptor with no name still answers Name() with an empty text rather than null.
    EXPECT_STREQ(container->Name(), "");
    // A descriptor and everything allocated after it go back to the pool together.
    const int32_t before = pool->Used();
    auto* root = new (pool) SCHEMA_UNION_INFO(2);
    root->SetName("Root");
    root->members[0] = new (pool) SCHEMA_STRING_FIELD_INFO(3, 0);
    delete root;
    EXPECT_EQ(pool->Used(), before);
}

}  // namespace
