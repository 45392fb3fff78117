// Helpers of the schema tests: schema files compiled from the text form, and a factory for the field kinds
// that exist at this level (values and containers), so that a record tree can be built from a descriptor tree.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "foundation/memory/pool.h"
#include "schema/field.h"
#include "schema/field_container.h"
#include "schema/field_factory.h"
#include "schema/numeric_fields.h"
#include "schema/scalar_fields.h"
#include "schema/schema_file.h"
#include "tools/schema_text/schema_text.h"
#include "schema/standard_factory.h"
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

// The library's own factory for value and container fields; the repeating, memo and blob kinds need the
// value and list stores that FULL_TEST_SCHEMA_FACTORY adds.
class TEST_SCHEMA_FACTORY : public STANDARD_SCHEMA_FACTORY {
public:
    explicit TEST_SCHEMA_FACTORY(POOL* ownPool) : STANDARD_SCHEMA_FACTORY(nullptr, nullptr, ownPool) {}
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
