// The field-flag store and the writable dictionary under it: "failed" set and tested for a plain field and
// for the members of different items of a list (also of a list inside a list), the trace note of the
// earlier editions, and the dictionary's replace, add, lookup and size limit.
#include <gtest/gtest.h>

#include <string>

#include "editions/edition.h"
#include "foundation/files/temporary_file.h"
#include "foundation/index/btree.h"
#include "foundation/messages/message_handler.h"
#include "schema/repeating_test_support.h"
#include "stores/field_flag_store.h"
#include "stores/kav_sxref.h"
#include "support/library_test.h"

namespace {

const char FLAGGED_RECORD[] = R"(
[0]
table Patient
    string Name length=10 biu
    byte Sex biu
    list Injuries max=5
        aggregate Injury
            string Icd length=8 biu
            byte Severity biu
    list Visits
        aggregate Visit
            list Notes
                aggregate Note
                    string Code length=4
)";

class FieldFlagStoreTest : public RecordTreeTest {
protected:
    void SetUp() override {
        RecordTreeTest::SetUp();
        SetTempDirectory(Dir().c_str());
        Build(FLAGGED_RECORD);
        mark = pool->Used();
        ASSERT_EQ(OpenFieldFlags(pool), 0);
    }
    void TearDown() override {
        CloseFieldFlags();
        EXPECT_EQ(pool->Used(), mark);
        SetTempDirectory(nullptr);
        RecordTreeTest::TearDown();
    }

    static bool Failed(const SCHEMA_FIELD* field) { return HasFailedFlag(field) == 1; }
    static SCHEMA_FIELD* Member(SCHEMA_BASE_LIST_FIELD* list, uint16_t index) { return Child(list->GetCurrent(), index); }
    static std::string Key(const SCHEMA_FIELD* field) {
        char key[FIELD_FLAG_KEY_SIZE];
        return MakeFieldFlagKey(field, FIELD_FLAG_FAILED, key);
    }

    int32_t mark = 0;
};

TEST_F(FieldFlagStoreTest, FailedIsSetAndTestedForAPlainField) {
    EXPECT_EQ(Key(Field("Name")), "Patient.Name.failed");
    EXPECT_FALSE(Failed(Field("Name")));
    SetFieldFlag(Field("Name"), FIELD_FLAG_FAILED, "T");
    EXPECT_TRUE(Failed(Field("Name")));
    EXPECT_FALSE(Failed(Field("Sex")));
    SetFieldFlag(Field("Name"), FIELD_FLAG_FAILED, "F");
    EXPECT_FALSE(Failed(Field("Name")));
    SetFieldFlag(Field("Sex"), FIELD_FLAG_FAILED, "T");
    ClearFieldFlags();
    EXPECT_FALSE(Failed(Field("Sex")));
}

// Each item of a list has flags of its own: the key carries the index of the item the field belongs to.
TEST_F(FieldFlagStoreTest, MembersOfDifferentItemsOfAListHaveFlagsOfTheirOwn) {
    SCHEMA_LIST_FIELD* injuries = List("Injuries");
    ASSERT_EQ(injuries->AppendItem(), 0);
    ASSERT_EQ(Member(injuries, 0)->SetText("850.0"), 0);
    SetFieldFlag(Member(injuries, 1), FIELD_FLAG_FAILED, "T");  // item 0's severity, while it is pending
    ASSERT_EQ(injuries->Commit(), 0);
    ASSERT_EQ(injuries->AppendItem(), 0);
    EXPECT_EQ(Key(Member(injuries, 0)), "Patient.Injuries[].Icd.1.failed");
    EXPECT_FALSE(Failed(Member(injuries, 1)));
    SetFieldFlag(Member(injuries, 0), FIELD_FLAG_FAILED, "T");  // item 1's code
    ASSERT_EQ(injuries->Commit(), 0);

    ASSERT_GE(injuries->GoTo(0), 0);
    EXPECT_FALSE(Failed(Member(injuries, 0)));
    EXPECT_TRUE(Failed(Member(injuries, 1)));
    ASSERT_GE(injuries->GoTo(1), 0);
    EXPECT_TRUE(Failed(Member(injuries, 0)));
    EXPECT_FALSE(Failed(Member(injuries, 1)));
    // The item itself (a refused biu on <item>) is keyed by its own index.
    EXPECT_EQ(Key(injuries->GetCurrent()), "Patient.Injuries[].1.failed");
}

// A list inside a list's item: both indexes are in the key, so the same inner position of two outer
// items never shares a flag.
TEST_F(FieldFlagStoreTest, ListsInsideListsKeyEveryIndex) {
    SCHEMA_LIST_FIELD* visits = List("Visits");
    auto notes = [&] { return static_cast<SCHEMA_LIST_FIELD*>(Child(visits->GetCurrent(), 0)); };
    for (int visit = 0; visit < 2; ++visit) {
        ASSERT_EQ(visits->AppendItem(), 0);
        ASSERT_EQ(notes()->AppendItem(), 0);
        ASSERT_EQ(Member(notes(), 0)->SetText("A"), 0);
        if (visit == 0) SetFieldFlag(Member(notes(), 0), FIELD_FLAG_FAILED, "T");
        ASSERT_EQ(notes()->Commit(), 0);
        ASSERT_EQ(visits->Commit(), 0);
    }
    ASSERT_GE(visits->GoTo(1), 0);
    ASSERT_GE(notes()->GoTo(0), 0);
    EXPECT_EQ(Key(Member(notes(), 0)), "Patient.Visits[].Notes[].Code.1.0.failed");
    EXPECT_FALSE(Failed(Member(notes(), 0)));
    ASSERT_GE(visits->GoTo(0), 0);
    ASSERT_GE(notes()->GoTo(0), 0);
    EXPECT_TRUE(Failed(Member(notes(), 0)));
}

// The editions before 2012.1.5 note every flag that is set in the trace log.
TEST_F(FieldFlagStoreTest, EarlierEditionsNoteEveryFlagInTheTraceLog) {
    RECORDING_HANDLER trace;
    MESSAGE_HANDLER* saved = TraceMessageHandler;
    TraceMessageHandler = &trace;
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        SelectEdition(*profile);
        trace.texts.clear();
        SetFieldFlag(Field("Name"), FIELD_FLAG_FAILED, "T");
        const bool noted = profile != &EDITION_2012_1_5;
        EXPECT_EQ(trace.texts, noted ? std::vector<std::string>{"add prop\n"} : std::vector<std::string>{})
            << profile->name;
        EXPECT_TRUE(Failed(Field("Name"))) << profile->name;
    }
    SelectEdition(EDITION_2012_1_5);
    TraceMessageHandler = saved;
}

TEST_F(FieldFlagStoreTest, ADirectoryThatTakesNoFileOpensNoStore) {
    CloseFieldFlags();
    SetTempDirectory((Dir() + "/missing").c_str());
    EXPECT_EQ(OpenFieldFlags(pool), -1);
    EXPECT_EQ(pool->Used(), mark);
    SetFieldFlag(Field("Name"), FIELD_FLAG_FAILED, "T");
    EXPECT_FALSE(Failed(Field("Name")));
    SetTempDirectory(Dir().c_str());
    ASSERT_EQ(OpenFieldFlags(pool), 0);
}

class KavSxrefTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        index = new (&pool) KAV_SXREF(File("scratch.idx").c_str(), 3, 1, 1);
    }
    void TearDown() override {
        delete index;
        TempDirTest::TearDown();
    }

    size_t Count() {
        size_t n = 0;
        BTREE* btree = index->btree;
        for (int32_t at = (btree->Find("", BtreeFindFirst, nullptr), btree->GetValue()); at >= 0; at = btree->Next())
            ++n;
        return n;
    }

    POOL pool{1 << 16};
    KAV_SXREF* index = nullptr;
};

TEST_F(KavSxrefTest, SetReplacesAddKeepsBothAndGetCutsToTheBuffer) {
    char value[8] = "keep";
    EXPECT_EQ(index->Get(value, sizeof value, "k"), nullptr);
    EXPECT_STREQ(value, "keep");
    EXPECT_EQ(index->Exists("k"), 0);
    index->Set("k", "first");
    index->Set("k", "second");
    EXPECT_EQ(Count(), 1u);
    ASSERT_NE(index->Get(value, sizeof value, "k"), nullptr);
    EXPECT_STREQ(value, "second");
    index->Add("a", "one");
    index->Add("a", "two");
    EXPECT_EQ(Count(), 3u);
    EXPECT_EQ(index->Exists("a"), 1);
    ASSERT_NE(index->Get(value, 4, "k"), nullptr);
    EXPECT_STREQ(value, "sec");
    EXPECT_EQ(index->Get(value, 0, "k"), nullptr);
    index->Clear();
    EXPECT_EQ(Count(), 0u);
    EXPECT_EQ(index->Exists("k"), 0);
}

TEST_F(KavSxrefTest, AnEntryOverNinetySixBytesIsAFaultOfTheCaller) {
    const std::string key(60, 'k'), fits(34, 'v'), over(35, 'v');
    EXPECT_EQ(KAV_SXREF::Fits(key.c_str(), fits.c_str()), 1);
    EXPECT_EQ(KAV_SXREF::Fits(key.c_str(), over.c_str()), 0);
    index->Set(key.c_str(), fits.c_str());
    EXPECT_EQ(Count(), 1u);
    EXPECT_EXIT(index->Set(key.c_str(), over.c_str()), testing::ExitedWithCode(1), "FATAL ERROR: Invalid SXREF Mapping");
}

}  // namespace
