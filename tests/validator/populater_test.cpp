// The record populater, driven by small XML texts parsed with expat: what each element loads or refuses,
// with the load messages and "failed" flags, whatever the size of the character-data deliveries; long memo
// and blob values through the spill file; the editions' time forms; and the pools, which stay where they
// started however many records are populated.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "schema/memo_fields.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "schema/repeating_fields.h"
#include "schema/schema_test_support.h"
#include "stores/field_flag_store.h"
#include "stores/message_processor.h"
#include "support/sample_record.h"
#include "validator/lifetime.h"
#include "validator/populater.h"
#include "validator/schema_message_handler.h"
#include "validator_test_support.h"

namespace {

// Thirty containers in a row: the record element and 30 levels inside it are read, the 31st is not.
std::string NestedContainers() {
    std::string text, indent = "    ";
    for (int level = 1; level <= 30; ++level) {
        text += indent + "aggregate L" + std::to_string(level) + "\n";
        indent += "    ";
        if (level == 29) text += indent + "string V29 length=4\n";
    }
    return text + indent + "string V length=4\n";
}

const std::string POPULATED_RECORD = R"(
[0]
table Rec
    string Name length=10 biu
    string Plain length=10
    short Age min=0 max=120 biu
    time Arrived biu
    string Long length=30000 kind=text
    memo Notes
    blob Photo
    array Slots dimension=2
        long Slot
    list Items max=3
        aggregate Item
            string Code length=4 biu
            byte Level biu
)" + NestedContainers();

std::string Nested(const std::string& inner29, const std::string& inner30) {
    std::string open, close;
    for (int level = 1; level <= 30; ++level) {
        open += "<L" + std::to_string(level) + ">";
        if (level == 29) open += inner29;
        close = "</L" + std::to_string(level) + ">" + close;
    }
    return open + inner30 + close;
}

class PopulaterTest : public LibraryTest {
public:
    void SetUp() override {
        LibraryTest::SetUp();
        WriteFileBytes(File("REC.PAX"), CompileOrFail(POPULATED_RECORD));
        mainMark = MainPool->Used();
        recordPool = new POOL(RECORD_POOL_SIZE);
        record = new (recordPool) PAX2_DEFINED_MEM_DM_SCHEMA(File("REC.PAX").c_str(), 0, "");
        ASSERT_EQ(OpenFieldFlags(MainPool), 0);
        populater = new (MainPool) KAV_MEM_DM_POPULATER(&handler);
        populater->root = record->GetRootField();
    }
    void TearDown() override {
        delete populater;
        CloseFieldFlags();
        delete record;
        delete recordPool;
        EXPECT_EQ(MainPool->Used(), mainMark);
        LibraryTest::TearDown();
    }

    // A blank record, then the record element <Rec> with body inside, in deliveries of that size.
    void Load(const std::string& body, size_t delivery = 0) {
        record->notificationOff = 1;
        record->GetRootField()->SetBlank();
        record->GetRootField()->SetModified(0);
        ClearFieldFlags();
        populater->Reset();
        handler.texts.clear();
        Replay(populater, ParseXml("<Rec>" + body + "</Rec>"), delivery);
    }

    SCHEMA_FIELD* F(const char* path) {
        SCHEMA_FIELD* field = record->FindField(path);
        EXPECT_NE(field, nullptr) << path;
        return field;
    }
    std::string Text(const char* path) { return TextOf(*F(path)); }
    bool Failed(const char* path) { return HasFailedFlag(F(path)) == 1; }
    SCHEMA_LIST_FIELD* Items() { return static_cast<SCHEMA_LIST_FIELD*>(F("Items")); }
    std::string Bytes(const char* path) {
        auto* blob = static_cast<SCHEMA_BASE_BLOB_FIELD*>(F(path));
        std::string bytes(static_cast<size_t>(blob->GetSize()), '\0');
        EXPECT_EQ(blob->Read(bytes.data(), static_cast<int32_t>(bytes.size())), 0);
        return bytes;
    }

    int32_t mainMark = 0;
    POOL* recordPool = nullptr;
    PAX2_DEFINED_MEM_DM_SCHEMA* record = nullptr;
    RECORDING_HANDLER handler;
    KAV_MEM_DM_POPULATER* populater = nullptr;
};

// One element case: the body of the record, the load messages it gives, and what the record then holds.
struct LOAD_CASE {
    const char* title;
    std::string body;
    std::vector<std::string> messages;
    std::function<void(PopulaterTest&)> check;
};

// Character data of every case is handed over whole, a byte at a time, and in deliveries of other sizes.
TEST_F(PopulaterTest, ElementCasesLoadOrRefuseWhateverTheDeliverySize) {
    const std::string longText(20005, 'x');
    const LOAD_CASE cases[] = {
        {"unknown element skipped with its subtree", "<Foo a='1'><Name>in</Name>text<Bar/></Foo><Name>ok</Name>",
         {"Foo;Unknown tag name (Foo)"},
         [](PopulaterTest& t) { EXPECT_EQ(t.Text("Name"), "ok"); }},
        {"30 levels inside the record, not 31", Nested("<V29>ok</V29>", "<V>no<V29>x</V29></V>"),
         {"V;Maximum field nesting depth exceeded"},
         [](PopulaterTest& t) {
             std::string path = "L1";
             for (int level = 2; level <= 29; ++level) path += ".L" + std::to_string(level);
             EXPECT_EQ(t.Text((path + ".V29").c_str()), "ok");
         }},
        {"array elements by number", "<Slots><elem1>7</elem1><elem>5</elem><elem2>9</elem2></Slots>",
         {"elem2;Unknown tag name (elem2)"},
         [](PopulaterTest& t) {
             EXPECT_EQ(t.Text("Slots[0]"), "5");
             EXPECT_EQ(t.Text("Slots[1]"), "7");
         }},
        {"a list takes its maximum of items",
         "<Items><item><Code>A</Code></item><item><Code>B</Code></item><item><Code>C</Code></item>"
         "<item><Code>D</Code></item></Items>",
         {"Error adding item to list Items\n", "item;Unknown tag name (item)"},
         [](PopulaterTest& t) {
             ASSERT_EQ(t.Items()->GetCount(), 3);
             ASSERT_GE(t.Items()->GoTo(2), 0);
             EXPECT_EQ(t.Text("Items[].Code"), "C");
         }},
        {"biu 1 and 2 set the states", "<Name biu='1'/><Age biu=\"2\"></Age>", {},
         [](PopulaterTest& t) {
             EXPECT_EQ(t.F("Name")->IsInappropriate(), 1);
             EXPECT_EQ(t.F("Age")->IsUnknown(), 1);
             EXPECT_FALSE(t.Failed("Name"));
         }},
        {"biu on a field without value states", "<Plain biu='1'/>", {"Plain;Unable to set to Inappropriate"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Plain"));
             EXPECT_EQ(t.F("Plain")->IsBlank(), 1);
         }},
        {"biu 2 on a field without value states", "<Plain biu='2'>a</Plain>", {"Plain;Unable to set to Unknown"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Plain"));
             EXPECT_EQ(t.Text("Plain"), "a");
         }},
        {"biu 3", "<Name biu='3'>a</Name>", {"Name;Unknown value (3) for biu ignored"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Name"));
             EXPECT_EQ(t.Text("Name"), "a");
         }},
        {"biu and text", "<Name biu='1'>a</Name>", {"Name;invalid data"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Name"));
             EXPECT_EQ(t.F("Name")->IsInappropriate(), 1);
         }},
        {"a repeated element", "<Name>a</Name><Name>b</Name>", {"Name;invalid data"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Name"));
             EXPECT_EQ(t.Text("Name"), "a");
         }},
        {"an unknown attribute is ignored", "<Name x='1'>a</Name>", {"Name;Unknown attribute (x=1)"},
         [](PopulaterTest& t) {
             EXPECT_FALSE(t.Failed("Name"));
             EXPECT_EQ(t.Text("Name"), "a");
         }},
        {"a refused value", "<Age>abc</Age>", {"Age;Invalid Value"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Age"));
             EXPECT_EQ(t.F("Age")->IsBlank(), 1);
         }},
        {"a value of 20,005 characters", "<Long>" + longText + "</Long>", {"Long;Data truncated"},
         [&](PopulaterTest& t) {
             EXPECT_EQ(std::string(t.F("Long")->GetTextBuffer().Text()), longText.substr(0, 20000));
             EXPECT_FALSE(t.Failed("Long"));
         }},
        {"HH:MM is completed", "<Arrived>12:30</Arrived>", {},
         [](PopulaterTest& t) { EXPECT_EQ(t.F("Arrived")->GetDateTime(), 0.5208333333333334); }},
        {"a time out of range", "<Arrived>25:00</Arrived>", {"Arrived;Time out of range"},
         [](PopulaterTest& t) { EXPECT_TRUE(t.Failed("Arrived")); }},
        {"a time that is no time", "<Arrived>noon</Arrived>", {"Arrived;Invalid Value"},
         [](PopulaterTest& t) { EXPECT_TRUE(t.Failed("Arrived")); }},
        {"blob hex with blanks and line ends", "<Photo>0a 1B\n ff\t00</Photo>", {},
         [](PopulaterTest& t) { EXPECT_EQ(t.Bytes("Photo"), std::string("\x0a\x1b\xff\x00", 4)); }},
        {"an odd number of hex digits", "<Photo>0a1</Photo>", {"Photo;Unable to process data"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Photo"));
             EXPECT_EQ(t.F("Photo")->IsBlank(), 1);
         }},
        // The lone digit cannot be read, whatever state a biu attribute gave the field.
        {"one hex digit after biu", "<Photo biu='1'>a</Photo>", {"Photo;Unable to process data"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Photo"));
             EXPECT_EQ(t.F("Photo")->IsInappropriate(), 1);
         }},
        {"an odd number of hex digits after biu", "<Photo biu='2'>0a1</Photo>", {"Photo;Unable to process data"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Photo"));
             EXPECT_EQ(t.F("Photo")->IsUnknown(), 1);
         }},
        {"whole hex pairs after biu", "<Photo biu='1'>0a</Photo>", {"Photo;invalid data"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Photo"));
             EXPECT_EQ(t.F("Photo")->IsInappropriate(), 1);
         }},
        {"a character that is no hex digit", "<Photo>0a 1g 2b</Photo>", {"Photo;Unable to process data"},
         [](PopulaterTest& t) {
             EXPECT_TRUE(t.Failed("Photo"));
             EXPECT_EQ(t.F("Photo")->IsBlank(), 1);
         }},
        {"a memo loses its CR characters", "<Notes>a&#13;\nb&#13;&#13;</Notes>", {},
         [](PopulaterTest& t) { EXPECT_EQ(t.Bytes("Notes"), "a\nb"); }},
        {"empty elements", "<Name></Name><Age/><Notes/><Photo></Photo>", {},
         [](PopulaterTest& t) {
             for (const char* path : {"Name", "Age", "Notes", "Photo"}) {
                 EXPECT_EQ(t.F(path)->IsBlank(), 1) << path;
                 EXPECT_EQ(t.F(path)->IsModified(), 0) << path;
             }
         }},
        {"members of items flagged each in its item",
         "<Items><item><Level>1</Level></item><item><Level>x</Level><Code>B</Code></item></Items>",
         {"Level;Invalid Value"},
         [](PopulaterTest& t) {
             ASSERT_EQ(t.Items()->GetCount(), 2);
             ASSERT_GE(t.Items()->GoTo(0), 0);
             EXPECT_FALSE(t.Failed("Items[].Level"));
             ASSERT_GE(t.Items()->GoTo(1), 0);
             EXPECT_TRUE(t.Failed("Items[].Level"));
             EXPECT_EQ(t.Text("Items[].Code"), "B");
         }},
    };
    for (size_t delivery : {size_t{0}, size_t{1}, size_t{3}, size_t{4096}}) {
        for (const LOAD_CASE& c : cases) {
            SCOPED_TRACE(testing::Message() << c.title << ", deliveries of " << delivery);
            Load(c.body, delivery);
            EXPECT_EQ(handler.texts, c.messages);
            c.check(*this);
        }
    }
}

// Load messages of element and attribute names and values of any length stay within the texts a handler
// takes, with the field name whole before the ";".
// The populater keeps where it found each member name; a record made anew in the old one's place, with
// other members, must not be read with what it kept for the old one.
TEST_F(PopulaterTest, ANewRecordInTheOldOnesPlaceIsReadByItsOwnMembers) {
    Load("<Plain>one</Plain><Name>two</Name>");
    EXPECT_EQ(Text("Plain"), "one");
    delete record;
    WriteFileBytes(File("OTHER.PAX"), CompileOrFail(R"(
[0]
table Rec
    string Plain length=10
    string Extra length=10
    string Name length=10
)"));
    record = new (recordPool) PAX2_DEFINED_MEM_DM_SCHEMA(File("OTHER.PAX").c_str(), 0, "");
    populater->root = record->GetRootField();
    Load("<Name>three</Name><Plain>four</Plain><Extra>five</Extra>");
    EXPECT_EQ(Text("Name"), "three");
    EXPECT_EQ(Text("Plain"), "four");
    EXPECT_EQ(Text("Extra"), "five");
    EXPECT_TRUE(handler.texts.empty());
}

TEST_F(PopulaterTest, NamesAndValuesFromTheFileAreCutInMessages) {
    const std::string name(2000, 'E'), value(5000, 'v');
    Load("<" + name + "/><Name " + name + "='" + value + "' biu='" + value + "'>a</Name>");
    ASSERT_EQ(handler.texts.size(), 3u);
    EXPECT_EQ(handler.texts[0], name.substr(0, 255) + ";Unknown tag name (" + name.substr(0, 255) + ")");
    EXPECT_EQ(handler.texts[1], "Name;Unknown attribute (" + name.substr(0, 255) + "=" + value.substr(0, 255) + ")");
    EXPECT_EQ(handler.texts[2], "Name;Unknown value (" + value.substr(0, 255) + ") for biu ignored");
}

// An unknown element is skipped with its whole subtree however deep it goes (here deeper than a 16-bit count
// reaches), and its next sibling is read normally.
TEST_F(PopulaterTest, ASubtreeDeeperThanSixteenBitsIsSkippedAndItsSiblingRead) {
    const int levels = 65540;
    std::string open, close;
    for (int i = 0; i < levels; ++i) {
        open += "<x>";
        close += "</x>";
    }
    Load(open + close + "<Name>Ann</Name>");
    ASSERT_EQ(handler.texts.size(), 1u);
    EXPECT_EQ(handler.texts[0], "x;Unknown tag name (x)");
    EXPECT_EQ(Text("Name"), "Ann");
}

// Values beyond the buffer go through the spill file and come back whole, whether the text arrives in
// small deliveries or in one very large one; the spill file serves every record after the first.
TEST_F(PopulaterTest, LongMemoAndBlobValuesGoThroughTheSpillFile) {
    std::string memo, hex, bytes;
    for (int i = 0; memo.size() < 25000; ++i) memo += "line " + std::to_string(i) + " of the notes\n";
    for (int i = 0; bytes.size() < 25000; ++i) {
        bytes += static_cast<char>(i * 7);
        char pair[4];
        snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(i * 7));
        hex += pair;
        hex += i % 32 == 31 ? "\n" : (i % 2 ? " " : "");
    }
    for (size_t delivery : {size_t{0}, size_t{1}, size_t{7}, size_t{4096}}) {
        SCOPED_TRACE(testing::Message() << "deliveries of " << delivery);
        Load("<Notes>" + memo + "</Notes><Photo>" + hex + "</Photo>", delivery);
        EXPECT_EQ(handler.texts, std::vector<std::string>{});
        EXPECT_EQ(Bytes("Notes"), memo);
        EXPECT_EQ(Bytes("Photo"), bytes);
    }
    // A memo repeated after its spill, and a hex error in a spilled blob, refuse the value.
    Load("<Notes>" + memo + "</Notes><Notes>" + memo + "</Notes><Photo>" + hex + "zz</Photo>");
    EXPECT_EQ(handler.texts, (std::vector<std::string>{"Notes;invalid data", "Photo;Unable to process data"}));
    EXPECT_EQ(Bytes("Notes"), memo);
    EXPECT_EQ(F("Photo")->IsBlank(), 1);
    EXPECT_TRUE(Failed("Photo"));
}

// A temporary directory that takes no file refuses the long value, and the populater reports its spill
// failed, so that the run gives up; the host goes on.
TEST_F(PopulaterTest, ASpillTheDirectoryRefusesIsARefusedValueAndAFailedSpill) {
    SetTempDirectory((Dir() + "/missing").c_str());
    const std::string memo(25000, 'm');
    EXPECT_FALSE(populater->HasFailed());
    Load("<Notes>" + memo + "</Notes><Name>after</Name>", 4096);
    EXPECT_TRUE(populater->HasFailed());
    EXPECT_EQ(handler.texts, std::vector<std::string>{"Notes;Unable to process data"});
    EXPECT_TRUE(Failed("Notes"));
    EXPECT_EQ(F("Notes")->IsBlank(), 1);
    EXPECT_EQ(Text("Name"), "after");
    SetTempDirectory(Dir().c_str());
    Load("<Notes>" + memo + "</Notes>");
    EXPECT_EQ(Bytes("Notes"), memo);
}

// 2009.1.1 knows only the six-digit and HH:MM:SS forms: HH:MM is not completed, and a refused one is an
// invalid value rather than a time out of range.
TEST_F(PopulaterTest, TheEarliestEditionHasNoShortTimeForm) {
    struct CASE {
        const EDITION_PROFILE* edition;
        const char* time;
        std::vector<std::string> messages;
    } const cases[] = {
        {&EDITION_2012_1_5, "25:00", {"Arrived;Time out of range"}},
        {&EDITION_2012_1_1, "25:00", {"Arrived;Time out of range"}},
        {&EDITION_2009_1_1, "25:00", {"Arrived;Invalid Value"}},
        {&EDITION_2009_1_1, "25:00:00", {"Arrived;Time out of range"}},
        {&EDITION_2009_1_1, "250000", {"Arrived;Time out of range"}},
        {&EDITION_2009_1_1, "24:5", {"Arrived;Invalid Value"}},
    };
    for (const CASE& c : cases) {
        SelectEdition(*c.edition);
        Load(std::string("<Arrived>") + c.time + "</Arrived>");
        EXPECT_EQ(handler.texts, c.messages) << c.edition->name << " " << c.time;
    }
    SelectEdition(EDITION_2012_1_5);
}

// The data set's record through the load-message handler: rule ids, tags and texts of "RULEID.IDX".
class DataSetPopulaterTest : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        mainMark = MainPool->Used();
        scratchMark = ScratchPool->Used();
        recordPool = new POOL(RECORD_POOL_SIZE);
        char schema[DATA_PATH_SIZE], properties[DATA_PATH_SIZE];
        record = new (recordPool) PAX2_DEFINED_MEM_DM_SCHEMA(
            MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_SCHEMA], schema), 0,
            MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_PROPERTIES], properties));
        ASSERT_EQ(OpenFieldFlags(MainPool), 0);
        store = new (MainPool) KAV_MESSAGE_PROCESSOR(65535);
        handler = new (MainPool) KAV_SCHEMA_MESSAGE_HANDLER(store);
        populater = new (MainPool) KAV_MEM_DM_POPULATER(handler);
        populater->root = record->GetRootField();
    }
    void TearDown() override {
        delete populater;
        delete handler;
        delete store;
        CloseFieldFlags();
        delete record;
        delete recordPool;
        EXPECT_EQ(MainPool->Used(), mainMark);
        EXPECT_EQ(ScratchPool->Used(), scratchMark);
        LibraryTest::TearDown();
    }

    // As a run reads a record: flags and messages cleared, the record blank, then its events.
    void Populate(const std::vector<XML_EVENT>& events) {
        ClearFieldFlags();
        store->Clear();
        record->notificationOff = 1;
        record->GetRootField()->SetBlank();
        record->GetRootField()->SetModified(0);
        populater->Reset();
        Replay(populater, events, 4096);
    }

    // The clean record with a refusal of each kind, among them members of list items.
    static std::string FaultyRecordXml() {
        SAMPLE_RECORD sample = CleanRecord().With("Age", "old").With("HospitalArrivalTime", "25:00");
        bool refused = false;
        // The first AIS code only: the flag belongs to its item.
        for (SAMPLE_ITEM& item : sample.items)
            for (SAMPLE_VALUE& member : item.members)
                if (member.path == "AisCodes[].AisSeverity" && member.text != "10" && !refused) {
                    member.text = "10";
                    refused = true;
                }
        std::string xml = RecordXml(sample);
        xml.insert(xml.find("<FacilityId>"), "<Unexpected><Age>1</Age></Unexpected><DateOfBirth biu='3'/>");
        return xml;
    }

    int32_t mainMark = 0, scratchMark = 0;
    POOL* recordPool = nullptr;
    PAX2_DEFINED_MEM_DM_SCHEMA* record = nullptr;
    KAV_MESSAGE_PROCESSOR* store = nullptr;
    KAV_SCHEMA_MESSAGE_HANDLER* handler = nullptr;
    KAV_MEM_DM_POPULATER* populater = nullptr;
};

TEST_F(DataSetPopulaterTest, LoadMessagesCarryTheRuleIdsAndTagsOfTheDataSet) {
    Populate(ParseXml(FaultyRecordXml()));
    EXPECT_EQ(ReadMessages(store), (std::vector<STORED_MESSAGE>{
                                       {1, 0, "Unexpected", "Unknown tag name (Unexpected)"},
                                       {1, 20040, "DateOfBirth", "Date of birth is not a valid date"},
                                       {1, 20050, "Age", "Invalid Value"},
                                       {1, 20471, "HospitalArrivalTime", "Time out of range"},
                                       {1, 20710, "AisCodes[].AisSeverity", "AIS severity is not a valid code"},
                                   }));
    auto* ais = static_cast<SCHEMA_LIST_FIELD*>(record->FindField("AisCodes"));
    ASSERT_GT(ais->GetCount(), 1);
    ASSERT_GE(ais->GoTo(0), 0);
    EXPECT_EQ(HasFailedFlag(record->FindField("AisCodes[].AisSeverity")), 1);
    EXPECT_EQ(HasFailedFlag(record->FindField("AisCodes[].AisPredot")), 0);
    ASSERT_GE(ais->GoTo(1), 0);
    EXPECT_EQ(HasFailedFlag(record->FindField("AisCodes[].AisSeverity")), 0);
    EXPECT_EQ(HasFailedFlag(record->FindField("HospitalArrivalTime")), 1);
}

// The populater's memory is fixed: every pool is where it started after any number of records.
TEST_F(DataSetPopulaterTest, HundredThousandRecordsLeaveEveryPoolWhereItStarted) {
    const std::vector<XML_EVENT> events = ParseXml(FaultyRecordXml());
    const int32_t recordMark = recordPool->Used();
    const int32_t mainStart = MainPool->Used();
    const int32_t scratchStart = ScratchPool->Used();
    for (int i = 0; i < 100000; ++i) {
        Populate(events);
        if (i == 0 || i == 99999) {
            ASSERT_EQ(store->Total(), 5u) << i;
        }
    }
    EXPECT_EQ(recordPool->Used(), recordMark);
    EXPECT_EQ(MainPool->Used(), mainStart);
    EXPECT_EQ(ScratchPool->Used(), scratchStart);
}

}  // namespace
