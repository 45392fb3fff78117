// List storage: the memory storage of lists (capacity, growth in pools of its own, items that never move) and
// the list-array's view of its elements (count from the last non-blank element, removal, the trace line).
#include <string>
#include <vector>

#include "foundation/messages/message_handler.h"
#include "repeating_test_support.h"

namespace {

const char RECORD[] = R"(
[0]
table Record
    list Capped max=3
        long Value
    list Open
        long Value
    list Notes
        aggregate Note
            long Number
            memo Text
            list Tags
                string Tag length=5
    listarray Rows dimension=4
        long Row
)";

class ListStorageTest : public RecordTreeTest {
protected:
    void SetUp() override {
        RecordTreeTest::SetUp();
        Build(RECORD);
    }

    MEM_LIST_DATA_INTERFACE* Storage(const char* name) const {
        return static_cast<MEM_LIST_DATA_INTERFACE*>(List(name)->GetStorage());
    }

    // An insert Store of value through the list's buffer.
    int16_t Insert(const char* name, int32_t value) const {
        SCHEMA_LIST_FIELD* list = List(name);
        list->GetCurrent()->SetLong(value);
        list->GetStorage()->BeginInsert();
        return list->GetStorage()->Store(nullptr);
    }

    // The stored items' values, read from the storage itself.
    std::vector<int32_t> Values(const char* name) const {
        std::vector<int32_t> values;
        MEM_LIST_DATA_INTERFACE* storage = Storage(name);
        for (int32_t i = 0; i < storage->GetCount(); ++i) values.push_back(storage->ItemAt(i)->GetLong());
        return values;
    }

    ARRAY_LIST_DATA_INTERFACE* Rows() const { return ListArray("Rows")->GetStorage(); }
    SCHEMA_FIELD* Row(uint16_t i) const { return ListArray("Rows")->GetElement(i); }
};

TEST_F(ListStorageTest, CappedStorageHoldsItsMaximumAndRefusesTheNext) {
    MEM_LIST_DATA_INTERFACE* storage = Storage("Capped");
    EXPECT_EQ(storage->Capacity(), 3);
    for (int32_t v = 1; v <= 3; ++v) EXPECT_EQ(Insert("Capped", v), 0);
    EXPECT_EQ(Insert("Capped", 4), -1);
    EXPECT_EQ(storage->GetCount(), 3);
    EXPECT_EQ(storage->IsInserting(), 1);
    EXPECT_EQ(storage->Capacity(), 3);
}

TEST_F(ListStorageTest, OpenStorageGrowsBySevenAndItemsNeverMove) {
    MEM_LIST_DATA_INTERFACE* storage = Storage("Open");
    EXPECT_EQ(storage->Capacity(), 5);
    std::vector<SCHEMA_FIELD*> addresses;
    for (int32_t v = 0; v < 5; ++v) {
        ASSERT_EQ(Insert("Open", v * 10), 0);
        addresses.push_back(storage->ItemAt(v));
    }
    EXPECT_EQ(Insert("Open", 50), 0);
    EXPECT_EQ(storage->Capacity(), 12);
    for (int32_t v = 6; v < 13; ++v) ASSERT_EQ(Insert("Open", v * 10), 0);
    EXPECT_EQ(storage->Capacity(), 19);
    EXPECT_EQ(storage->GetCount(), 13);
    for (int32_t v = 0; v < 5; ++v) {
        EXPECT_EQ(storage->ItemAt(v), addresses[v]);
        EXPECT_EQ(storage->ItemAt(v)->GetLong(), v * 10);
    }
    for (int32_t v = 5; v < 13; ++v) EXPECT_EQ(storage->ItemAt(v)->GetLong(), v * 10);
}

TEST_F(ListStorageTest, InsertDoesNotMoveTheCursor) {
    LIST_DATA_INTERFACE* storage = List("Open")->GetStorage();
    EXPECT_EQ(Insert("Open", 7), 0);
    EXPECT_EQ(storage->GetCount(), 1);
    EXPECT_EQ(storage->GetCurrentIndex(), -1);
    EXPECT_EQ(storage->Load(nullptr), -1);
    EXPECT_EQ(storage->First(), 0);
    EXPECT_EQ(storage->GetCurrentIndex(), 0);
    EXPECT_EQ(storage->GoTo(1), -1);
    EXPECT_EQ(storage->GoTo(-1), -1);
    EXPECT_EQ(storage->GetCurrentIndex(), 0);
    storage->BeginUpdate();
    EXPECT_EQ(storage->Store(nullptr), 0);  // an update needs the cursor
    EXPECT_EQ(storage->GetCount(), 1);
}

TEST_F(ListStorageTest, RemoveCases) {
    LIST_DATA_INTERFACE* storage = List("Open")->GetStorage();
    EXPECT_EQ(storage->Remove(), -1);  // no cursor
    for (int32_t v = 1; v <= 3; ++v) Insert("Open", v);

    storage->BeginInsert();
    EXPECT_EQ(storage->Remove(), 0);  // cancels the insert only
    EXPECT_EQ(storage->GetCount(), 3);
    EXPECT_EQ(static_cast<MEM_LIST_DATA_INTERFACE*>(storage)->IsInserting(), 0);

    storage->First();
    EXPECT_EQ(storage->Remove(), 0);  // values move down, the cursor stays
    EXPECT_EQ(storage->GetCount(), 2);
    EXPECT_EQ(storage->GetCurrentIndex(), 0);
    EXPECT_EQ(Values("Open"), (std::vector<int32_t>{2, 3}));

    storage->Last();
    EXPECT_EQ(storage->Remove(), 0);
    EXPECT_EQ(storage->GetCount(), 1);
    EXPECT_EQ(storage->GetCurrentIndex(), 0);
    EXPECT_EQ(storage->Remove(), 0);
    EXPECT_EQ(storage->GetCount(), 0);
    EXPECT_EQ(storage->GetCurrentIndex(), -1);
}

TEST_F(ListStorageTest, HundredThousandItemsWithoutMaximum) {
    SCHEMA_LIST_FIELD* list = List("Open");
    SCHEMA_FIELD* first = nullptr;
    for (int32_t v = 0; v < 100000; ++v) {
        ASSERT_EQ(AppendLong(list, v), 0) << v;
        if (v == 0) first = Storage("Open")->ItemAt(0);
    }
    EXPECT_EQ(list->GetCount(), 100000);
    EXPECT_EQ(Storage("Open")->ItemAt(0), first);
    const std::vector<int32_t> values = LongsOf(list);
    ASSERT_EQ(values.size(), 100000u);
    for (int32_t v = 0; v < 100000; ++v) ASSERT_EQ(values[v], v);
}

// Memory the system cannot give for more items (a growth pool, a larger table of items) ends the process
// through the fatal-error routine, as every other allocation does: a list refused for want of memory would
// become a load message that the submission does not have.
TEST_F(ListStorageTest, MemoryTheSystemCannotGiveEndsTheProcess) {
    if (ADDRESS_SANITIZER)
        GTEST_SKIP() << "the sanitizer's allocator does not run out under an address-space limit";
    const auto insertForever = [this] {
        for (int32_t v = 0;; ++v)
            if (Insert("Open", v) != 0) return;
    };
    EXPECT_EXIT(StoreUnderMemoryLimit(insertForever), testing::ExitedWithCode(1),
                "^FATAL ERROR: (Cannot allocate pool|Out of main memory)\n$");
}

// A long memo of note n: beyond 20,000 bytes from the sixth note on, so it is copied into and out of items
// of growth pools through scratch files.
std::string NoteText(int32_t n) {
    std::string text(19995 + n, 'x');
    text[static_cast<size_t>(n)] = '\n';
    return text;
}

// Items with a long memo and a list of their own, made in growth pools: everything is freed with the record.
TEST_F(ListStorageTest, NestedItemsGrowInTheirOwnPools) {
    SCHEMA_LIST_FIELD* notes = List("Notes");
    for (int32_t n = 0; n < 20; ++n) {
        ASSERT_EQ(notes->AppendItem(), 0);
        auto* note = static_cast<SCHEMA_FIELD_CONTAINER*>(notes->GetCurrent());
        note->GetChild(0)->SetLong(n);
        ASSERT_EQ(note->GetChild(1)->SetText(NoteText(n).c_str()), 0);
        auto* tags = static_cast<SCHEMA_LIST_FIELD*>(note->GetChild(2));
        for (int32_t t = 0; t < 9; ++t) {
            ASSERT_EQ(tags->AppendItem(), 0);
            tags->GetCurrent()->SetText(std::to_string(n * 10 + t).c_str());
            ASSERT_EQ(tags->Commit(), 0);
        }
        ASSERT_EQ(notes->Commit(), 0);
    }
    ASSERT_EQ(notes->GetCount(), 20);
    for (int32_t n = 0; n < 20; ++n) {
        ASSERT_EQ(notes->GoTo(n), 0);
        auto* note = static_cast<SCHEMA_FIELD_CONTAINER*>(notes->GetCurrent());
        EXPECT_EQ(note->GetChild(0)->GetLong(), n);
        auto* text = static_cast<SCHEMA_BASE_BLOB_FIELD*>(note->GetChild(1));
        std::string bytes(static_cast<size_t>(text->GetSize()), '\0');
        ASSERT_EQ(text->Read(bytes.data(), text->GetSize()), 0);
        EXPECT_EQ(bytes, NoteText(n));
        auto* tags = static_cast<SCHEMA_LIST_FIELD*>(note->GetChild(2));
        ASSERT_EQ(tags->GetCount(), 9);
        tags->Last();
        EXPECT_EQ(TextOf(*tags->GetCurrent()), std::to_string(n * 10 + 8));
    }
}

// ---------------------------------------------------------------- the list-array's storage

TEST_F(ListStorageTest, ArrayCountEndsAtTheLastNonblankElement) {
    Row(0)->SetLong(10);
    Row(2)->SetLong(30);
    ARRAY_LIST_DATA_INTERFACE* rows = Rows();
    EXPECT_EQ(rows->GetCount(), 3);
    EXPECT_EQ(rows->GoTo(1), 0);  // a blank item
    SCHEMA_FIELD* buffer = ListArray("Rows")->GetCurrent();
    buffer->SetLong(40);
    rows->BeginInsert();
    EXPECT_EQ(rows->Store(nullptr), 0);
    EXPECT_EQ(Row(3)->GetLong(), 40);
    EXPECT_EQ(rows->GetCount(), 4);
    rows->BeginInsert();
    EXPECT_EQ(rows->Store(nullptr), -1);  // full although element 1 is blank
    EXPECT_EQ(Row(1)->IsBlank(), 1);
}

TEST_F(ListStorageTest, ArrayRemoveShiftsAndBlanksTheVacatedElement) {
    for (uint16_t i = 0; i < 3; ++i) Row(i)->SetLong(i + 1);
    ARRAY_LIST_DATA_INTERFACE* rows = Rows();
    EXPECT_EQ(rows->First(), 0);
    EXPECT_EQ(rows->Remove(), 0);
    EXPECT_EQ(Row(0)->GetLong(), 2);
    EXPECT_EQ(Row(1)->GetLong(), 3);
    EXPECT_EQ(Row(2)->IsBlank(), 1);
    EXPECT_EQ(rows->GetCount(), 2);
}

TEST_F(ListStorageTest, ArrayClearBlanksEveryElement) {
    Row(1)->SetLong(5);
    Row(3)->SetLong(6);
    EXPECT_EQ(Rows()->Clear(), 0);
    EXPECT_EQ(Rows()->GetCount(), 0);
    for (uint16_t i = 0; i < 4; ++i) EXPECT_EQ(Row(i)->IsBlank(), 1) << i;
}

// Each recount looks for the last non-blank row and says so in the trace log.
class ListStorageTraceTest : public ListStorageTest {
protected:
    void TearDown() override {
        DeleteTraceHandler();
        delete tracePool;
        ListStorageTest::TearDown();
    }
    POOL* tracePool = new POOL(4096);
};

TEST_F(ListStorageTraceTest, EachRecountWritesOneTraceLine) {
    const std::string log = File("trace.log");
    CreateDebugTraceHandler(tracePool, log.c_str());
    Row(0)->SetLong(1);  // the change makes the count invalid
    Rows()->GetCount();
    Rows()->GetCount();  // still valid: no second search
    Row(1)->SetLong(2);
    Rows()->GetCount();
    EXPECT_EQ(ReadFileBytes(log), "LastNonblankRow\r\nLastNonblankRow\r\n");

    CreateNoTraceHandler(tracePool);
    Row(2)->SetLong(3);
    EXPECT_EQ(Rows()->GetCount(), 3);
    EXPECT_EQ(ReadFileBytes(log), "LastNonblankRow\r\nLastNonblankRow\r\n");
}

}  // namespace
