// The field core: value states, the modified flag and its way up to the record's handler, containers and
// the copy of one field into another.
#include <string>
#include <utility>
#include <vector>

#include "schema_test_support.h"

namespace {

// Records every call of a container's handler.
struct HANDLER_LOG {
    // One entry per handler call, in call order: the container whose handler ran and the field
    // reported as changed.
    std::vector<std::pair<MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER*, SCHEMA_FIELD*>> calls;

    // Matches the handler signature that SetHandler takes; userData is the HANDLER_LOG passed with
    // it. Every call is logged and answered with 0.
    static int16_t Record(MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER* container, SCHEMA_FIELD* changed,
                          void* userData) {
        static_cast<HANDLER_LOG*>(userData)->calls.emplace_back(container, changed);
        return 0;
    }
};

// The tests reach fields by position: Count is child 0 (biu, range 0 to 120), Name 1 (no biu),
// Address 2 with Street 0 and Moved 1, and Alive 3.
const char RECORD[] = R"(
[0]
table Record
    long Count min=0 max=120 biu
    string Name length=10
    aggregate Address
        string Street length=20 biu
        date Moved
    bool Alive
)";

class FieldCoreTest : public FieldTreeTest {
protected:
    // Builds the record tree of a table and installs the log as the root's handler.
    SCHEMA_FIELD* Build(const std::string& text, uint16_t table = 0) {
        // The base fills root; the cast below relies on the root of every schema built here being
        // a modification-tracking container.
        FieldTreeTest::Build(text, table);
        static_cast<MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER*>(root)->SetHandler(HANDLER_LOG::Record, &log);
        return root;
    }

    // Lives as long as the fixture, so the pointer handed to SetHandler stays valid for the whole
    // test.
    HANDLER_LOG log;
};

TEST_F(FieldCoreTest, NewFieldsAreBlankAndUnmodified) {
    Build(EVERY_SCALAR_TEXT);
    auto* table = static_cast<SCHEMA_FIELD_CONTAINER*>(root);
    for (uint16_t i = 0; i < table->GetChildCount(); ++i) {
        SCHEMA_FIELD* field = table->GetChild(i);
        EXPECT_EQ(field->IsBlank(), 1) << i;
        EXPECT_EQ(field->IsValued(), 0) << i;
        EXPECT_EQ(field->IsInappropriate(), 0) << i;
        EXPECT_EQ(field->IsUnknown(), 0) << i;
        EXPECT_EQ(field->IsModified(), 0) << i;
    }
    EXPECT_EQ(root->IsBlank(), 1);
    EXPECT_EQ(root->IsValued(), 0);
    EXPECT_EQ(root->IsModified(), 0);
}

// Without biu in the schema, SetInappropriate and SetUnknown answer -1 and leave the value as it
// was; with biu they succeed.
TEST_F(FieldCoreTest, InappropriateAndUnknownNeedTheBiuFlag) {
    Build(RECORD);
    SCHEMA_FIELD* count = Child(root, 0);  // biu
    SCHEMA_FIELD* name = Child(root, 1);   // no biu
    ASSERT_EQ(name->SetText("Smith"), 0);
    EXPECT_EQ(name->SetInappropriate(), -1);
    EXPECT_EQ(name->SetUnknown(), -1);
    EXPECT_EQ(TextOf(*name), "Smith");
    EXPECT_EQ(name->IsValued(), 1);

    ASSERT_EQ(count->SetLong(7), 0);
    EXPECT_EQ(count->SetInappropriate(), 0);
    EXPECT_EQ(count->IsInappropriate(), 1);
    EXPECT_EQ(count->GetLong(), 0);  // leaving state 0 clears the value
    EXPECT_EQ(TextOf(*count), "");
    EXPECT_EQ(count->SetUnknown(), 0);
    EXPECT_EQ(count->IsUnknown(), 1);
    // A field is in exactly one state: once Unknown, it is neither Blank, Valued nor
    // Inappropriate.
    EXPECT_EQ(count->IsBlank() + count->IsValued() + count->IsInappropriate(), 0);
}

// A changed value field answers 128, each container on its path up answers 1, and an untouched
// sibling 0. Only the root has a handler, so exactly one call arrives, naming the root and Street.
TEST_F(FieldCoreTest, ModifiedFlagAnswers128ForValuesAnd1ForContainers) {
    Build(RECORD);
    SCHEMA_FIELD* address = Child(root, 2);
    SCHEMA_FIELD* street = Child(address, 0);
    ASSERT_EQ(street->SetText("Main"), 0);
    EXPECT_EQ(street->IsModified(), 128);
    EXPECT_EQ(address->IsModified(), 1);
    EXPECT_EQ(root->IsModified(), 1);
    EXPECT_EQ(Child(root, 0)->IsModified(), 0);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, root);
    EXPECT_EQ(log.calls[0].second, street);
}

// The count of notices comes to 3: each of the two SetText calls notifies even though the second
// stores the same text. The refused "121" (above max=120) does not notify, the first
// SetInappropriate does, and the repeated one does not.
TEST_F(FieldCoreTest, EverySuccessfulStoreNotifiesAndNoChangeNotifiesNothing) {
    Build(RECORD);
    SCHEMA_FIELD* name = Child(root, 1);
    EXPECT_EQ(name->SetBlank(), 0);  // already Blank
    EXPECT_EQ(name->IsModified(), 0);
    EXPECT_TRUE(log.calls.empty());
    ASSERT_EQ(name->SetText("Ann"), 0);
    ASSERT_EQ(name->SetText("Ann"), 0);  // the same value again
    EXPECT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(Child(root, 0)->SetText("121"), -1);  // refused: nothing happens
    EXPECT_EQ(Child(root, 0)->SetInappropriate(), 0);
    EXPECT_EQ(Child(root, 0)->SetInappropriate(), 0);  // the state it has: no change
    EXPECT_EQ(log.calls.size(), 3u);
}

// SetModified(0) on the root lowers every flag below it without calling the handler, and keeps the
// values. Raising a flag lower down does call it.
TEST_F(FieldCoreTest, LoweringTheRootFlagLowersTheTreeQuietly) {
    Build(RECORD);
    SCHEMA_FIELD* address = Child(root, 2);
    ASSERT_EQ(Child(address, 1)->SetText("20120724"), 0);
    ASSERT_EQ(Child(root, 3)->SetBool(1), 0);
    log.calls.clear();
    root->SetModified(0);
    EXPECT_EQ(root->IsModified(), 0);
    EXPECT_EQ(address->IsModified(), 0);
    EXPECT_EQ(Child(address, 1)->IsModified(), 0);
    EXPECT_EQ(Child(root, 3)->IsModified(), 0);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(Child(root, 3)->GetBool(), 1);  // values stay

    address->SetModified(1);  // raising notifies, with the container itself as the changed field
    EXPECT_EQ(root->IsModified(), 1);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].second, address);
}

// Reset empties values and modified flags through the whole tree, and the handler is not called.
TEST_F(FieldCoreTest, ResetBlanksQuietly) {
    Build(RECORD);
    ASSERT_EQ(Child(root, 0)->SetLong(9), 0);
    ASSERT_EQ(Child(Child(root, 2), 0)->SetText("Main"), 0);
    log.calls.clear();
    root->Reset();
    EXPECT_EQ(root->IsBlank(), 1);
    EXPECT_EQ(root->IsModified(), 0);
    EXPECT_EQ(Child(root, 0)->IsModified(), 0);
    EXPECT_EQ(Child(root, 0)->GetLong(), 0);
    EXPECT_EQ(TextOf(*Child(Child(root, 2), 0)), "");
    EXPECT_TRUE(log.calls.empty());
}

// A container refuses every store of a value or state; its own state is read from its children.
TEST_F(FieldCoreTest, ContainerStateComesFromItsChildren) {
    Build(RECORD);
    SCHEMA_FIELD* address = Child(root, 2);
    EXPECT_EQ(address->SetText("x"), -1);
    EXPECT_EQ(address->SetLong(1), -1);
    EXPECT_EQ(address->SetInappropriate(), -1);
    EXPECT_EQ(address->SetUnknown(), -1);
    EXPECT_EQ(TextOf(*address), "");
    // A container has no date value of its own and answers 0.0.
    EXPECT_EQ(root->GetDateTime(), 0.0);

    ASSERT_EQ(Child(address, 0)->SetUnknown(), 0);
    EXPECT_EQ(address->IsBlank(), 0);
    EXPECT_EQ(address->IsValued(), 0);  // Unknown is not a value
    ASSERT_EQ(Child(address, 1)->SetText("2012-07-24"), 0);
    EXPECT_EQ(address->IsValued(), 1);
    EXPECT_EQ(root->IsValued(), 1);

    // SetBlank on the root blanks the children one by one. Only Street (Unknown) and Moved
    // (valued) change, hence the two notices.
    log.calls.clear();
    EXPECT_EQ(root->SetBlank(), 0);
    EXPECT_EQ(root->IsBlank(), 1);
    EXPECT_EQ(Child(address, 0)->IsUnknown(), 0);
    EXPECT_EQ(log.calls.size(), 2u);  // one notice per child that changed
}

TEST_F(FieldCoreTest, EmptyContainerIsBlank) {
    auto* info = new (pool) SCHEMA_AGGREGATE_FIELD_INFO(0);
    // Built straight in the pool with no parent and no members, outside Build, so no handler is
    // installed.
    auto* empty = new (pool) SCHEMA_AGGREGATE_FIELD(info, factory, nullptr);
    EXPECT_EQ(empty->IsBlank(), 1);
    EXPECT_EQ(empty->IsValued(), 0);
    EXPECT_EQ(empty->SetBlank(), 0);
    delete empty;
}

// The root is the union U, whose handler is the log; its member is table T from schema index 1.
// Once both have handlers, the union's is called first.
TEST_F(FieldCoreTest, UnionHandlerRunsBeforeTheMemberTablesHandler) {
    Build("[0]\nunion U\n    member 1\n[1]\ntable T\n    string S length=5\n");
    auto* table = static_cast<MODIFICATION_TRACKING_SCHEMA_FIELD_CONTAINER*>(Child(root, 0));
    HANDLER_LOG inner;
    SCHEMA_FIELD* field = Child(table, 0);
    ASSERT_EQ(field->SetText("abc"), 0);  // the table has no handler yet: only the union's runs
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].first, root);
    EXPECT_EQ(log.calls[0].second, field);

    table->SetHandler(HANDLER_LOG::Record, &log);  // the same log shows the order
    log.calls.clear();
    ASSERT_EQ(field->SetText("abd"), 0);
    ASSERT_EQ(log.calls.size(), 2u);
    EXPECT_EQ(log.calls[0].first, root);
    EXPECT_EQ(log.calls[1].first, table);
}

// A stand-in for a list: it marks itself but passes the change on with the flag lowered.
class FLAG_LOWERING_FIELD : public SCHEMA_DATALESS_FIELD {
public:
    // Creates its single element from elementInfo through the factory, in the same pool as this
    // field, with this field as the element's parent.
    FLAG_LOWERING_FIELD(SCHEMA_FIELD_INFO* elementInfo, SCHEMA_FACTORY* factory, SCHEMA_FIELD* parentField)
        : SCHEMA_DATALESS_FIELD(parentField), info(elementInfo) {
        element = factory->CreateField(::PoolOf(this), elementInfo, this);
    }
    // The element belongs to this field and is deleted with it.
    ~FLAG_LOWERING_FIELD() override { delete element; }
    int16_t SetBlank() override { return element->SetBlank(); }
    void Reset() override { element->Reset(); }
    int16_t IsModified() const override { return modified; }
    SCHEMA_FIELD_INFO* GetInfo() const override { return info; }
    // A raised flag sets only this field's own flag. Passing 0 to the base still carries the
    // notice upward, so the handler runs, but no ancestor is marked.
    void ChildChanged(SCHEMA_FIELD* changed, int16_t flag) override {
        if (flag != 0) modified = 1;
        SCHEMA_DATALESS_FIELD::ChildChanged(changed, 0);
    }

    SCHEMA_FIELD_INFO* info;
    SCHEMA_FIELD* element = nullptr;
    int16_t modified = 0;
};

// The element's store marks the list field, yet the aggregate and root stay unmodified. The root's
// handler still gets one call, naming the element.
TEST_F(FieldCoreTest, ChangeWithLoweredFlagReachesTheHandlerWithoutMarking) {
    Build("[0]\ntable T\n    aggregate A\n        string S length=5\n");
    SCHEMA_FIELD* aggregate = Child(root, 0);
    auto* info = static_cast<SCHEMA_AGGREGATE_FIELD_INFO*>(aggregate->GetInfo());
    // Uses the aggregate's first member descriptor (string S) for the element and names the
    // aggregate as parent, though the field is not one of the aggregate's children.
    auto* list = new (pool) FLAG_LOWERING_FIELD(info->members[0], factory, aggregate);
    ASSERT_EQ(list->element->SetText("abc"), 0);
    EXPECT_EQ(list->modified, 1);
    EXPECT_EQ(aggregate->IsModified(), 0);
    EXPECT_EQ(root->IsModified(), 0);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0].second, list->element);
    delete list;
}

// Assign obeys the target's rules: B has biu and takes Unknown; C lacks biu, so it refuses and
// keeps 5, but it takes Blank.
TEST_F(FieldCoreTest, AssignCopiesValueAndStateOfTheSameKind) {
    Build("[0]\ntable T\n    long A biu\n    long B biu\n    long C\n    string S length=5\n    bool F\n    date D\n");
    SCHEMA_FIELD* a = Child(root, 0);
    SCHEMA_FIELD* b = Child(root, 1);
    SCHEMA_FIELD* c = Child(root, 2);
    ASSERT_EQ(a->SetLong(42), 0);
    EXPECT_EQ(b->Assign(*a), 0);
    EXPECT_EQ(b->GetLong(), 42);
    ASSERT_EQ(a->SetUnknown(), 0);
    EXPECT_EQ(b->Assign(*a), 0);
    EXPECT_EQ(b->IsUnknown(), 1);
    EXPECT_EQ(c->SetLong(5), 0);
    EXPECT_EQ(c->Assign(*a), -1);  // Unknown is not allowed in C: it keeps its value
    EXPECT_EQ(c->GetLong(), 5);
    ASSERT_EQ(a->SetBlank(), 0);
    EXPECT_EQ(c->Assign(*a), 0);
    EXPECT_EQ(c->IsBlank(), 1);

    // Across kinds the text form carries the value, under the target's own rules.
    SCHEMA_FIELD* text = Child(root, 3);
    ASSERT_EQ(Child(root, 4)->SetBool(1), 0);
    EXPECT_EQ(text->Assign(*Child(root, 4)), 0);
    EXPECT_EQ(TextOf(*text), "True");
    ASSERT_EQ(Child(root, 5)->SetText("2012-07-24"), 0);
    EXPECT_EQ(text->Assign(*Child(root, 5)), -1);  // "20120724" is longer than 5
    EXPECT_EQ(TextOf(*text), "True");
    EXPECT_EQ(text->Assign(*text), 0);  // onto itself
    EXPECT_EQ(TextOf(*text), "True");
}

// Two aggregates holding one field of every value kind.
std::string TwinAggregates() {
    // Takes EVERY_SCALAR_TEXT from its "    string Plain" line to the end. Each line, newline
    // included, gets four more spaces, so "    string Plain" becomes "        string Plain", a
    // member of the aggregate.
    const std::string scalars = EVERY_SCALAR_TEXT;
    const std::string members = scalars.substr(scalars.find("    string Plain"));
    std::string indented;
    for (size_t at = 0; at < members.size();) {
        const size_t end = members.find('\n', at);
        indented += "    " + members.substr(at, end - at + 1);
        at = end + 1;
    }
    // A is child 0 and B child 1 of the table, each holding the same member list.
    return "[0]\ntable T\n    aggregate A\n" + indented + "    aggregate B\n" + indented;
}

TEST_F(FieldCoreTest, AssignCopiesEveryKindsValueAndState) {
    Build(TwinAggregates());
    SCHEMA_FIELD* a = Child(root, 0);
    SCHEMA_FIELD* b = Child(root, 1);
    // One entry per member, in order: null stores Unknown (index 13), the empty text stores
    // Inappropriate (index 15), and any other text goes through SetText.
    const char* const values[] = {"abc", "a b", "abc", "a1", "a-1", "_x", "42", "(555) 123-4567", "a.txt", "/tmp",
                                  "yes", "200", "-7", nullptr, "3.25", "", "20120724", "1030", "20120724103000"};
    const uint16_t count = static_cast<SCHEMA_FIELD_CONTAINER*>(a)->GetChildCount();
    // The table must list exactly one value per member, or the indexes would not line up.
    ASSERT_EQ(count, std::size(values));
    for (uint16_t i = 0; i < count; ++i) {
        int16_t status;
        if (values[i] == nullptr) status = Child(a, i)->SetUnknown();
        else if (values[i][0] == '\0') status = Child(a, i)->SetInappropriate();
        else status = Child(a, i)->SetText(values[i]);
        ASSERT_EQ(status, 0) << i;
    }
    EXPECT_EQ(b->Assign(*a), 0);
    for (uint16_t i = 0; i < count; ++i) {
        const SCHEMA_FIELD* from = Child(a, i);
        const SCHEMA_FIELD* to = Child(b, i);
        EXPECT_EQ(TextOf(*to), TextOf(*from)) << i;
        EXPECT_EQ(to->GetDouble(), from->GetDouble()) << i;
        EXPECT_EQ(to->IsValued(), from->IsValued()) << i;
        EXPECT_EQ(to->IsUnknown(), from->IsUnknown()) << i;
        EXPECT_EQ(to->IsInappropriate(), from->IsInappropriate()) << i;
        // Every copied member is marked 128, including those that received Unknown or
        // Inappropriate.
        EXPECT_EQ(to->IsModified(), 128) << i;
    }
    EXPECT_EQ(Child(b, 15)->IsInappropriate(), 1);
}

// Members are paired by position, not by name: X goes to A and Y to B.
TEST_F(FieldCoreTest, ContainersCopyMemberByMember) {
    Build("[0]\ntable T\n    aggregate Big\n        long A biu\n        string B length=5\n        bool C\n"
          "    aggregate Small\n        long X biu\n        string Y length=9\n"
          "    long Scalar\n");
    SCHEMA_FIELD* big = Child(root, 0);
    SCHEMA_FIELD* small = Child(root, 1);
    ASSERT_EQ(Child(small, 0)->SetUnknown(), 0);
    ASSERT_EQ(Child(small, 1)->SetText("abc"), 0);
    ASSERT_EQ(Child(big, 2)->SetBool(1), 0);
    EXPECT_EQ(big->Assign(*small), 0);
    EXPECT_EQ(Child(big, 0)->IsUnknown(), 1);
    EXPECT_EQ(TextOf(*Child(big, 1)), "abc");
    EXPECT_EQ(Child(big, 2)->GetBool(), 1);  // beyond the source's members: untouched

    EXPECT_EQ(small->Assign(*big), -1);  // more members than the target: nothing copied
    EXPECT_EQ(Child(small, 0)->IsUnknown(), 1);
    EXPECT_EQ(big->Assign(*Child(root, 2)), -1);  // not a container

    ASSERT_EQ(Child(small, 1)->SetText("abcdefgh"), 0);
    ASSERT_EQ(Child(small, 0)->SetLong(3), 0);
    // "abcdefgh" has 8 characters, more than B's length of 5, so B refuses. The copy already made
    // into A is not undone.
    EXPECT_EQ(big->Assign(*small), -1);  // the second member refuses: the first keeps what it received
    EXPECT_EQ(Child(big, 0)->GetLong(), 3);
    EXPECT_EQ(TextOf(*Child(big, 1)), "abc");
}

}  // namespace
