// The schema file loader: the descriptors each record code yields, and the files it must refuse.
#include <cstring>
#include <string>

#include "schema_test_support.h"

namespace {

// Source text with one member of every record code, in the order of EVERY_CODE_MEMBERS. Words such
// as biu, option, must-exist, keep-positions, min, max and decimals set the descriptor fields
// checked by name below.
const char EVERY_CODE[] = R"(
[0]
table Patient
    string Plain length=10
    string Text length=11 kind=text biu
    string Alpha length=12 kind=alpha
    string AlphaNum length=13 kind=alphanum
    string AlphaDash length=14 kind=alphadash
    string Id length=15 kind=id
    string Digits length=16 kind=numeric
    masked Phone mask="(999) 999-9999" option biu
    filename Picture length=64 must-exist
    dirname Folder length=65 overwrite-warning
    byte Score min=1 max=20
    short Delta min=-5
    long Age max=120 biu
    float Weight decimals=2 min=-1.5 max=1e10
    fixed Height decimals=3
    bool Alive
    date Born biu
    time Arrived
    datetime Left
    memo Notes size=4000 line-length=80 lines=50 biu
    blob Photo size=10000
    array Slots dimension=4 keep-positions
        long Slot
    listarray Rows dimension=3
        short Row
    list Injuries max=20
        aggregate Injury
            string Code length=8 kind=numeric
            link Source
                bool Known
    list Free
        date Day
)";

// One expected descriptor: its name, type code, subtype and the answer of SupportsIU.
struct EXPECTED_MEMBER {
    const char* name;
    uint16_t type;
    uint16_t subType;
    uint16_t supportsIU;
};

// In file order. The string kinds give subtypes 0 to 6 as plain, text, alpha, alphanum, alphadash,
// id and numeric, and only the members declared biu expect SupportsIU to answer 1.
const EXPECTED_MEMBER EVERY_CODE_MEMBERS[] = {
    {"Plain", MDM_STRING, 0, 0},   {"Text", MDM_STRING, 1, 1},       {"Alpha", MDM_STRING, 2, 0},
    {"AlphaNum", MDM_STRING, 3, 0}, {"AlphaDash", MDM_STRING, 4, 0}, {"Id", MDM_STRING, 5, 0},
    {"Digits", MDM_STRING, 6, 0},  {"Phone", MDM_MASKED, 0, 1},      {"Picture", MDM_FILENAME, 0, 0},
    {"Folder", MDM_DIRNAME, 0, 0}, {"Score", MDM_BYTE, 0, 0},        {"Delta", MDM_SHORT, 0, 0},
    {"Age", MDM_LONG, 0, 1},       {"Weight", MDM_FLOAT, 0, 0},      {"Height", MDM_FIXED, 0, 0},
    {"Alive", MDM_BOOL, 0, 0},     {"Born", MDM_DATE, 0, 1},         {"Arrived", MDM_TIME, 0, 0},
    {"Left", MDM_DATE_TIME, 0, 0}, {"Notes", MDM_MEMO, 0, 1},        {"Photo", MDM_BLOB, 0, 0},
    {"Slots", MDM_ARRAY, 0, 0},    {"Rows", MDM_LIST_ARRAY, 0, 0},   {"Injuries", MDM_LIST, 0, 0},
    {"Free", MDM_LIST, 0, 0},
};

// Finds a member of the root table by name and casts it to the descriptor type asked for; a
// missing name fails the expectation, names the member, and yields nullptr.
template <typename INFO>
INFO* Member(SCHEMA_FIELD_INFO* root, const char* name) {
    auto* table = static_cast<SCHEMA_FIELD_INFO_CONTAINER*>(root);
    const int32_t index = table->FindChild(name);
    EXPECT_GE(index, 0) << name;
    return index < 0 ? nullptr : static_cast<INFO*>(table->members[index]);
}

using SchemaLoaderTest = SchemaFileTest;

TEST_F(SchemaLoaderTest, EveryRecordCodeYieldsItsDescriptor) {
    // Pool usage before the load, so the deletion at the end can be checked to give back every
    // byte the load took.
    const int32_t before = pool->Used();
    SCHEMA_FIELD_INFO* root = LoadText(EVERY_CODE);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->GetType(), MDM_TABLE);
    EXPECT_STREQ(root->name, "Patient");
    auto* table = static_cast<SCHEMA_TABLE_INFO*>(root);
    // One member for each expected row, and the loop checks them by position, so the file order
    // must match the table.
    ASSERT_EQ(table->memberCount, std::size(EVERY_CODE_MEMBERS));
    for (size_t i = 0; i < std::size(EVERY_CODE_MEMBERS); ++i) {
        const EXPECTED_MEMBER& expected = EVERY_CODE_MEMBERS[i];
        SCHEMA_FIELD_INFO* member = table->members[i];
        EXPECT_STREQ(member->name, expected.name);
        EXPECT_EQ(member->GetType(), expected.type) << expected.name;
        EXPECT_EQ(member->GetSubType(), expected.subType) << expected.name;
        EXPECT_EQ(member->SupportsIU(), expected.supportsIU) << expected.name;
        EXPECT_EQ(member->GetReserved(), 0);
    }

    EXPECT_EQ(Member<SCHEMA_STRING_FIELD_INFO>(root, "Digits")->maxLength, 16);
    auto* phone = Member<SCHEMA_MASKED_FIELD_INFO>(root, "Phone");
    EXPECT_STREQ(phone->mask, "(999) 999-9999");
    EXPECT_EQ(phone->maskOption, 1);
    // The masked field's maxLength is the 14 characters of its mask, and the option word sets
    // maskOption to 1.
    EXPECT_EQ(phone->maxLength, 14);
    auto* picture = Member<SCHEMA_FILENAME_FIELD_INFO>(root, "Picture");
    EXPECT_EQ(picture->maxLength, 64);
    EXPECT_EQ(picture->mustExist, 1);
    EXPECT_EQ(picture->overwriteWarning, 0);
    auto* folder = Member<SCHEMA_DIRNAME_FIELD_INFO>(root, "Folder");
    EXPECT_EQ(folder->mustExist, 0);
    EXPECT_EQ(folder->overwriteWarning, 1);

    auto* score = Member<SCHEMA_BYTE_FIELD_INFO>(root, "Score");
    // A bound sets its flag only when it is given: Score has both, Delta only a minimum, Age only
    // a maximum, and Height and Born none.
    EXPECT_EQ(score->rangeFlags, RANGE_HAS_MINIMUM | RANGE_HAS_MAXIMUM);
    EXPECT_EQ(score->minimum, 1);
    EXPECT_EQ(score->maximum, 20);
    auto* delta = Member<SCHEMA_SHORT_FIELD_INFO>(root, "Delta");
    EXPECT_EQ(delta->rangeFlags, RANGE_HAS_MINIMUM);
    EXPECT_EQ(delta->minimum, -5);
    auto* age = Member<SCHEMA_LONG_FIELD_INFO>(root, "Age");
    EXPECT_EQ(age->rangeFlags, RANGE_HAS_MAXIMUM);
    EXPECT_EQ(age->maximum, 120);
    auto* weight = Member<SCHEMA_FLOAT_FIELD_INFO>(root, "Weight");
    // decimals= sets precision, and min and max keep their fractional and exponent forms as
    // doubles.
    EXPECT_EQ(weight->precision, 2);
    EXPECT_EQ(weight->minimum, -1.5);
    EXPECT_EQ(weight->maximum, 1e10);
    auto* height = Member<SCHEMA_FIXED_FIELD_INFO>(root, "Height");
    EXPECT_EQ(height->precision, 3);
    EXPECT_EQ(height->rangeFlags, 0);
    EXPECT_EQ(Member<SCHEMA_DATE_FIELD_INFO>(root, "Born")->rangeFlags, 0);

    auto* notes = Member<SCHEMA_MEMO_FIELD_INFO>(root, "Notes");
    EXPECT_EQ(notes->maxSize, 4000);
    EXPECT_EQ(notes->maxLineLength, 80);
    EXPECT_EQ(notes->maxLines, 50);
    EXPECT_EQ(Member<SCHEMA_BLOB_FIELD_INFO>(root, "Photo")->maxSize, 10000);

    auto* slots = Member<SCHEMA_ARRAY_FIELD_INFO>(root, "Slots");
    // Both arrays keep their dimension and their single element; keep-positions gives 1, and its
    // absence gives 0.
    EXPECT_EQ(slots->dimension, 4);
    EXPECT_EQ(slots->keepPositions, 1);
    EXPECT_STREQ(slots->element->name, "Slot");
    auto* rows = Member<SCHEMA_LIST_ARRAY_FIELD_INFO>(root, "Rows");
    EXPECT_EQ(rows->dimension, 3);
    EXPECT_EQ(rows->keepPositions, 0);
    EXPECT_EQ(rows->element->GetType(), MDM_SHORT);
    auto* injuries = Member<SCHEMA_LIST_FIELD_INFO>(root, "Injuries");
    // max= sets maxItems, and Free, which has none, gets 0; the element of Injuries is an
    // aggregate whose link member holds its own members.
    EXPECT_EQ(injuries->maxItems, 20);
    auto* injury = static_cast<SCHEMA_AGGREGATE_FIELD_INFO*>(injuries->element);
    ASSERT_EQ(injury->GetType(), MDM_AGGREGATE);
    ASSERT_EQ(injury->memberCount, 2);
    EXPECT_EQ(injury->members[1]->GetType(), MDM_LINK);
    EXPECT_EQ(static_cast<SCHEMA_LINK_FIELD_INFO*>(injury->members[1])->members[0]->GetType(), MDM_BOOL);
    EXPECT_EQ(Member<SCHEMA_LIST_FIELD_INFO>(root, "Free")->maxItems, 0);

    // The whole tree lies after the root: deleting it gives the pool back.
    delete root;
    EXPECT_EQ(pool->Used(), before);
}

TEST_F(SchemaLoaderTest, FileWithoutUsableHeaderLoadsNoTable) {
    // A magic other than PAX2 loads nothing, and so do the cut-off and out-of-range headers below.
    EXPECT_EQ(LoadText("magic \"PAX3\"\n[0]\nbool B\n"), nullptr);
    EXPECT_EQ(LoadBytes("PA"), nullptr);
    EXPECT_EQ(LoadBytes(std::string("PAX2\x01\x00", 6)), nullptr);  // ends inside the table count
    // A directory offset beyond the end of the file.
    EXPECT_EQ(LoadBytes(std::string("PAX2\x01\x00\x00\x00\x40\x00\x00\x00", 12)), nullptr);
}

TEST_F(SchemaLoaderTest, TableNumberMustNameAUsableDirectoryEntry) {
    // Tables 1 to 3 have directory offsets written directly, while tables 0 and 4 are compiled
    // from records and load.
    const std::string text =
        "[0]\nbool A\n"
        "[1] offset=11\n"
        "[2] offset=0\n"
        "[3] offset=0x80000000\n"
        "[4]\nbool B\n";
    const std::string bytes = CompileOrFail(text);
    EXPECT_NE(LoadBytes(bytes, 0), nullptr);
    for (uint16_t table : {1, 2, 3}) EXPECT_EQ(LoadBytes(bytes, table), nullptr) << table;
    EXPECT_NE(LoadBytes(bytes, 4), nullptr);
    EXPECT_EQ(LoadBytes(bytes, 5), nullptr);  // equal to the table count
}

TEST_F(SchemaLoaderTest, LongNameIsCutAndTheRestOfTheRecordStillRead) {
    // Only the first 255 characters of a 300-character name are kept, yet the length, the biu flag
    // and the next member are still read, so the loader gets past the rest of the name.
    const std::string longName(300, 'N');
    SCHEMA_FIELD_INFO* root = LoadText("[0]\ntable T\n    string " + longName + " length=7 biu\n    bool After\n");
    ASSERT_NE(root, nullptr);
    auto* table = static_cast<SCHEMA_TABLE_INFO*>(root);
    auto* first = static_cast<SCHEMA_STRING_FIELD_INFO*>(table->members[0]);
    EXPECT_EQ(std::string(first->name), longName.substr(0, 255));
    EXPECT_EQ(first->maxLength, 7);
    EXPECT_EQ(first->SupportsIU(), 1);
    EXPECT_STREQ(table->members[1]->name, "After");
}

TEST_F(SchemaLoaderTest, ByteRecordKeepsOnlyTheFlaggedBound) {
    // flags=1 keeps only the minimum: the max=9 in the text does not reach the descriptor.
    SCHEMA_FIELD_INFO* root = LoadText("[0]\nbyte B min=3 max=9 flags=1\n");
    ASSERT_NE(root, nullptr);
    auto* info = static_cast<SCHEMA_BYTE_FIELD_INFO*>(root);
    EXPECT_EQ(info->rangeFlags, RANGE_HAS_MINIMUM);
    EXPECT_EQ(info->minimum, 3);
    EXPECT_EQ(info->maximum, 0);  // not given by the file: the defined default
}

// Structural faults: each of these tables fails the load, and the partial tree is given back.
TEST_F(SchemaLoaderTest, MalformedTreesFailAndReleaseWhatWasBuilt) {
    // Each text is placed after "[0]"; pool usage is compared around each load to show that a
    // failed load frees what it had built.
    const char* const cases[] = {
        "array A dimension=2\n    long X\n    long Y\n",          // two elements
        "array A dimension=2\n",                                   // no element
        "list L\n",                                                // no element
        "table T\n",                                               // no member
        "table T\n    union U\n        member 0\n",               // union below a table
        "table T\n    member 1\n",                                 // member outside a union
        "union U\n    bool B\n",                                   // a record other than member in a union
        "union U\n",                                               // no member table
        "member 0\n",                                              // member as the outermost record
        "table T\n    bool A end=1\n",                             // end word not 0
    };
    for (const char* text : cases) {
        const int32_t before = pool->Used();
        EXPECT_EQ(LoadText(std::string("[0]\n") + text), nullptr) << text;
        EXPECT_EQ(pool->Used(), before) << text;
    }
}

// Each member table of a union is loaded as a full root: table 1 is a table, and table 2 is a
// union whose own member is table 3. Broken names table 9, which the file does not have.
TEST_F(SchemaLoaderTest, UnionHoldsTheRootsOfItsMemberTables) {
    const std::string text =
        "[0]\nunion Either\n    member 1\n    member 2\n"
        "[1]\ntable First\n    bool A\n"
        "[2]\nunion Nested\n    member 3\n"
        "[3]\nlong Second\n"
        "[4]\nunion Broken\n    member 1\n    member 9\n";
    SCHEMA_FIELD_INFO* root = LoadText(text);
    ASSERT_NE(root, nullptr);
    auto* either = static_cast<SCHEMA_UNION_INFO*>(root);
    ASSERT_EQ(either->memberCount, 2);
    EXPECT_STREQ(either->members[0]->name, "First");
    EXPECT_EQ(either->members[0]->GetType(), MDM_TABLE);
    ASSERT_EQ(either->members[1]->GetType(), MDM_UNION);
    EXPECT_STREQ(static_cast<SCHEMA_UNION_INFO*>(either->members[1])->members[0]->name, "Second");

    EXPECT_EQ(LoadText(text, 4), nullptr);  // its second member table is out of range
}

TEST_F(SchemaLoaderTest, UnionLeadingBackToATableBeingLoadedFails) {
    // A union that leads back to a table still being loaded fails, whether directly (0 to 0) or
    // through a chain (0 to 1 to 2 to 0).
    EXPECT_EQ(LoadText("[0]\nunion U\n    member 0\n"), nullptr);
    EXPECT_EQ(LoadText("[0]\nunion U\n    member 1\n[1]\nunion V\n    member 2\n[2]\nunion W\n    member 0\n"),
              nullptr);
    // The same member table twice is no cycle.
    SCHEMA_FIELD_INFO* root = LoadText("[0]\nunion U\n    member 1\n    member 1\n[1]\nbool B\n");
    ASSERT_NE(root, nullptr);
    auto* info = static_cast<SCHEMA_UNION_INFO*>(root);
    // A member table named twice is loaded twice, into two separate descriptors.
    EXPECT_NE(info->members[0], info->members[1]);
    EXPECT_STREQ(info->members[1]->name, "B");
}

TEST_F(SchemaLoaderTest, BytesAfterTheOutermostRecordAreNotRead) {
    // The second record and the raw bytes after the first would both fail a load that read them.
    const std::string bytes = CompileOrFail("[0]\ntable T\n    bool A\nrecord 7\ndata ffff\n[1] like=0\n");
    SCHEMA_FIELD_INFO* first = LoadBytes(bytes, 0);
    SCHEMA_FIELD_INFO* second = LoadBytes(bytes, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_STREQ(static_cast<SCHEMA_TABLE_INFO*>(second)->members[0]->name, "A");
}

TEST_F(SchemaLoaderTest, FileEndingInsideAnyValueFailsTheLoad) {
    // Table 1 is added as a union of tables 0 and 2, so that the cut points below fall in the
    // header, the directory and the values of every record code.
    const std::string text = std::string(EVERY_CODE) + "[1]\nunion U\n    member 0\n    member 2\n[2]\nbool Tail\n";
    const std::string bytes = CompileOrFail(text);
    ASSERT_NE(LoadBytes(bytes, 1), nullptr);
    // Every prefix shorter than the whole file must fail and give back all that it allocated.
    for (size_t length = 0; length < bytes.size(); ++length) {
        const int32_t before = pool->Used();
        EXPECT_EQ(LoadBytes(bytes.substr(0, length), 1), nullptr) << length;
        EXPECT_EQ(pool->Used(), before) << length;
    }
}

TEST_F(SchemaLoaderTest, NestingBeyondTheLimitFails) {
    // Builds depth aggregates, each indented four spaces deeper than the one before, around a
    // single bool.
    auto nested = [](int depth) {
        std::string text = "[0]\n";
        for (int i = 0; i < depth; ++i) text += std::string(4 * i, ' ') + "aggregate A\n";
        return text + std::string(4 * depth, ' ') + "bool B\n";
    };
    // Two levels below PAX2_MAX_NESTING loads, and one level above it fails.
    EXPECT_NE(LoadText(nested(PAX2_MAX_NESTING - 2)), nullptr);
    EXPECT_EQ(LoadText(nested(PAX2_MAX_NESTING + 1)), nullptr);
}

using SchemaLoaderDeathTest = SchemaFileTest;

// An unknown record code ends the process with exit code 1 and a FATAL ERROR message naming the
// code; EXPECT_EXIT runs the load in a child process, and the parentheses are escaped for its
// regular expression.
TEST_F(SchemaLoaderDeathTest, UnknownRecordCodeIsFatal) {
    const std::string path = File("VUDE.PAX");
    WriteFileBytes(path, CompileOrFail("[0]\ntable T\n    record 7\n"));
    EXPECT_EXIT(LoadSchemaTable(pool, path.c_str(), 0), testing::ExitedWithCode(1),
                "FATAL ERROR: ProcessType: Unknown type\\(7\\)");
    // The same fault in bytes written here: code 59, the first above the format's last.
    WriteFileBytes(path, std::string("PAX2\x01\x00\x00\x00\x0c\x00\x00\x00\x10\x00\x00\x00\x3b\x00", 18));
    EXPECT_EXIT(LoadSchemaTable(pool, path.c_str(), 0), testing::ExitedWithCode(1),
                "FATAL ERROR: ProcessType: Unknown type\\(59\\)");
}

TEST_F(SchemaLoaderDeathTest, MissingFileIsFatal) {
    const std::string path = File("NONE.PAX");
    // A missing file also ends the process instead of returning nullptr.
    EXPECT_EXIT(LoadSchemaTable(pool, path.c_str(), 0), testing::ExitedWithCode(1), "FATAL ERROR: Can not access");
}

}  // namespace
