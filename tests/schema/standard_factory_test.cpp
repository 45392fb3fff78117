// The standard factory makes the class each type code and string subtype names, and the numbering walks the
// tree in pre-order: lists by their current element only, list-arrays by their buffer and then each element.
// The field table never takes an entry beyond its size, and a schema too large to number is refused.
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "schema/field_container.h"
#include "schema/list_storage.h"
#include "schema/memo_fields.h"
#include "schema/numeric_fields.h"
#include "schema/repeating_fields.h"
#include "schema/scalar_fields.h"
#include "schema/standard_factory.h"
#include "schema_test_support.h"

namespace {

// Builds record trees from schema text with the standard factory, as the record does.
class StandardFactoryTest : public SchemaFileTest {
protected:
    // The factories need the pool that the base SetUp has just made.
    void SetUp() override {
        SchemaFileTest::SetUp();
        MakeFactories();
    }
    void TearDown() override {
        // The table is deleted before the tree whose fields it points at. Both may still be null,
        // and deleting null does nothing.
        delete table;
        delete root;
        // After a fatal failure the test stopped early, so the pool check would only add noise.
        if (!HasFatalFailure()) {
            // mark was taken just before the tree was made, so any leak by the tree or its table
            // shows up here.
            EXPECT_EQ(pool->Used(), mark) << "the tree and its table give all back";
        }
        SchemaFileTest::TearDown();
    }

    void MakeFactories() {
        // The blob and list factories live in the pool.
        blobs = new (pool) MEM_BLOB_DATA_INTERFACE_FACTORY();
        // The list factory and the schema factory need each other, so the list factory is made
        // without one and linked by SetSchemaFactory once the schema factory exists.
        lists = new (pool) MEM_LIST_DATA_INTERFACE_FACTORY(nullptr, nullptr);
        factory = new (pool) STANDARD_SCHEMA_FACTORY(blobs, lists, pool);
        lists->SetSchemaFactory(factory);
        // mark is taken after the factories, so their memory is never counted against a tree.
        mark = pool->Used();
    }

    // For records of tens of thousands of fields.
    void UseLargePool() {
        // The old factories were placed in the old pool, so they are made again in the 16 MB one.
        // TearDown then deletes this pool.
        delete pool;
        pool = new POOL(16 << 20);
        MakeFactories();
    }

    SCHEMA_FIELD* Build(const std::string& text, uint16_t tableNumber = 0) {
        SCHEMA_FIELD_INFO* info = LoadText(text, tableNumber);
        EXPECT_NE(info, nullptr);
        if (info == nullptr) return nullptr;
        // mark is reset after loading, so the descriptor, which stays, is not part of the balance.
        mark = pool->Used();
        root = factory->CreateFieldInOwnPool(info, nullptr);
        // The table numbers the tree's fields and is itself placed in the pool.
        table = new (pool) EXPLODED_SCHEMA(root);
        return root;
    }

    // The descriptor name and type of every numbered field, in number order ("B/16").
    std::vector<std::string> Numbering() const {
        std::vector<std::string> names;
        for (uint16_t n = 0; n < table->count; ++n) {
            SCHEMA_FIELD_INFO* info = table->fields[n]->GetInfo();
            names.push_back(std::string(info->Name()) + "/" + std::to_string(info->GetType()));
        }
        return names;
    }

    MEM_BLOB_DATA_INTERFACE_FACTORY* blobs = nullptr;
    MEM_LIST_DATA_INTERFACE_FACTORY* lists = nullptr;
    STANDARD_SCHEMA_FACTORY* factory = nullptr;
    SCHEMA_FIELD* root = nullptr;
    EXPLODED_SCHEMA* table = nullptr;
    int32_t mark = 0;
};

TEST_F(StandardFactoryTest, NumbersTheExampleRecordInPreOrder) {
    Build(R"(
[0]
table R
    string A length=5
    list B
        aggregate BItem
            string C length=5
            long D
    array E dimension=2
        long EItem
)");
    // CountFields includes the root: root, A, B, BItem, C, D, E and two EItems give 9, while the
    // table has the other 8.
    EXPECT_EQ(CountFields(root->GetInfo()), 9);
    ASSERT_EQ(table->count, 8);
    const std::vector<std::string> expected = {"A/0",     "B/16", "BItem/19", "C/0",
                                               "D/7",     "E/15", "EItem/7",  "EItem/7"};
    EXPECT_EQ(Numbering(), expected);
    auto* list = static_cast<SCHEMA_LIST_FIELD*>(table->fields[1]);
    EXPECT_EQ(table->fields[2], list->GetCurrent()) << "the list's current element";
    auto* array = static_cast<SCHEMA_ARRAY_FIELD*>(table->fields[5]);
    EXPECT_EQ(table->fields[6], array->GetElement(0));
    EXPECT_EQ(table->fields[7], array->GetElement(1));
    EXPECT_EQ(table->fields[0]->GetParent(), root);

    // Items stored in the list do not change the numbers: the walk sees only the buffer.
    for (int i = 0; i < 3; ++i) {
        // Each item is appended, given D = i and committed. Only the list's stored items change,
        // not its buffer.
        ASSERT_EQ(list->AppendItem(), 0);
        ASSERT_EQ(static_cast<SCHEMA_FIELD_CONTAINER*>(list->GetCurrent())->GetChild(1)->SetLong(i), 0);
        ASSERT_EQ(list->Commit(), 0);
    }
    // The walk saw only the buffer, so the current element keeps number 2 after three items.
    EXPECT_EQ(FindFieldIndex(table->fields, table->count, list->GetCurrent()), 2);
    EXPECT_EQ(table->IndexOf(array), 5);
}

TEST_F(StandardFactoryTest, NumbersListArraysByBufferThenElements) {
    Build(R"(
[0]
table R
    string A length=5
    listarray B dimension=2
        aggregate BItem
            string C length=5
            long D
    listarray L dimension=2
        long LItem
)");
    // A list-array of dimension 2 counts its buffer plus 2 elements. B has 1 + 3 aggregates of 3
    // fields, L has 1 + 3 longs, so the count is 16 with the root and 15 without.
    EXPECT_EQ(CountFields(root->GetInfo()), 1 + 1 + (1 + 3 * 3) + (1 + 3 * 1));
    const std::vector<std::string> expected = {"A/0", "B/17",     "BItem/19", "C/0",      "D/7", "BItem/19", "C/0",
                                               "D/7", "BItem/19", "C/0",      "D/7",      "L/17", "LItem/7",
                                               "LItem/7", "LItem/7"};
    EXPECT_EQ(Numbering(), expected);
    auto* listArray = static_cast<SCHEMA_LIST_ARRAY_FIELD*>(table->fields[1]);
    // The buffer comes first at 2. Elements 0 and 1 follow at 5 and 8, each after the 3 fields of
    // the one before.
    EXPECT_EQ(table->fields[2], listArray->GetCurrent());
    EXPECT_EQ(table->fields[5], listArray->GetElement(0));
    EXPECT_EQ(table->fields[8], listArray->GetElement(1));
}

TEST_F(StandardFactoryTest, CountsArraysOfAggregates) {
    Build(R"(
[0]
table R
    array E dimension=3
        aggregate Pair
            long X
            long Y
)");
    // Counting from E alone gives E plus 3 aggregates of Pair, X and Y: 1 + 3 * 3 = 10.
    EXPECT_EQ(CountFields(static_cast<SCHEMA_FIELD_CONTAINER*>(root)->GetChild(0)->GetInfo()), 10);
    const std::vector<std::string> expected = {"E/15", "Pair/19", "X/7", "Y/7", "Pair/19", "X/7", "Y/7",
                                               "Pair/19", "X/7", "Y/7"};
    EXPECT_EQ(Numbering(), expected);
}

TEST_F(StandardFactoryTest, ScalarRootHasAnEmptyTable) {
    Build("[0]\nlong Alone\n");
    // The root counts as one field, but since it is never numbered, a scalar root leaves the table
    // empty.
    EXPECT_EQ(CountFields(root->GetInfo()), 1);
    EXPECT_EQ(table->count, 0);
    // A number past the count gives null rather than reading past the table.
    EXPECT_EQ(table->FieldAt(0), nullptr);
    EXPECT_EQ(CountFields(nullptr), 0);
}

TEST_F(StandardFactoryTest, FindFieldIndexKnowsOnlyTheTablesFields) {
    Build("[0]\ntable R\n    long A\n    long B\n");
    EXPECT_EQ(table->IndexOf(root), -1) << "the root has no number";
    EXPECT_EQ(table->IndexOf(table->fields[1]), 1);
    // The same file is loaded into a second pool, so the stranger has the same shape and names as
    // the numbered tree. IndexOf must therefore match the field object itself, not its descriptor.
    POOL other(1 << 16);
    SCHEMA_FIELD_INFO* info = LoadSchemaTable(&other, File("VUDE.PAX").c_str(), 0);
    ASSERT_NE(info, nullptr);
    SCHEMA_FIELD* stranger = factory->CreateField(&other, info, nullptr);
    EXPECT_EQ(table->IndexOf(static_cast<SCHEMA_FIELD_CONTAINER*>(stranger)->GetChild(1)), -1);
    // The stranger is deleted before its descriptor, and both before the second pool leaves scope.
    delete stranger;
    delete info;
}

// Each row: a member of the schema below and the class the factory must have made for it.
struct CLASS_CASE {
    // typeid yields objects that live for the whole program, so a reference is enough.
    const char* name;
    const std::type_info& type;
};

TEST_F(StandardFactoryTest, MakesTheClassOfEveryTypeCodeAndStringSubtype) {
    // The added lines are indented under the Scalars table of EVERY_SCALAR_TEXT, so they become
    // more of its members.
    Build(std::string(EVERY_SCALAR_TEXT) + R"(
    memo Memo size=10
    blob Blob size=10
    array Array dimension=1
        long ArrayItem
    list List
        long ListItem
    listarray ListArray dimension=1
        long ListArrayItem
    link Link
        long LinkItem
    aggregate Aggregate
        long AggregateItem
)");
    const CLASS_CASE cases[] = {
        {"Plain", typeid(SCHEMA_STRING_FIELD)},
        {"Text", typeid(SCHEMA_TEXT_STRING_FIELD)},
        {"Alpha", typeid(SCHEMA_ALPHA_STRING_FIELD)},
        {"AlphaNum", typeid(SCHEMA_ALPHANUM_STRING_FIELD)},
        {"AlphaDash", typeid(SCHEMA_ALPHADASH_STRING_FIELD)},
        {"Id", typeid(SCHEMA_ID_STRING_FIELD)},
        {"Digits", typeid(SCHEMA_NUMERIC_STRING_FIELD)},
        {"Phone", typeid(SCHEMA_MASKED_FIELD)},
        {"Picture", typeid(SCHEMA_FILENAME_FIELD)},
        {"Folder", typeid(SCHEMA_DIRNAME_FIELD)},
        {"Alive", typeid(SCHEMA_BOOL_FIELD)},
        {"Score", typeid(SCHEMA_BYTE_FIELD)},
        {"Delta", typeid(SCHEMA_SHORT_FIELD)},
        {"Count", typeid(SCHEMA_LONG_FIELD)},
        {"Weight", typeid(SCHEMA_FLOAT_FIELD)},
        {"Height", typeid(SCHEMA_FIXED_FIELD)},
        {"Born", typeid(SCHEMA_DATE_FIELD)},
        {"Arrived", typeid(SCHEMA_TIME_FIELD)},
        {"Left", typeid(SCHEMA_DATE_TIME_FIELD)},
        {"Memo", typeid(SCHEMA_MEMO_FIELD)},
        {"Blob", typeid(SCHEMA_BLOB_FIELD)},
        {"Array", typeid(SCHEMA_ARRAY_FIELD)},
        {"List", typeid(SCHEMA_LIST_FIELD)},
        {"ListArray", typeid(SCHEMA_LIST_ARRAY_FIELD)},
        {"Link", typeid(SCHEMA_LINK_FIELD)},
        {"Aggregate", typeid(SCHEMA_AGGREGATE_FIELD)},
    };
    EXPECT_EQ(typeid(*root), typeid(SCHEMA_TABLE));
    auto* container = static_cast<SCHEMA_FIELD_CONTAINER*>(root);
    for (const CLASS_CASE& c : cases) {
        const int32_t index = container->GetInfo()->FindChild(c.name);
        ASSERT_GE(index, 0) << c.name;
        SCHEMA_FIELD* field = container->GetChild(static_cast<uint16_t>(index));
        EXPECT_EQ(typeid(*field), c.type) << c.name;
        // Every kind, containers included, must start Blank and hang directly under the root.
        EXPECT_EQ(field->IsBlank(), 1) << c.name << " starts Blank";
        EXPECT_EQ(field->GetParent(), root) << c.name;
    }
}

TEST_F(StandardFactoryTest, BuildsUnionsOverTheirMemberTables) {
    Build(R"(
[0]
union Either
    member 1
    member 2
[1]
table First
    long A
[2]
table Second
    long B
    long C
)");
    EXPECT_EQ(typeid(*root), typeid(SCHEMA_UNION));
    // The union itself, First with A, and Second with B and C. Only the union is left unnumbered.
    EXPECT_EQ(CountFields(root->GetInfo()), 1 + 2 + 3);
    const std::vector<std::string> expected = {"First/20", "A/7", "Second/20", "B/7", "C/7"};
    EXPECT_EQ(Numbering(), expected);
}

// A descriptor of a type no schema file can hold.
class ODD_FIELD_INFO : public SCHEMA_FIELD_INFO {
public:
    // The override lets a test hand the factory any type code it likes.
    explicit ODD_FIELD_INFO(uint16_t code) : type(code) {}
    uint16_t GetType() const override { return type; }
    uint16_t type;
};

using StandardFactoryDeathTest = StandardFactoryTest;

TEST_F(StandardFactoryDeathTest, UnknownCodesAreFatal) {
    auto* odd = new (pool) ODD_FIELD_INFO(99);
    // Each EXPECT_DEATH runs in a child process, so these objects stay alive and owned in this
    // process and are deleted below. The parentheses in the second message are escaped because the
    // message is a regular expression.
    EXPECT_DEATH(factory->CreateField(pool, odd, nullptr), "FATAL ERROR: Unknown field type - 99");
    EXPECT_DEATH(CountFields(odd), "FATAL ERROR: Unknown field type \\(99\\) - unable to determine count");
    // A string descriptor whose subtype, as the expected message shows, is 9.
    auto* oddString = new (pool) SCHEMA_STRING_FIELD_INFO(5, 9);
    EXPECT_DEATH(factory->CreateField(pool, oddString, nullptr), "FATAL ERROR: Unknown string subtype - 9");
    delete oddString;
    delete odd;
}

// Numbers are 16-bit: a record with more fields than that is refused instead of wrapping the table's size
// and writing past it.
TEST_F(StandardFactoryDeathTest, RefusesARecordTooLargeToNumber) {
    UseLargePool();
    const char* text = R"(
[0]
table R
    array Rows dimension=200
        array Cells dimension=200
            bool Cell
)";
    SCHEMA_FIELD_INFO* info = LoadText(text);
    // root, Rows and 200 Cells arrays of 200 bools each: 1 + 1 + 200 * 201 = 40202 in all.
    EXPECT_EQ(CountFieldsWide(info), 1 + 1 + 200 * 201);
    // Build loads its own copy of the descriptor, so this one is freed now.
    delete info;
    // The reported 40201 is the count without the root, that is, the fields that would have been
    // numbered.
    EXPECT_DEATH(Build(text), "FATAL ERROR: Too many fields in record - 40201");
}

TEST_F(StandardFactoryTest, NumbersTheLargestRecord) {
    UseLargePool();
    // The array and its 32767 elements make 32768 numbered fields, and this size is accepted.
    Build("[0]\ntable R\n    array Many dimension=32767\n        bool One\n");
    ASSERT_EQ(table->count, 32768);
    auto* array = static_cast<SCHEMA_ARRAY_FIELD*>(table->fields[0]);
    // The last entry is element 32766, right after the array itself at 0.
    EXPECT_EQ(table->fields[32767], array->GetElement(32766));
}

}  // namespace
