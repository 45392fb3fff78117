// Helpers of the schema tests: schema files compiled from the text form, and a factory for the field kinds
// that exist at this level (values and containers), so that a record tree can be built from a descriptor tree.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/pool.h"
#include "schema/field.h"
#include "schema/field_container.h"
#include "schema/field_factory.h"
#include "schema/numeric_fields.h"
#include "schema/scalar_fields.h"
#include "schema/schema_file.h"
#include "schema/schema_text.h"
#include "support/temp_dir.h"

// A table with one field of every value kind, all allowing Inappropriate and Unknown.
inline const char EVERY_SCALAR_TEXT[] = R"(
[0]
table Scalars
    string Plain length=10 biu
    string Text length=10 kind=text biu
    string Alpha length=10 kind=alpha biu
    string AlphaNum length=10 kind=alphanum biu
    string AlphaDash length=10 kind=alphadash biu
    string Id length=10 kind=id biu
    string Digits length=10 kind=numeric biu
    masked Phone mask="(999) 999-9999" biu
    filename Picture length=64 biu
    dirname Folder length=64 biu
    bool Alive biu
    byte Score biu
    short Delta biu
    long Count biu
    float Weight decimals=2 biu
    fixed Height decimals=2 biu
    date Born biu
    time Arrived biu
    datetime Left biu
)";

// The bytes of a schema file written in the text form; fails the test on a compile error.
inline std::string CompileOrFail(const std::string& text) {
    std::string bytes, error;
    EXPECT_TRUE(CompilePaxText(text, &bytes, &error)) << error;
    return bytes;
}

// Makes value and container fields; repeating, memo and blob kinds are built elsewhere.
class TEST_SCHEMA_FACTORY : public SCHEMA_FACTORY {
public:
    explicit TEST_SCHEMA_FACTORY(POOL* ownPool) : pool(ownPool) {}

    SCHEMA_FIELD* CreateField(POOL* target, SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) override {
        switch (info->GetType()) {
        case MDM_STRING:
            return CreateString(target, static_cast<SCHEMA_STRING_FIELD_INFO*>(info), parent);
        case MDM_MASKED:
            return new (target) SCHEMA_MASKED_FIELD(static_cast<SCHEMA_MASKED_FIELD_INFO*>(info), parent);
        case MDM_FILENAME:
            return new (target) SCHEMA_FILENAME_FIELD(static_cast<SCHEMA_FILENAME_FIELD_INFO*>(info), parent);
        case MDM_DIRNAME:
            return new (target) SCHEMA_DIRNAME_FIELD(static_cast<SCHEMA_DIRNAME_FIELD_INFO*>(info), parent);
        case MDM_BOOL:
            return new (target) SCHEMA_BOOL_FIELD(static_cast<SCHEMA_BOOL_FIELD_INFO*>(info), parent);
        case MDM_BYTE:
            return new (target) SCHEMA_BYTE_FIELD(static_cast<SCHEMA_BYTE_FIELD_INFO*>(info), parent);
        case MDM_SHORT:
            return new (target) SCHEMA_SHORT_FIELD(static_cast<SCHEMA_SHORT_FIELD_INFO*>(info), parent);
        case MDM_LONG:
            return new (target) SCHEMA_LONG_FIELD(static_cast<SCHEMA_LONG_FIELD_INFO*>(info), parent);
        case MDM_FLOAT:
            return new (target) SCHEMA_FLOAT_FIELD(static_cast<SCHEMA_FLOAT_FIELD_INFO*>(info), parent);
        case MDM_FIXED:
            return new (target) SCHEMA_FIXED_FIELD(static_cast<SCHEMA_FIXED_FIELD_INFO*>(info), parent);
        case MDM_DATE:
            return new (target) SCHEMA_DATE_FIELD(static_cast<SCHEMA_DATE_FIELD_INFO*>(info), parent);
        case MDM_TIME:
            return new (target) SCHEMA_TIME_FIELD(static_cast<SCHEMA_TIME_FIELD_INFO*>(info), parent);
        case MDM_DATE_TIME:
            return new (target) SCHEMA_DATE_TIME_FIELD(static_cast<SCHEMA_DATE_TIME_FIELD_INFO*>(info), parent);
        case MDM_LINK:
            return new (target) SCHEMA_LINK_FIELD(static_cast<SCHEMA_LINK_FIELD_INFO*>(info), this, parent);
        case MDM_AGGREGATE:
            return new (target) SCHEMA_AGGREGATE_FIELD(static_cast<SCHEMA_AGGREGATE_FIELD_INFO*>(info), this, parent);
        case MDM_TABLE:
            return new (target) SCHEMA_TABLE(static_cast<SCHEMA_TABLE_INFO*>(info), this, parent);
        case MDM_UNION:
            return new (target) SCHEMA_UNION(static_cast<SCHEMA_UNION_INFO*>(info), this, parent);
        default:
            ADD_FAILURE() << "no test field for type " << info->GetType();
            return nullptr;
        }
    }

    SCHEMA_FIELD* CreateFieldInOwnPool(SCHEMA_FIELD_INFO* info, SCHEMA_FIELD* parent) override {
        return CreateField(pool, info, parent);
    }

private:
    static SCHEMA_FIELD* CreateString(POOL* target, SCHEMA_STRING_FIELD_INFO* info, SCHEMA_FIELD* parent) {
        switch (info->GetSubType()) {
        case MDM_SUBTYPE_TEXT:
            return new (target) SCHEMA_TEXT_STRING_FIELD(info, parent);
        case MDM_SUBTYPE_ALPHA:
            return new (target) SCHEMA_ALPHA_STRING_FIELD(info, parent);
        case MDM_SUBTYPE_ALPHANUM:
            return new (target) SCHEMA_ALPHANUM_STRING_FIELD(info, parent);
        case MDM_SUBTYPE_ALPHADASH:
            return new (target) SCHEMA_ALPHADASH_STRING_FIELD(info, parent);
        case MDM_SUBTYPE_ID:
            return new (target) SCHEMA_ID_STRING_FIELD(info, parent);
        case MDM_SUBTYPE_NUMERIC:
            return new (target) SCHEMA_NUMERIC_STRING_FIELD(info, parent);
        default:
            return new (target) SCHEMA_STRING_FIELD(info, parent);
        }
    }

    POOL* pool;
};

// A test that loads schema tables from files it compiles into its own temporary directory, into a pool of
// its own, and builds record trees from them.
class SchemaFileTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        pool = new POOL(1 << 20);
    }
    void TearDown() override {
        delete pool;
        TempDirTest::TearDown();
    }

    // Writes bytes as a schema file and loads one of its tables.
    SCHEMA_FIELD_INFO* LoadBytes(const std::string& bytes, uint16_t table = 0) {
        const std::string path = File("VUDE.PAX");
        WriteFileBytes(path, bytes);
        return LoadSchemaTable(pool, path.c_str(), table);
    }

    SCHEMA_FIELD_INFO* LoadText(const std::string& text, uint16_t table = 0) {
        return LoadBytes(CompileOrFail(text), table);
    }

    POOL* pool = nullptr;
};

// A test that builds record trees from schema text: the root field of a table, its members by name.
class FieldTreeTest : public SchemaFileTest {
protected:
    void SetUp() override {
        SchemaFileTest::SetUp();
        factory = new (pool) TEST_SCHEMA_FACTORY(pool);
    }
    void TearDown() override {
        if (root != nullptr) delete root;
        SchemaFileTest::TearDown();
    }

    SCHEMA_FIELD* Build(const std::string& text, uint16_t table = 0) {
        SCHEMA_FIELD_INFO* info = LoadText(text, table);
        EXPECT_NE(info, nullptr);
        if (info == nullptr) return nullptr;
        root = factory->CreateFieldInOwnPool(info, nullptr);
        return root;
    }

    static SCHEMA_FIELD* Child(SCHEMA_FIELD* container, uint16_t index) {
        return static_cast<SCHEMA_FIELD_CONTAINER*>(container)->GetChild(index);
    }

    // The member of the root with this name.
    SCHEMA_FIELD* Field(const char* name) const {
        auto* container = static_cast<SCHEMA_FIELD_CONTAINER*>(root);
        const int32_t index = container->GetInfo()->FindChild(name);
        EXPECT_GE(index, 0) << name;
        return index < 0 ? nullptr : container->GetChild(static_cast<uint16_t>(index));
    }

    TEST_SCHEMA_FACTORY* factory = nullptr;
    SCHEMA_FIELD* root = nullptr;
};

// The text of a field through GetText.
inline std::string TextOf(const SCHEMA_FIELD& field) {
    char array[512];
    EXTERNAL_BUFFER buffer(array, sizeof array);
    field.GetText(buffer);
    return buffer.Text();
}

// The field starts with before (Blank when null); SetText(text) answers status, and GetText then gives after.
struct TEXT_CASE {
    const char* field;
    const char* before;
    const char* text;
    int16_t status;
    const char* after;
};

// Runs each case on the root member it names: a refusal must leave the value and the modified flag alone,
// and both text getters must agree.
template <size_t N>
void CheckTextCases(SCHEMA_FIELD* root, const TEXT_CASE (&cases)[N]) {
    auto* container = static_cast<SCHEMA_FIELD_CONTAINER*>(root);
    for (const TEXT_CASE& c : cases) {
        const int32_t index = container->GetInfo()->FindChild(c.field);
        ASSERT_GE(index, 0) << c.field;
        SCHEMA_FIELD* field = container->GetChild(static_cast<uint16_t>(index));
        field->Reset();
        if (c.before != nullptr) {
            ASSERT_EQ(field->SetText(c.before), 0) << c.field << " " << c.before;
        }
        const int16_t modified = field->IsModified();
        EXPECT_EQ(field->SetText(c.text), c.status) << c.field << " '" << c.text << "'";
        EXPECT_EQ(TextOf(*field), c.after) << c.field << " '" << c.text << "'";
        EXPECT_STREQ(field->GetTextBuffer().Text(), c.after) << c.field;
        if (c.status < 0) {
            EXPECT_EQ(field->IsModified(), modified) << c.field << " '" << c.text << "'";
        }
    }
}
