// Field paths: the grammar with its quirks (an optional leading dot, a name straight after an index, "[]" for
// the current element, numbered indexes only on arrays and list-arrays, case rules per step), the display and
// identifier texts of fields, and the limits that keep a path text from reading or allocating out of bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "repeating_test_support.h"
#include "schema/field_path.h"

namespace {

const char PATH_SCHEMA[] = R"(
[0]
table Root
    string A length=5
    list L
        aggregate Item
            string X length=5
            long Y
    array Arr dimension=3
        aggregate Elem
            string Z length=5
    array Codes dimension=4
        string Code length=5
    array Plain dimension=2
        string "" length=5
    listarray LA dimension=2
        long LAItem
    link Lk
        string W length=5
    aggregate Ag
        string V length=5
)";

class FieldPathTest : public RecordTreeTest {
protected:
    void SetUp() override {
        RecordTreeTest::SetUp();
        Build(PATH_SCHEMA);
        SCHEMA_FIELD* buffer = List("L")->GetCurrent();
        fields = {
            {"A", Field("A")},
            {"L", Field("L")},
            {"L[]", buffer},
            {"L[].X", Child(buffer, 0)},
            {"Arr", Field("Arr")},
            {"Arr[0]", Array("Arr")->GetElement(0)},
            {"Arr[1].Z", Child(Array("Arr")->GetElement(1), 0)},
            {"Arr[2]", Array("Arr")->GetElement(2)},
            {"Codes[3]", Array("Codes")->GetElement(3)},
            {"Plain[1]", Array("Plain")->GetElement(1)},
            {"LA[]", ListArray("LA")->GetCurrent()},
            {"LA[0]", ListArray("LA")->GetElement(0)},
            {"Lk.W", Child(Field("Lk"), 0)},
            {"Ag.V", Child(Field("Ag"), 0)},
        };
    }

    SCHEMA_FIELD* Resolve(const char* path) { return ResolveFieldPath(path, root, pool); }

    std::map<std::string, SCHEMA_FIELD*> fields;
};

struct RESOLVE_CASE {
    const char* path;
    const char* field;  // key of FieldPathTest::fields, or null: does not resolve
};

TEST_F(FieldPathTest, ResolvesByTheGrammarAndItsQuirks) {
    const RESOLVE_CASE cases[] = {
        {"A", "A"},
        {".A", "A"},                // a leading dot introduces the first name
        {"..A", nullptr},           // a dot is never a step of its own
        {"", nullptr},
        {"a", nullptr},             // members are named case-sensitively
        {"A ", nullptr},            // trailing text that is not a step
        {"A.", nullptr},
        {"1A", nullptr},
        {"[0]", nullptr},           // the first step must be a name
        {"->Lk", nullptr},
        {"L", "L"},
        {"L[]", "L[]"},
        {"L.item", "L[]"},          // a name after a list names its item, in any letter case
        {"L.Other", nullptr},
        {"L[].X", "L[].X"},
        {"L[]X", "L[].X"},          // a name may follow an index without a dot
        {"L[].x", nullptr},         // but a member of the item is named case-sensitively
        {"L[0]", nullptr},          // a list has no numbered items in a path
        {"Arr[1].Z", "Arr[1].Z"},
        {"Arr[2]", "Arr[2]"},
        {"Arr[]", "Arr[0]"},        // the current element: the array's cursor starts at 0
        {"Arr[65535]", "Arr[0]"},   // 65535 is the current element as well
        {"Arr[3]", nullptr},        // beyond the dimension: nothing, never a read past the table
        {"Arr[9999]", nullptr},
        {"Arr.Elem", nullptr},      // an array takes no name step
        {"Arr[1", nullptr},
        {"Arr[x]", nullptr},
        {"LA[0]", "LA[0]"},
        {"LA[]", "LA[]"},           // a list-array's current element is its buffer
        {"LA[2]", nullptr},
        {"Lk.W", "Lk.W"},
        {"Lk->W", nullptr},         // a link step never resolves
        {"Ag->V", nullptr},
        {"Ag.V", "Ag.V"},
        {"A.B", nullptr},           // no member below a scalar
        {"A[]", nullptr},
    };
    for (const RESOLVE_CASE& c : cases) {
        SCHEMA_FIELD* expected = c.field != nullptr ? fields.at(c.field) : nullptr;
        EXPECT_EQ(Resolve(c.path), expected) << c.path;
    }
}

TEST_F(FieldPathTest, ParsesStepsOfEachKind) {
    SCHEMA_FIELD_PARSE_INFO* steps = ParseFieldPath("L[].X->Y[12]", pool);
    ASSERT_NE(steps, nullptr);
    const int16_t kinds[] = {PATH_STEP_NAME, PATH_STEP_INDEX, PATH_STEP_NAME, PATH_STEP_LINK, PATH_STEP_INDEX};
    const SCHEMA_FIELD_PARSE_INFO* step = steps;
    for (int16_t kind : kinds) {
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->GetKind(), kind);
        step = step->next;
    }
    EXPECT_EQ(step, nullptr);
    EXPECT_STREQ(static_cast<SCHEMA_FIELD_STR_PARSE_INFO*>(steps->next->next)->identifier, "X");
    EXPECT_STREQ(static_cast<SCHEMA_FIELD_STR_PARSE_INFO*>(steps->next->next->next)->identifier, "Y");
    EXPECT_EQ(static_cast<SCHEMA_FIELD_INDEX_PARSE_INFO*>(steps->next)->index, PATH_CURRENT_INDEX);
    EXPECT_EQ(static_cast<SCHEMA_FIELD_INDEX_PARSE_INFO*>(steps->next->next->next->next)->index, 12);
    delete steps;

    EXPECT_EQ(GetPathStepKind(".a"), PATH_STEP_NAME);
    EXPECT_EQ(GetPathStepKind("->a"), PATH_STEP_LINK);
    EXPECT_EQ(GetPathStepKind("-a"), PATH_STEP_INVALID);
    EXPECT_EQ(GetIdentifierLength("_a9.b"), 3);
    EXPECT_EQ(GetIdentifierLength("9a"), -1);
    EXPECT_EQ(GetIndexStepLength("[]x"), 2);
    EXPECT_EQ(GetIndexStepLength("[123]"), 5);
    EXPECT_EQ(GetIndexStepLength("[12"), -1);
}

TEST_F(FieldPathTest, ResolvingGivesThePoolBackAndRefusesTextsItCannotHold) {
    const int32_t used = pool->Used();
    EXPECT_NE(Resolve("L[].X"), nullptr);
    EXPECT_EQ(Resolve("L[].Nothing"), nullptr);
    EXPECT_EQ(pool->Used(), used);

    // A long chain is parsed and given back without recursion.
    std::string longPath = "A";
    while (longPath.size() + 2 <= FIELD_PATH_MAX_TEXT) longPath += "[]";
    EXPECT_EQ(Resolve(longPath.c_str()), nullptr);
    SCHEMA_FIELD_PARSE_INFO* steps = ParseFieldPath(longPath.c_str(), pool);
    ASSERT_NE(steps, nullptr);
    delete steps;
    EXPECT_EQ(pool->Used(), used);
    EXPECT_EQ(ParseFieldPath((longPath + "[]").c_str(), pool), nullptr) << "beyond the longest path text";

    // A pool without room for the steps refuses the path instead of ending the process.
    POOL small(200);
    EXPECT_EQ(ResolveFieldPath("A", root, &small), Field("A"));
    EXPECT_EQ(ResolveFieldPath("L[].X[][][][][][][]", root, &small), nullptr);
    EXPECT_EQ(small.Used(), 0);
}

struct NAME_CASE {
    const char* field;
    const char* name;
    const char* fullName;
    const char* id;
};

TEST_F(FieldPathTest, NamesFieldsForDisplayAndAsIdentifiers) {
    const NAME_CASE cases[] = {
        {"A", "A", "Root.A", "Root_A"},
        {"L", "L", "Root.L", "Root_L"},
        {"L[]", "L[]", "Root.L[]", "Root_L_CURRENT"},
        {"L[].X", "L[].X", "Root.L[].X", "Root_L_CURRENT_X"},
        {"Arr", "Arr", "Root.Arr", "Root_Arr"},
        // An array above the field is shown under its element's name.
        {"Arr[2]", "Elem[2]", "Root.Elem[2]", "Root_Elem_2"},
        {"Arr[1].Z", "Elem[1].Z", "Root.Elem[1].Z", "Root_Elem_1_Z"},
        {"Codes[3]", "Code[3]", "Root.Code[3]", "Root_Code_3"},
        {"Plain[1]", "Plain[1]", "Root.Plain[1]", "Root_Plain_1"},  // an unnamed element: the array's name
        {"LA[]", "LA[]", "Root.LA[]", "Root_LA_CURRENT"},
        {"LA[0]", "LA[0]", "Root.LA[0]", "Root_LA_0"},
        {"Lk.W", "Lk->W", "Root.Lk->W", "Root_Lk_W"},
        {"Ag.V", "Ag.V", "Root.Ag.V", "Root_Ag_V"},
    };
    char out[128];
    for (const NAME_CASE& c : cases) {
        const SCHEMA_FIELD* field = fields.at(c.field);
        EXPECT_STREQ(GetFieldName(field, out, sizeof out, root), c.name) << c.field;
        EXPECT_STREQ(GetFieldFullName(field, out, sizeof out), c.fullName) << c.field;
        EXPECT_STREQ(GetFieldId(field, out, sizeof out), c.id) << c.field;
        EXPECT_STREQ(GetFieldLevel1Id(field, out, sizeof out), c.id) << c.field << ": the root is the table";
    }
    EXPECT_STREQ(GetFieldFullName(root, out, sizeof out), "Root");
    EXPECT_STREQ(GetFieldName(root, out, sizeof out, root), "Root");
}

TEST_F(FieldPathTest, CutsTextsToTheBuffer) {
    const SCHEMA_FIELD* x = fields.at("L[].X");
    char out[16];
    memset(out, '#', sizeof out);
    EXPECT_STREQ(GetFieldFullName(x, out, 6), "Root.");
    EXPECT_EQ(out[6], '#');
    EXPECT_STREQ(GetFieldId(x, out, 1), "");
    out[0] = '#';
    GetFieldName(x, out, 0, root);
    EXPECT_EQ(out[0], '#') << "a buffer of no bytes is left alone";
    strcpy(out, "ab");
    EXPECT_EQ(AppendPathText("cdef", out, 5), 2);
    EXPECT_STREQ(out, "abcd");
}

using UnionPathTest = RecordTreeTest;

TEST_F(UnionPathTest, Level1IdStartsAtTheEnclosingTable) {
    Build(R"(
[0]
union Either
    member 1
[1]
table First
    long A
    list Items
        aggregate Item
            long B
)");
    ASSERT_NE(root, nullptr);
    auto* first = static_cast<SCHEMA_FIELD_CONTAINER*>(static_cast<SCHEMA_FIELD_CONTAINER*>(root)->GetChild(0));
    SCHEMA_FIELD* a = first->GetChild(0);
    SCHEMA_FIELD* b = ResolveFieldPath("First.Items[].B", root, pool);
    ASSERT_NE(b, nullptr);
    char out[64];
    EXPECT_STREQ(GetFieldLevel1Id(a, out, sizeof out), "First_A");
    EXPECT_STREQ(GetFieldLevel1Id(b, out, sizeof out), "First_Items_CURRENT_B");
    EXPECT_STREQ(GetFieldId(b, out, sizeof out), "Either_First_Items_CURRENT_B");
    EXPECT_STREQ(GetFieldFullName(a, out, sizeof out), "Either.First.A");
    EXPECT_STREQ(GetFieldLevel1Id(root, out, sizeof out), "Either") << "no table above: the whole path";
    EXPECT_EQ(FindEnclosingTable(b), first);
    EXPECT_EQ(FindEnclosingTable(root), nullptr);
}

}  // namespace
