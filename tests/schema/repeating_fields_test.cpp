// Repeating fields: the array's cursor, the edit-buffer model of lists and list-arrays (pending items,
// commits, moves, deletion), copies between repeating fields, and how their changes are marked and reported.
#include <functional>
#include <vector>

#include "repeating_test_support.h"

namespace {

const char RECORD[] = R"(
[0]
table Record
    list Items
        long Value
    list Pair max=2
        long Value
    array Three dimension=3
        long Slot
    array Two dimension=2
        long Slot
    array Empty dimension=0
        long Slot
    listarray Rows dimension=4
        long Row
    string Name length=10
)";

// The record's in-memory list storage, counting the items it loads into a buffer.
class COUNTING_LIST_STORAGE : public MEM_LIST_DATA_INTERFACE {
public:
    COUNTING_LIST_STORAGE(SCHEMA_LIST_FIELD* owner, SCHEMA_FACTORY* factory, int* counter)
        : MEM_LIST_DATA_INTERFACE(owner, factory), loads(counter) {}

    int16_t Load(SCHEMA_FIELD* target) override {
        ++*loads;
        return MEM_LIST_DATA_INTERFACE::Load(target);
    }

private:
    int* loads;
};

class COUNTING_LIST_FACTORY : public LIST_DATA_INTERFACE_FACTORY {
public:
    COUNTING_LIST_FACTORY(SCHEMA_FACTORY* factory, int* counter) : schemaFactory(factory), loads(counter) {}

    LIST_DATA_INTERFACE* Create(SCHEMA_LIST_FIELD* list) override {
        return new (::PoolOf(list)) COUNTING_LIST_STORAGE(list, schemaFactory, loads);
    }

private:
    SCHEMA_FACTORY* schemaFactory;
    int* loads;
};

class RepeatingFieldTest : public RecordTreeTest {
protected:
    void SetUp() override {
        RecordTreeTest::SetUp();
        countingLists = new (pool) COUNTING_LIST_FACTORY(factory, &loads);
        factory->listFactory = countingLists;
        Build(RECORD);
    }

    COUNTING_LIST_FACTORY* countingLists = nullptr;
    int loads = 0;  // items the lists' storages loaded into a buffer or another field
};

TEST_F(RepeatingFieldTest, NewListIsEmptyWithABlankItemPending) {
    SCHEMA_LIST_FIELD* list = List("Items");
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->GetCurrentIndex(), 0);
    EXPECT_EQ(list->IsBlank(), 1);
    EXPECT_EQ(list->IsValued(), 0);
    EXPECT_EQ(list->IsModified(), 0);
    EXPECT_EQ(list->IsPending(), 1);
    EXPECT_EQ(list->GetCurrent()->IsBlank(), 1);
    EXPECT_EQ(list->SetInappropriate(), -1);
    EXPECT_EQ(list->SetUnknown(), -1);
    EXPECT_EQ(TextOf(*list), "");
}

TEST_F(RepeatingFieldTest, CommitAppendsWithoutMovingTheCursor) {
    SCHEMA_LIST_FIELD* list = List("Items");
    ASSERT_EQ(list->AppendItem(), 0);
    list->GetCurrent()->SetLong(42);
    EXPECT_EQ(list->IsModified(), 0);  // an edit in the buffer marks only the buffer
    EXPECT_EQ(root->IsModified(), 0);
    EXPECT_EQ(list->GetCurrent()->IsModified(), 128);
    EXPECT_EQ(handlerCalls, 1);  // but the record hears of it
    EXPECT_EQ(list->Commit(), 0);
    EXPECT_EQ(list->GetCount(), 1);
    EXPECT_EQ(list->IsModified(), 1);
    EXPECT_EQ(root->IsModified(), 1);
    EXPECT_EQ(list->GetCurrentIndex(), -1);
    EXPECT_EQ(list->GetCurrent()->GetLong(), 42);
    EXPECT_EQ(list->GetCurrent()->IsModified(), 0);
    EXPECT_EQ(list->First(), 0);
    EXPECT_EQ(list->GetCurrentIndex(), 0);
    EXPECT_EQ(list->GetCurrent()->GetLong(), 42);
    EXPECT_EQ(list->IsValued(), 1);
}

TEST_F(RepeatingFieldTest, AppendCommitsAModifiedBufferOnly) {
    SCHEMA_LIST_FIELD* list = List("Items");
    list->AppendItem();
    list->GetCurrent()->SetLong(1);
    list->AppendItem();  // commits item 0
    list->GetCurrent()->SetLong(2);
    list->AppendItem();  // commits item 1
    EXPECT_EQ(list->GetCount(), 2);
    list->AppendItem();  // the unmodified pending item is not stored
    EXPECT_EQ(list->First(), 0);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(LongsOf(list), (std::vector<int32_t>{1, 2}));
    list->AppendItem();
    EXPECT_EQ(list->Commit(), 0);  // only Commit stores a blank item
    EXPECT_EQ(list->GetCount(), 3);
}

TEST_F(RepeatingFieldTest, FullListRefusesTheNextItem) {
    SCHEMA_LIST_FIELD* list = List("Pair");
    EXPECT_EQ(AppendLong(list, 1), 0);
    EXPECT_EQ(AppendLong(list, 2), 0);
    EXPECT_EQ(list->AppendItem(), -1);
    EXPECT_EQ(list->IsPending(), 0);
    EXPECT_EQ(list->GetCurrent()->GetLong(), 2);
    EXPECT_EQ(list->GetCount(), 2);
}

TEST_F(RepeatingFieldTest, PendingItemIndexAndGoTo) {
    SCHEMA_LIST_FIELD* list = List("Items");
    for (int32_t v = 1; v <= 3; ++v) AppendLong(list, v);
    list->AppendItem();
    EXPECT_EQ(list->GetCurrentIndex(), 3);
    EXPECT_EQ(list->GoTo(3), 0);  // the pending item itself
    EXPECT_EQ(list->IsPending(), 1);
    list->GetCurrent()->SetLong(4);
    EXPECT_EQ(list->GoTo(4), -1);  // commits the modified buffer, then finds no item 4
    EXPECT_EQ(list->GetCount(), 4);
    EXPECT_EQ(list->GoTo(1), 0);
    EXPECT_EQ(list->GetCurrent()->GetLong(), 2);
    EXPECT_EQ(list->GetCurrentIndex(), 1);
    EXPECT_EQ(list->Prev(), 0);
    EXPECT_EQ(list->Prev(), -1);
    EXPECT_EQ(list->GetCurrentIndex(), 0);
}

TEST_F(RepeatingFieldTest, EditingTheCurrentItem) {
    SCHEMA_LIST_FIELD* list = List("Items");
    for (int32_t v = 1; v <= 3; ++v) AppendLong(list, v);
    list->GoTo(1);
    list->GetCurrent()->SetLong(20);
    EXPECT_EQ(list->Next(), 0);  // the move stores the edit
    EXPECT_EQ(LongsOf(list), (std::vector<int32_t>{1, 20, 3}));

    list->GoTo(0);
    list->GetCurrent()->SetLong(99);
    EXPECT_EQ(list->Reload(), 0);  // the edit is dropped
    EXPECT_EQ(list->GetCurrent()->GetLong(), 1);
}

TEST_F(RepeatingFieldTest, DeleteItem) {
    SCHEMA_LIST_FIELD* list = List("Items");
    for (int32_t v = 1; v <= 3; ++v) AppendLong(list, v);
    list->GoTo(1);
    root->SetModified(0);
    EXPECT_EQ(list->DeleteItem(), 0);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetCurrent()->GetLong(), 3);  // the item that took its place
    EXPECT_EQ(list->IsModified(), 1);
    EXPECT_EQ(LongsOf(list), (std::vector<int32_t>{1, 3}));

    // A pending item is dropped, not stored; the buffer shows the last item again.
    list->AppendItem();
    list->GetCurrent()->SetLong(7);
    EXPECT_EQ(list->DeleteItem(), 0);
    EXPECT_EQ(list->GetCount(), 2);
    EXPECT_EQ(list->GetCurrent()->GetLong(), 3);
    EXPECT_EQ(list->GetCurrentIndex(), 1);

    list->First();
    list->DeleteItem();
    list->DeleteItem();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->IsPending(), 1);
    EXPECT_EQ(list->GetCurrent()->IsBlank(), 1);
}

TEST_F(RepeatingFieldTest, LoadItemCopiesWithoutChangingTheView) {
    SCHEMA_LIST_FIELD* list = List("Items");
    for (int32_t v = 1; v <= 3; ++v) AppendLong(list, v);
    list->GoTo(2);
    SCHEMA_FIELD* name = Field("Name");
    EXPECT_EQ(list->LoadItem(0, name), 0);
    EXPECT_EQ(TextOf(*name), "1");
    EXPECT_EQ(list->GetCurrentIndex(), 2);
    EXPECT_EQ(list->GetCurrent()->GetLong(), 3);
    EXPECT_EQ(list->LoadItem(3, name), -1);
}

// After a commit the buffer has no current item; copying an item out must not make the buffer's next
// commit overwrite that item.
TEST_F(RepeatingFieldTest, LoadItemKeepsAnUncommittableBufferUncommittable) {
    SCHEMA_LIST_FIELD* list = List("Items");
    for (int32_t v = 1; v <= 3; ++v) AppendLong(list, v);
    EXPECT_EQ(list->GetCurrentIndex(), -1);
    EXPECT_EQ(list->LoadItem(0, Field("Name")), 0);
    EXPECT_EQ(list->GetCurrentIndex(), -1);
    list->GetCurrent()->SetLong(30);
    EXPECT_EQ(list->Commit(), -1);
    auto* storage = static_cast<MEM_LIST_DATA_INTERFACE*>(list->GetStorage());
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(storage->ItemAt(i)->GetLong(), i + 1);
}

// Moving to the item the buffer already shows may leave the copy out, but must show what a load would:
// whatever happened to the buffer or the storage meanwhile, the buffer holds the stored item, unmarked.
TEST_F(RepeatingFieldTest, MovingToTheItemShownShowsTheStoredItem) {
    // loaded: whether the move loads the item (it may leave the load out only when nothing happened).
    struct CASE {
        const char* name;
        std::function<void(SCHEMA_LIST_FIELD*)> meanwhile;
        int32_t shown;
        bool loaded = true;
    };
    const CASE cases[] = {
        {"nothing", [](SCHEMA_LIST_FIELD*) {}, 1, false},
        {"an edit, committed by the move", [](SCHEMA_LIST_FIELD* list) { list->GetCurrent()->SetLong(10); }, 10},
        {"an edit whose mark was lowered",
         [this](SCHEMA_LIST_FIELD* list) {
             list->GetCurrent()->SetLong(10);
             root->SetModified(0);
         },
         1},
        {"an edit marking nothing anew",
         [](SCHEMA_LIST_FIELD* list) {
             list->GetCurrent()->SetModified(1);
             list->GetCurrent()->SetLong(10);
             list->GetCurrent()->SetModified(0);
         },
         1},
        // The copy leaves the buffer marked, so the move stores it over the item first.
        {"another item copied into the buffer", [](SCHEMA_LIST_FIELD* list) { list->LoadItem(2, nullptr); }, 3},
        {"another item copied into the buffer, its mark lowered",
         [this](SCHEMA_LIST_FIELD* list) {
             list->LoadItem(2, nullptr);
             root->SetModified(0);
         },
         1},
        {"the buffer reset, its mark lowered",
         [](SCHEMA_LIST_FIELD* list) {
             list->GetCurrent()->SetLong(10);
             list->GetCurrent()->Reset();
         },
         1},
        {"the item stored again", [](SCHEMA_LIST_FIELD* list) {
             list->GetCurrent()->SetLong(10);
             list->Commit();
             list->GetCurrent()->SetLong(11);
             list->GetCurrent()->SetModified(0);
         }, 10},
        // The deletion itself loads the item that takes the deleted one's place, so the move needs none.
        {"the item deleted", [](SCHEMA_LIST_FIELD* list) { list->DeleteItem(); }, 2, false},
        {"the items deleted and stored anew",
         [](SCHEMA_LIST_FIELD* list) {
             list->SetBlank();
             AppendLong(list, 7);
         },
         7},
        {"the list reset and filled anew",
         [](SCHEMA_LIST_FIELD* list) {
             list->Reset();
             AppendLong(list, 8);
             list->SetModified(0);
         },
         8},
        {"a new item started", [](SCHEMA_LIST_FIELD* list) { list->AppendItem(); }, 1},
        {"another list copied in",
         [this](SCHEMA_LIST_FIELD* list) {
             SCHEMA_LIST_FIELD* pair = List("Pair");
             pair->SetBlank();
             AppendLong(pair, 9);
             list->Assign(*pair);
         },
         9},
    };
    using MOVE = int16_t (*)(SCHEMA_LIST_FIELD*);
    const MOVE moves[] = {[](SCHEMA_LIST_FIELD* list) { return list->GoTo(0); },
                          [](SCHEMA_LIST_FIELD* list) { return list->First(); }};
    SCHEMA_LIST_FIELD* list = List("Items");
    for (const MOVE move : moves)
        for (const CASE& c : cases) {
            list->SetBlank();
            for (int32_t v = 1; v <= 3; ++v) AppendLong(list, v);
            ASSERT_EQ(list->GoTo(0), 0);
            c.meanwhile(list);
            const int before = loads;
            EXPECT_EQ(move(list), 0) << c.name;
            EXPECT_EQ(loads - before, c.loaded ? 1 : 0) << c.name;
            EXPECT_EQ(list->GetCurrentIndex(), 0) << c.name;
            EXPECT_EQ(list->GetCurrent()->GetLong(), c.shown) << c.name;
            EXPECT_EQ(list->GetCurrent()->IsModified(), 0) << c.name;
        }
}

// A move inside an item's own list reaches nobody, so an item holding a list is loaded again on every move
// to it: the inner list shows what the stored item holds, not where it was moved to.
TEST_F(RecordTreeTest, AnItemHoldingAListIsLoadedAgain) {
    Build(R"(
[0]
table Record
    list Outer
        aggregate OuterItem
            long Value
            list Inner
                long InnerValue
)");
    SCHEMA_LIST_FIELD* outer = static_cast<SCHEMA_LIST_FIELD*>(Field("Outer"));
    auto* inner = static_cast<SCHEMA_LIST_FIELD*>(Child(outer->GetCurrent(), 1));
    ASSERT_EQ(outer->AppendItem(), 0);
    for (int32_t v = 10; v <= 20; v += 10) ASSERT_EQ(AppendLong(inner, v), 0);
    ASSERT_EQ(outer->Commit(), 0);
    ASSERT_EQ(outer->GoTo(0), 0);
    const int32_t shownIndex = inner->GetCurrentIndex();
    const int32_t shownValue = inner->GetCurrent()->GetLong();
    ASSERT_EQ(inner->GoTo(shownIndex == 0 ? 1 : 0), 0);
    ASSERT_NE(inner->GetCurrent()->GetLong(), shownValue);
    EXPECT_EQ(outer->GoTo(0), 0);
    EXPECT_EQ(inner->GetCurrentIndex(), shownIndex);
    EXPECT_EQ(inner->GetCurrent()->GetLong(), shownValue);
}

TEST_F(RepeatingFieldTest, BlankingAndResettingAList) {
    SCHEMA_LIST_FIELD* list = List("Items");
    EXPECT_EQ(list->SetBlank(), 0);
    EXPECT_EQ(list->IsModified(), 0);  // an empty list is blanked without a mark
    for (int32_t v = 1; v <= 2; ++v) AppendLong(list, v);
    root->SetModified(0);
    EXPECT_EQ(list->SetBlank(), 0);
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->IsModified(), 1);
    EXPECT_EQ(list->IsPending(), 1);

    for (int32_t v = 1; v <= 2; ++v) AppendLong(list, v);
    const int callsBefore = handlerCalls;
    list->Reset();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->IsPending(), 1);
    EXPECT_EQ(list->IsModified(), 0);
    EXPECT_EQ(handlerCalls, callsBefore);
}

TEST_F(RepeatingFieldTest, LoweringTheFlag) {
    SCHEMA_LIST_FIELD* list = List("Items");
    AppendLong(list, 1);
    list->AppendItem();
    list->GetCurrent()->SetLong(2);
    root->SetModified(0);
    EXPECT_EQ(list->IsModified(), 0);
    EXPECT_EQ(list->GetCurrent()->IsModified(), 0);

    SCHEMA_LIST_ARRAY_FIELD* rows = ListArray("Rows");
    rows->GetElement(0)->SetLong(1);
    rows->GetCurrent()->SetLong(5);
    rows->SetModified(0);
    EXPECT_EQ(rows->IsModified(), 0);
    EXPECT_EQ(rows->GetElement(0)->IsModified(), 0);
    EXPECT_NE(rows->GetCurrent()->IsModified(), 0);  // the buffer is left alone
}

// ---------------------------------------------------------------- arrays

TEST_F(RepeatingFieldTest, ArrayCursor) {
    SCHEMA_ARRAY_FIELD* array = Array("Three");
    EXPECT_EQ(array->GetCount(), 3);
    EXPECT_EQ(array->Last(), 0);
    EXPECT_EQ(array->GetCurrentIndex(), 2);
    EXPECT_EQ(array->Next(), -1);
    EXPECT_EQ(array->GetCurrentIndex(), 2);
    EXPECT_EQ(array->GoTo(3), -1);
    EXPECT_EQ(array->GoTo(-1), -1);
    EXPECT_EQ(array->GetCurrentIndex(), 2);
    EXPECT_EQ(array->GetCurrent(), array->GetElement(2));
    EXPECT_EQ(array->First(), 0);
    EXPECT_EQ(array->Prev(), -1);

    SCHEMA_ARRAY_FIELD* empty = Array("Empty");
    EXPECT_EQ(empty->First(), -1);
    EXPECT_EQ(empty->Last(), -1);
    EXPECT_EQ(empty->GetCurrent(), nullptr);
    EXPECT_EQ(empty->IsBlank(), 1);
}

TEST_F(RepeatingFieldTest, ArrayStateAndMarks) {
    SCHEMA_ARRAY_FIELD* array = Array("Three");
    EXPECT_EQ(array->IsBlank(), 1);
    array->GetElement(1)->SetLong(5);
    EXPECT_EQ(array->IsValued(), 1);
    EXPECT_EQ(array->IsBlank(), 0);
    EXPECT_EQ(array->IsModified(), 1);  // an element's change marks the array and its ancestors
    EXPECT_EQ(root->IsModified(), 1);
    array->Reset();
    EXPECT_EQ(array->IsModified(), 0);
    EXPECT_EQ(array->IsBlank(), 1);
}

// A list of four items whose second is blank.
class RepeatingAssignTest : public RepeatingFieldTest {
protected:
    void SetUp() override {
        RepeatingFieldTest::SetUp();
        SCHEMA_LIST_FIELD* list = List("Items");
        AppendLong(list, 10);
        list->AppendItem();
        list->Commit();
        AppendLong(list, 30);
        AppendLong(list, 40);
        list->GoTo(1);
    }
};

TEST_F(RepeatingAssignTest, ArrayTakesTheNonblankItemsPacked) {
    SCHEMA_ARRAY_FIELD* three = Array("Three");
    EXPECT_EQ(three->Assign(*List("Items")), 0);
    EXPECT_EQ(LongsOf(three), (std::vector<int32_t>{10, 30, 40}));
    EXPECT_EQ(List("Items")->GetCurrentIndex(), 1);  // the source's cursor is put back

    SCHEMA_ARRAY_FIELD* two = Array("Two");
    EXPECT_EQ(two->Assign(*List("Items")), -1);
    EXPECT_EQ(LongsOf(two), (std::vector<int32_t>{10, 30}));

    two->GetElement(0)->SetLong(1);
    EXPECT_EQ(two->Assign(*Field("Name")), -1);  // not a repeating source
    EXPECT_EQ(two->GetElement(0)->GetLong(), 1);
}

TEST_F(RepeatingAssignTest, ListWithMaximumStopsAtIt) {
    SCHEMA_LIST_FIELD* pair = List("Pair");
    EXPECT_EQ(pair->Assign(*List("Items")), -1);
    EXPECT_EQ(pair->GetCount(), 2);
    EXPECT_EQ(LongsOf(pair), (std::vector<int32_t>{10, 30}));

    SCHEMA_LIST_FIELD* items = List("Items");
    EXPECT_EQ(items->Assign(*Array("Three")), 0);  // all blank: an empty list
    EXPECT_EQ(items->GetCount(), 0);
}

TEST_F(RepeatingAssignTest, ListArrayPacksToTheFront) {
    SCHEMA_ARRAY_FIELD* three = Array("Three");
    three->GetElement(1)->SetLong(7);
    three->GetElement(2)->SetLong(8);
    SCHEMA_LIST_ARRAY_FIELD* rows = ListArray("Rows");
    EXPECT_EQ(rows->Assign(*three), 0);
    EXPECT_EQ(rows->GetElement(0)->GetLong(), 7);
    EXPECT_EQ(rows->GetElement(1)->GetLong(), 8);
    EXPECT_EQ(rows->GetElement(2)->IsBlank(), 1);
    EXPECT_EQ(rows->GetCount(), 2);
    EXPECT_EQ(rows->IsPending(), 1);
    EXPECT_EQ(rows->GetCurrentIndex(), 2);
    EXPECT_EQ(rows->IsModified(), 1);
}

// ---------------------------------------------------------------- list-arrays

TEST_F(RepeatingFieldTest, ListArrayEditsThroughItsBuffer) {
    SCHEMA_LIST_ARRAY_FIELD* rows = ListArray("Rows");
    EXPECT_EQ(rows->GetCount(), 0);
    EXPECT_EQ(rows->GetCurrentIndex(), 0);
    for (int32_t v = 1; v <= 4; ++v) ASSERT_EQ(AppendLong(rows, v), 0);
    EXPECT_EQ(rows->AppendItem(), -1);  // dimension reached
    EXPECT_EQ(rows->GetElement(3)->GetLong(), 4);
    EXPECT_EQ(rows->IsModified(), 1);

    rows->GoTo(1);
    rows->GetCurrent()->SetLong(20);
    EXPECT_EQ(rows->GetElement(1)->GetLong(), 2);  // not yet committed
    EXPECT_EQ(rows->First(), 0);
    EXPECT_EQ(rows->GetElement(1)->GetLong(), 20);

    EXPECT_EQ(rows->DeleteItem(), 0);
    EXPECT_EQ(rows->GetCount(), 3);
    EXPECT_EQ(LongsOf(rows), (std::vector<int32_t>{20, 3, 4}));
    EXPECT_EQ(rows->GetElement(3)->IsBlank(), 1);
}

TEST_F(RepeatingFieldTest, ListArrayBlankAndReset) {
    SCHEMA_LIST_ARRAY_FIELD* rows = ListArray("Rows");
    AppendLong(rows, 1);
    AppendLong(rows, 2);
    root->SetModified(0);
    EXPECT_EQ(rows->SetBlank(), 0);
    EXPECT_EQ(rows->GetCount(), 0);
    EXPECT_EQ(rows->IsBlank(), 1);
    EXPECT_EQ(rows->IsModified(), 1);  // marked by the elements that changed
    EXPECT_EQ(rows->IsPending(), 1);

    AppendLong(rows, 3);
    const int callsBefore = handlerCalls;
    rows->Reset();
    EXPECT_EQ(rows->GetCount(), 0);
    EXPECT_EQ(rows->GetElement(0)->IsBlank(), 1);
    EXPECT_EQ(rows->IsModified(), 0);
    EXPECT_EQ(handlerCalls, callsBefore);
}

}  // namespace
