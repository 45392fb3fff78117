// The rule-table runs and their condition languages, each on small tables of its own written into the scratch
// directory and put in place of the data set's table: the columns each table reads, the header row, the
// group loops over list items, the value-state keywords, the edition differences, and the fatal end of a row
// naming a field the record lacks.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "checks/parameter_server.h"
#include "checks_test_support.h"
#include "include/ravok.h"
#include "schema/repeating_fields.h"

namespace {

// One record state and the rule ids a table run on it must report, in order.
struct RECORD_CASE {
    const char* name;
    std::function<void()> fill;
    std::vector<int32_t> rules;
};

class RuleTablesTest : public ChecksTest {
protected:
    void TearDown() override {
        RestoreTables();
        ChecksTest::TearDown();
    }

    // The runner reads rows (a header line is put before them) in place of the data set's table. The table
    // lives in a pool of the test's, so the runner's own pool keeps its order.
    void UseTable(RULE_TABLE which, const std::vector<std::string>& rows) {
        std::string text = "Header,Group,RuleId,Level,Unused\r\n";
        for (const std::string& row : rows) text += row + "\r\n";
        const std::string path = File("table" + std::to_string(which) + "-" + std::to_string(++tablesMade) + ".csv");
        WriteFileBytes(path, text);
        RestoreTable(which);
        auto pool = std::make_unique<POOL>(16384);
        KAV_PARAMETER_SERVER* server = new (pool.get()) KAV_PARAMETER_SERVER();
        server->Open(path.c_str());
        replaced[which] = {runner->table[which], server, std::move(pool)};
        runner->table[which] = server;
    }

    void RestoreTable(RULE_TABLE which) {
        REPLACED& entry = replaced[which];
        if (entry.server == nullptr) return;
        runner->table[which] = entry.original;
        delete entry.server;
        entry = {};
    }

    void RestoreTables() {
        for (uint16_t i = 0; i < RULE_TABLE_COUNT; ++i) RestoreTable(static_cast<RULE_TABLE>(i));
    }

    // Another edition, with the data set's tables.
    void SwitchEdition(const EDITION_PROFILE& profile) {
        RestoreTables();
        UseEdition(profile);
    }

    // The messages of one table run on the record as it stands; the run answers -1 (its last NextRow).
    std::vector<STORED_MESSAGE> Run(RULE_TABLE which) {
        store->Clear();
        EXPECT_EQ(RunRuleTable(runner, which), -1);
        return Messages();
    }
    std::vector<int32_t> RunRules(RULE_TABLE which) {
        Run(which);
        return Rules();
    }

    // Every case on a fresh record.
    void ExpectCases(RULE_TABLE which, const std::vector<RECORD_CASE>& cases) {
        for (const RECORD_CASE& c : cases) {
            ResetRecord();
            c.fill();
            EXPECT_EQ(RunRules(which), c.rules) << c.name;
        }
    }

    // Blank, but marked as changed: what a submission file's empty element leaves.
    void SetNotRecorded(const char* path) { F(path)->SetModified(1); }

    struct REPLACED {
        KAV_PARAMETER_SERVER* original = nullptr;
        KAV_PARAMETER_SERVER* server = nullptr;
        std::unique_ptr<POOL> pool;
    };
    REPLACED replaced[RULE_TABLE_COUNT];
    int tablesMade = 0;
};

// ---------------------------------------------------------------- the frame every table shares

TEST_F(RuleTablesTest, AMessageCarriesTheRowsLevelRuleTagAndTextAndTheHeaderRowIsSkipped) {
    // Were the header row tested, its field "Header" would end the process.
    UseTable(TABLE_DTEARLY, {"HospitalArrivalDate,,12001,2,,IncidentDate,,Arrival before the incident"});
    Set("HospitalArrivalDate", "2012-07-24");
    Set("IncidentDate", "2012-07-25");
    EXPECT_EQ(Run(TABLE_DTEARLY),
              (std::vector<STORED_MESSAGE>{{2, 12001, "HospitalArrivalDate", "Arrival before the incident"}}));
}

TEST_F(RuleTablesTest, ATableWithOnlyItsHeaderReportsNothing) {
    for (uint16_t i = 0; i < RULE_TABLE_COUNT; ++i) {
        UseTable(static_cast<RULE_TABLE>(i), {});
        EXPECT_EQ(Run(static_cast<RULE_TABLE>(i)), std::vector<STORED_MESSAGE>{}) << i;
    }
}

TEST_F(RuleTablesTest, ColumnsAreCutAt255CharactersWhenARunReadsThem) {
    const std::string text(300, 'x');
    UseTable(TABLE_DTEARLY, {"HospitalArrivalDate,,12001,2,,IncidentDate,," + text});
    Set("HospitalArrivalDate", "2012-07-24");
    Set("IncidentDate", "2012-07-25");
    const std::vector<STORED_MESSAGE> messages = Run(TABLE_DTEARLY);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, std::string(255, 'x'));
}

TEST_F(RuleTablesTest, RulesRunInRowOrderAndTablesInTheCheckOrder) {
    UseTable(TABLE_DTEARLY, {"HospitalArrivalDate,,3,2,,IncidentDate,,a", "EdDischargeDate,,1,2,,IncidentDate,,b"});
    UseTable(TABLE_TOTALLOS, {"IncidentDate,,2,2,,HospitalArrivalDate,,30,c"});
    Set("IncidentDate", "2012-07-25");
    Set("HospitalArrivalDate", "2012-07-24");
    Set("EdDischargeDate", "2012-07-24");
    Run(TABLE_DTEARLY);
    EXPECT_EQ(Rules(), (std::vector<int32_t>{3, 1}));
    Set("HospitalArrivalDate", "2012-09-24");
    store->Clear();
    runner->CheckRecord();
    std::vector<int32_t> tableRules;
    for (int32_t rule : Rules())
        if (rule >= 1 && rule <= 3) tableRules.push_back(rule);
    EXPECT_EQ(tableRules, (std::vector<int32_t>{1, 2}));
}

// A "[]" path was looked up once, before the loop; moving the group's cursor moves what it reads.
TEST_F(RuleTablesTest, AGroupRowRunsForEveryItemAndItsPathsFollowTheCursor) {
    UseTable(TABLE_DTEARLY, {"HospitalProcedures[].HospitalProcedureStartDate,HospitalProcedures,12006,2,,"
                             "HospitalArrivalDate,,Procedure before arrival"});
    Set("HospitalArrivalDate", "2012-07-24");
    for (const char* date : {"2012-07-24", "2012-07-23", "2012-07-25", "2012-07-20"})
        AddItem("HospitalProcedures", {{"HospitalProcedures[].HospitalProcedureStartDate", date}});
    EXPECT_EQ(RunRules(TABLE_DTEARLY), (std::vector<int32_t>{12006, 12006}));
    // A row without a group tests the item the list happens to show, once.
    UseTable(TABLE_DTEARLY, {"HospitalProcedures[].HospitalProcedureStartDate,,12006,2,,HospitalArrivalDate,,x"});
    static_cast<SCHEMA_REPEATING_FIELD*>(F("HospitalProcedures"))->GoTo(1);
    EXPECT_EQ(RunRules(TABLE_DTEARLY), (std::vector<int32_t>{12006}));
    static_cast<SCHEMA_REPEATING_FIELD*>(F("HospitalProcedures"))->GoTo(2);
    EXPECT_EQ(RunRules(TABLE_DTEARLY), (std::vector<int32_t>{}));
}

// The loop counts with the full width of the list's count: a 16-bit counter would never reach the item
// past 65,535 (or, signed, stop at 32,767).
TEST_F(RuleTablesTest, AGroupLongerThan65535ItemsIsWalkedToItsEnd) {
    UseTable(TABLE_IFVALUE1, {"HospitalProcedures[].HospitalProcedure,HospitalProcedures,12301,2,,<Not Known>,x"});
    auto* list = static_cast<SCHEMA_BASE_LIST_FIELD*>(F("HospitalProcedures"));
    constexpr int32_t ITEMS = 65537;
    for (int32_t i = 0; i < ITEMS; ++i) {
        ASSERT_GE(list->AppendItem(), 0) << i;
        if (i == 32768 || i == ITEMS - 1) SetNotKnown("HospitalProcedures[].HospitalProcedure");
        ASSERT_GE(list->Commit(), 0) << i;
    }
    ASSERT_EQ(list->GetCount(), ITEMS);
    EXPECT_EQ(RunRules(TABLE_IFVALUE1), (std::vector<int32_t>{12301, 12301}));
    EXPECT_EQ(list->GetCurrentIndex(), ITEMS - 1);
}

// ---------------------------------------------------------------- rows the record cannot run: fatal

TEST_F(RuleTablesTest, ARowNamingAFieldTheRecordLacksEndsTheProcessWhenTheTableRuns) {
    struct DEATH_CASE {
        RULE_TABLE table;
        std::string row;
        const char* fatal;
    };
    const DEATH_CASE cases[] = {
        {TABLE_DTEARLY, "NoSuchField,,1,2,,IncidentDate,,x", "FATAL ERROR: Unknown field name NoSuchField"},
        {TABLE_DTLATER, "IncidentDate,,1,2,,Incident,,x", "FATAL ERROR: Unknown field name Incident"},
        {TABLE_IFVALUE1, "Sex,NoSuchList,1,2,,<Blank>,x", "FATAL ERROR: Unknown field name NoSuchList"},
        {TABLE_IFVALUE2, "Sex,,1,2,,<Blank>,Races[].Racex,,,1,x", "FATAL ERROR: Unknown field name Races\\[\\]\\.Racex"},
        {TABLE_LOSDIFF, "TotalIcuDays,,1,2,,HospitalArrivalDate,,HospitalArrivalTime,,Discharge,,x,,y",
         "FATAL ERROR: Unknown field name Discharge"},
        {TABLE_SDTERLTM, "IncidentTime,,1,2,,IncidentDate,,IncidentDate,,Time,,x", "FATAL ERROR: Unknown field name Time"},
        // A row shorter than its table: the missing field path is empty.
        {TABLE_TOTALLOS, "IncidentDate,,1,2", "FATAL ERROR: Unknown field name \n"},
        {TABLE_INTRANGE, "Sex,Age,1,2,,1,2,x", "FATAL ERROR: Not a repeating field Age"},
        // A row's fields are looked up before its group.
        {TABLE_DTEARLY, "Sex,Age,1,2,,NoSuchField,,x", "FATAL ERROR: Unknown field name NoSuchField"},
        {TABLE_DTRANGE, "Sex,NoSuchList,1,2,,1,2,x", "FATAL ERROR: Unknown field name NoSuchList"},
        // IFVALUE2 looks its group up only when B's group is written the same.
        {TABLE_IFVALUE2, "Sex,Age,1,2,,<Blank>,Races[].Race,Age,,1,x", "FATAL ERROR: Not a repeating field Age"},
    };
    for (const DEATH_CASE& c : cases) {
        UseTable(c.table, {c.row});
        EXPECT_EXIT(RunRuleTable(runner, c.table), testing::ExitedWithCode(1), c.fatal) << c.row;
    }
}

// The tables are read when the runner is made, but a row naming a field the record lacks still ends the
// process only when its table runs: a runner on such a data set is made, and runs the other tables.
TEST_F(RuleTablesTest, AFaultyRowOfTheDataSetEndsTheProcessOnlyWhenItsTableRuns) {
    const std::filesystem::path data = Dir() + "/data";
    std::filesystem::copy(RAVOK_DATA_DIR, data, std::filesystem::copy_options::recursive);
    WriteFileBytes((data / "DTEARLY.CSV").string(), "Header\r\nHospitalArrivalDate,,12001,2,,IncidentDate,,x\r\n"
                                                    "NoSuchField,,12002,2,,IncidentDate,,y\r\n");
    ASSERT_EQ(InitializeRavok(data.c_str(), Dir().c_str()), 0);
    UseEdition(EDITION_2012_1_5);
    EXPECT_EQ(RunRules(TABLE_DTLATER), std::vector<int32_t>{});
    EXPECT_EXIT(RunRuleTable(runner, TABLE_DTEARLY), testing::ExitedWithCode(1),
                "FATAL ERROR: Unknown field name NoSuchField");
}

// IFVALUE2 honours its group column only when B's group is written the same; otherwise it never looks it up,
// so a group column naming a field that does not repeat is no fault there.
TEST_F(RuleTablesTest, AGroupColumnIfValue2DoesNotHonourIsNeverLookedUp) {
    UseTable(TABLE_IFVALUE2, {"Sex,Age,12401,2,,<Blank>,Races[].Race,Races,,<Blank>,x"});
    EXPECT_EQ(RunRules(TABLE_IFVALUE2), (std::vector<int32_t>{12401}));
}

// A table opened again in the same place is read again: its rows, not the ones read before, are run.
TEST_F(RuleTablesTest, ATableOpenedAgainIsReadAgain) {
    Set("HospitalArrivalDate", "2012-07-24");
    Set("IncidentDate", "2012-07-25");
    Set("EdDischargeDate", "2012-07-20");
    UseTable(TABLE_DTEARLY, {"HospitalArrivalDate,,12001,2,,IncidentDate,,first"});
    EXPECT_EQ(Run(TABLE_DTEARLY), (std::vector<STORED_MESSAGE>{{2, 12001, "HospitalArrivalDate", "first"}}));
    const std::string again = File("again.csv");
    WriteFileBytes(again, "Header\r\nEdDischargeDate,,12003,3,,IncidentDate,,second\r\n"
                          "HospitalArrivalDate,,12001,1,,IncidentDate,,third\r\n");
    // What was read from the rows goes with them: nothing may point into the pools the close frees.
    runner->table[TABLE_DTEARLY]->Close();
    EXPECT_EQ(runner->table[TABLE_DTEARLY]->prepared, nullptr);
    runner->table[TABLE_DTEARLY]->Open(again.c_str());
    EXPECT_EQ(Run(TABLE_DTEARLY), (std::vector<STORED_MESSAGE>{{3, 12003, "EdDischargeDate", "second"},
                                                               {1, 12001, "HospitalArrivalDate", "third"}}));
}

// Tables that ignore the group column never look it up.
TEST_F(RuleTablesTest, TablesThatIgnoreTheGroupColumnRunTheRowOnce) {
    UseTable(TABLE_IFVALUE3, {"Sex,NotAList,12501,2,,<Not Known>,Ethnicity,,<Blank>,,,x"});
    UseTable(TABLE_LOSDIFF, {"TotalIcuDays,NotAList,12601,2,,HospitalArrivalDate,,HospitalArrivalTime,,"
                             "HospitalDischargeDate,,HospitalDischargeTime,,x"});
    UseTable(TABLE_TOTALLOS, {"IncidentDate,NotAList,12951,2,,HospitalArrivalDate,,30,x"});
    SetNotKnown("Sex");
    Set("TotalIcuDays", "9");
    Set("HospitalArrivalDate", "2012-07-24");
    Set("HospitalDischargeDate", "2012-07-25");
    Set("IncidentDate", "2012-01-01");
    EXPECT_EQ(RunRules(TABLE_IFVALUE3), (std::vector<int32_t>{12501}));
    EXPECT_EQ(RunRules(TABLE_LOSDIFF), (std::vector<int32_t>{12601}));
    EXPECT_EQ(RunRules(TABLE_TOTALLOS), (std::vector<int32_t>{12951}));
}

// ---------------------------------------------------------------- dates: order, range, same-day times, stay

TEST_F(RuleTablesTest, DateOrderTables) {
    UseTable(TABLE_DTEARLY, {"HospitalArrivalDate,,1,2,,IncidentDate,,x"});
    UseTable(TABLE_DTLATER, {"HospitalArrivalDate,,2,2,,IncidentDate,,x"});
    const auto dates = [this](const char* a, const char* b) {
        return [this, a, b] {
            if (a != nullptr) Set("HospitalArrivalDate", a);
            if (b != nullptr) Set("IncidentDate", b);
        };
    };
    ExpectCases(TABLE_DTEARLY, {
                                   {"same day", dates("2012-07-24", "2012-07-24"), {}},
                                   {"B a day later", dates("2012-07-24", "2012-07-25"), {1}},
                                   {"B a day earlier", dates("2012-07-24", "2012-07-23"), {}},
                                   {"A blank", dates(nullptr, "2012-07-25"), {}},
                                   {"B not known", [this] { Set("HospitalArrivalDate", "2012-07-24"); SetNotKnown("IncidentDate"); }, {}},
                               });
    ExpectCases(TABLE_DTLATER, {
                                   {"same day", dates("2012-07-24", "2012-07-24"), {}},
                                   {"B a day later", dates("2012-07-24", "2012-07-25"), {}},
                                   {"B a day earlier", dates("2012-07-24", "2012-07-23"), {2}},
                                   {"B blank", dates("2012-07-24", nullptr), {}},
                               });
}

TEST_F(RuleTablesTest, DateRangeComparesTheYearWithSixteenBitBounds) {
    // 67548 wraps to 2012.
    UseTable(TABLE_DTRANGE, {"IncidentDate,,1,2,,1900,2012,x", "IncidentDate,,2,2,,1900,67548,x"});
    const auto date = [this](const char* text) { return [this, text] { Set("IncidentDate", text); }; };
    ExpectCases(TABLE_DTRANGE, {
                                   {"2013", date("2013-01-01"), {1, 2}},
                                   {"2012", date("2012-12-31"), {}},
                                   {"1900", date("1900-01-01"), {}},
                                   {"1899", date("1899-12-31"), {1, 2}},
                                   {"blank", [] {}, {}},
                               });
}

TEST_F(RuleTablesTest, SameDayTimeTables) {
    // X and Y are the arrival and ED discharge dates, A the ED discharge time, T the arrival time.
    UseTable(TABLE_SDTERLTM, {"EdDischargeTime,,1,2,,HospitalArrivalDate,,EdDischargeDate,,HospitalArrivalTime,,x"});
    UseTable(TABLE_SDTLTRTM, {"EdDischargeTime,,2,2,,HospitalArrivalDate,,EdDischargeDate,,HospitalArrivalTime,,x"});
    const auto times = [this](const char* discharge, const char* a, const char* t) {
        return [this, discharge, a, t] {
            Set("HospitalArrivalDate", "2012-07-24");
            Set("EdDischargeDate", discharge);
            if (a != nullptr) Set("EdDischargeTime", a);
            Set("HospitalArrivalTime", t);
        };
    };
    const std::vector<RECORD_CASE> earlier = {
        {"same day, T later", times("2012-07-24", "10:00:00", "11:00:00"), {1}},
        {"same day, T earlier", times("2012-07-24", "10:00:00", "09:00:00"), {}},
        {"same day, same time", times("2012-07-24", "10:00:00", "10:00:00"), {}},
        {"other days", times("2012-07-25", "10:00:00", "11:00:00"), {}},
        {"A blank", times("2012-07-24", nullptr, "11:00:00"), {}},
    };
    ExpectCases(TABLE_SDTERLTM, earlier);
    const std::vector<RECORD_CASE> later = {
        {"same day, T later", times("2012-07-24", "10:00:00", "11:00:00"), {}},
        {"same day, T earlier", times("2012-07-24", "10:00:00", "09:00:00"), {2}},
        {"other days", times("2012-07-23", "10:00:00", "09:00:00"), {}},
    };
    ExpectCases(TABLE_SDTLTRTM, later);
}

TEST_F(RuleTablesTest, TotalStayComparesTheDaysWithTheLimit) {
    UseTable(TABLE_TOTALLOS, {"HospitalArrivalDate,,1,2,,HospitalDischargeDate,,30,x"});
    const auto stay = [this](const char* discharge) {
        return [this, discharge] {
            Set("HospitalArrivalDate", "2012-07-01");
            if (discharge != nullptr) Set("HospitalDischargeDate", discharge);
        };
    };
    ExpectCases(TABLE_TOTALLOS, {
                                    {"30 days", stay("2012-07-31"), {}},
                                    {"31 days", stay("2012-08-01"), {1}},
                                    {"discharge blank", stay(nullptr), {}},
                                });
}

// Rows of an edition whose LOSDIFF rows carry times.
const char* const LOSDIFF_WITH_TIMES =
    "TotalIcuDays,,1,2,,HospitalArrivalDate,,HospitalArrivalTime,,HospitalDischargeDate,,HospitalDischargeTime,,x";

TEST_F(RuleTablesTest, LengthOfStayWithTimesCountsADayBegunAsADay) {
    UseTable(TABLE_LOSDIFF, {LOSDIFF_WITH_TIMES});
    const auto stay = [this](const char* days, const char* date1, const char* time1, const char* date2,
                             const char* time2) {
        return [=, this] {
            Set("TotalIcuDays", days);
            Set("HospitalArrivalDate", date1);
            if (time1 != nullptr) Set("HospitalArrivalTime", time1);
            Set("HospitalDischargeDate", date2);
            if (time2 != nullptr) Set("HospitalDischargeTime", time2);
        };
    };
    ExpectCases(TABLE_LOSDIFF,
                {
                    // Two hours over midnight: stay 1, so at most 2 days.
                    {"23:00 to 01:00, 3 days", stay("3", "2012-07-24", "23:00:00", "2012-07-25", "01:00:00"), {1}},
                    {"23:00 to 01:00, 2 days", stay("2", "2012-07-24", "23:00:00", "2012-07-25", "01:00:00"), {}},
                    {"end before start", stay("999", "2012-07-25", "10:00:00", "2012-07-24", "10:00:00"), {}},
                    {"same moment, 2 days", stay("2", "2012-07-24", "10:00:00", "2012-07-24", "10:00:00"), {1}},
                    // 300 days and one second: as a 32-bit float the second is lost (stay 300, at most 301).
                    {"300 days 1 s, 302", stay("302", "2011-01-01", "00:00:00", "2011-10-28", "00:00:01"), {1}},
                    {"300 days 1 min, 302", stay("302", "2011-01-01", "00:00:00", "2011-10-28", "00:01:00"), {}},
                    // Without both times the dates alone count; the same day is a stay of 1.
                    {"same day no times, 3", stay("3", "2012-07-24", nullptr, "2012-07-24", nullptr), {1}},
                    {"same day no times, 2", stay("2", "2012-07-24", nullptr, "2012-07-24", "10:00:00"), {}},
                    {"two days no times, 3", stay("3", "2012-07-24", nullptr, "2012-07-26", nullptr), {}},
                    {"two days no times, 4", stay("4", "2012-07-24", nullptr, "2012-07-26", nullptr), {1}},
                    {"dates reversed no times", stay("999", "2012-07-26", nullptr, "2012-07-24", nullptr), {}},
                    {"days blank", [this] { Set("HospitalArrivalDate", "2012-07-24"); Set("HospitalDischargeDate", "2012-07-24"); }, {}},
                    {"discharge blank", [this] { Set("TotalIcuDays", "9"); Set("HospitalArrivalDate", "2012-07-24"); }, {}},
                });
}

// In the editions whose LOSDIFF rows have no time columns the row is A, start, end, text at 5, 7 and 9, and
// the limit is the difference of the dates plus one.
TEST_F(RuleTablesTest, LengthOfStayRowLayoutFollowsTheEdition) {
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        SwitchEdition(*profile);
        const bool withTimes = profile->losDiffWithTimes != 0;
        UseTable(TABLE_LOSDIFF, {withTimes ? LOSDIFF_WITH_TIMES
                                           : "TotalIcuDays,,1,2,,HospitalArrivalDate,,HospitalDischargeDate,,x"});
        const auto stay = [this](const char* days, const char* start, const char* end) {
            return [=, this] {
                Set("TotalIcuDays", days);
                Set("HospitalArrivalDate", start);
                Set("HospitalDischargeDate", end);
            };
        };
        const std::vector<int32_t> message = {1}, none = {};
        ExpectCases(TABLE_LOSDIFF, {
                                       {"same day, 2", stay("2", "2012-07-24", "2012-07-24"), withTimes ? none : message},
                                       {"same day, 1", stay("1", "2012-07-24", "2012-07-24"), none},
                                       {"two days, 3", stay("3", "2012-07-24", "2012-07-26"), none},
                                       {"two days, 4", stay("4", "2012-07-24", "2012-07-26"), message},
                                   });
    }
}

// A table read under one edition is read again under another: the message text shows which layout read the
// row (with times the text is column 13; without them column 9, which with times is the path of date2).
TEST_F(RuleTablesTest, ATableIsReadAgainWhenTheEditionChanges) {
    UseTable(TABLE_LOSDIFF, {"TotalIcuDays,,1,2,,HospitalArrivalDate,,HospitalDischargeDate,,HospitalDischargeDate,,"
                             "HospitalDischargeTime,,with times"});
    Set("TotalIcuDays", "9");
    Set("HospitalArrivalDate", "2012-07-24");
    Set("HospitalDischargeDate", "2012-07-25");
    EXPECT_EQ(Run(TABLE_LOSDIFF), (std::vector<STORED_MESSAGE>{{2, 1, "TotalIcuDays", "with times"}}));
    SelectEdition(EDITION_2009_1_1);
    EXPECT_EQ(Run(TABLE_LOSDIFF), (std::vector<STORED_MESSAGE>{{2, 1, "TotalIcuDays", "HospitalDischargeDate"}}));
    SelectEdition(EDITION_2012_1_5);
    EXPECT_EQ(Run(TABLE_LOSDIFF), (std::vector<STORED_MESSAGE>{{2, 1, "TotalIcuDays", "with times"}}));
}

// ---------------------------------------------------------------- integer range

TEST_F(RuleTablesTest, IntegerRangeTestsRealValuesAgainstSixteenBitBounds) {
    UseTable(TABLE_INTRANGE, {"LocationECode,,1,2,,0,9,x", "Height,,2,2,,-1,300,x"});
    const auto value = [this](const char* path, const char* text) { return [=, this] { Set(path, text); }; };
    ExpectCases(TABLE_INTRANGE, {
                                    {"9", value("LocationECode", "9"), {}},
                                    {"0", value("LocationECode", "0"), {}},
                                    {"10", value("LocationECode", "10"), {1}},
                                    // The signed value against the 16-bit bound.
                                    {"-1", value("LocationECode", "-1"), {1}},
                                    {"not known", [this] { SetNotKnown("LocationECode"); }, {}},
                                    {"not applicable", [this] { SetNotApplicable("LocationECode"); }, {}},
                                    // A minimum of -1 is read as 65535: every value lies below it.
                                    {"minimum -1", value("Height", "150"), {2}},
                                });
}

// ---------------------------------------------------------------- IFVALUE1: condition language 1

struct CONDITION_CASE {
    const char* name;
    const char* path;
    std::function<void()> fill;
    const char* condition;
    bool holds;
};

TEST_F(RuleTablesTest, ConditionLanguage1) {
    const auto set = [this](const char* path, const char* text) { return [=, this] { Set(path, text); }; };
    const CONDITION_CASE cases[] = {
        {"blank", "Sex", [] {}, "<Blank>", true},
        {"blank not recorded", "Sex", [this] { SetNotRecorded("Sex"); }, "<Blank>", false},
        {"blank failed", "Sex", [this] { SetFailed("Sex"); }, "<Blank>", false},
        {"blank valued", "Sex", set("Sex", "1"), "<Blank>", false},
        {"blank trimmed", "Sex", [] {}, "  <Blank>  ", true},
        {"not recorded", "Sex", [this] { SetNotRecorded("Sex"); }, "<Not Recorded>", true},
        {"not recorded blank", "Sex", [] {}, "<Not Recorded>", false},
        {"not recorded failed", "Sex", [this] { SetNotRecorded("Sex"); SetFailed("Sex"); }, "<Not Recorded>", false},
        {"not known", "Sex", [this] { SetNotKnown("Sex"); }, "<Not Known>", true},
        {"not known failed", "Sex", [this] { SetNotKnown("Sex"); SetFailed("Sex"); }, "<Not Known>", false},
        {"not applicable", "Sex", [this] { SetNotApplicable("Sex"); }, "<Not Applicable>", true},
        {"not applicable failed", "Sex", [this] { SetNotApplicable("Sex"); SetFailed("Sex"); }, "<Not Applicable>", false},
        {"not applicable known", "Sex", [this] { SetNotKnown("Sex"); }, "<Not Applicable>", false},
        {"849.x", "PrimaryECode", set("PrimaryECode", "849.0"), "<849.x>", true},
        {"849.x other", "PrimaryECode", set("PrimaryECode", "885.9"), "<849.x>", false},
        {"not blank", "Sex", set("Sex", "2"), "<Not Blank>", true},
        {"not blank NA", "Sex", [this] { SetNotApplicable("Sex"); }, "<Not Blank>", false},
        {"> 5 of 6", "Height", set("Height", "6"), "> 5", true},
        {"> 5 of 5", "Height", set("Height", "5"), "> 5", false},
        {"> 5 blank", "Height", [] {}, "> 5", false},
        // The character after ">" is skipped: ">5" compares with 0.
        {">5 of 1", "Height", set("Height", "1"), ">5", true},
        {">5 of 0", "Height", set("Height", "0"), ">5", false},
        {"> alone", "Height", set("Height", "1"), ">", true},
        {"prior to 1993", "IncidentDate", set("IncidentDate", "1992-12-31"), "<prior to 1993>", true},
        {"1993", "IncidentDate", set("IncidentDate", "1993-01-01"), "<prior to 1993>", false},
        {"value", "Sex", set("Sex", "2"), "2", true},
        {"other value", "Sex", set("Sex", "1"), "2", false},
        {"0 of blank", "Height", [] {}, "0", false},
        {"unknown keyword", "Height", set("Height", "0"), "<Not Valid>", true},
    };
    for (const CONDITION_CASE& c : cases) {
        ResetRecord();
        c.fill();
        UseTable(TABLE_IFVALUE1, {std::string(c.path) + ",,7,3,,\"" + c.condition + "\",text"});
        const std::vector<STORED_MESSAGE> expected =
            c.holds ? std::vector<STORED_MESSAGE>{{3, 7, c.path, "text"}} : std::vector<STORED_MESSAGE>{};
        EXPECT_EQ(Run(TABLE_IFVALUE1), expected) << c.name;
    }
}

// In a group "<Blank>" holds for every blank item (whatever its flags), "<Not Recorded>" never, and a list
// without items reports "<Blank>" once.
TEST_F(RuleTablesTest, ConditionLanguage1InAGroup) {
    UseTable(TABLE_IFVALUE1, {"InjuryDiagnoses[].InjuryDiagnosis,InjuryDiagnoses,1,2,,<Blank>,x",
                              "InjuryDiagnoses[].InjuryDiagnosis,InjuryDiagnoses,2,2,,<Not Known>,x",
                              "InjuryDiagnoses[].InjuryDiagnosis,InjuryDiagnoses,3,2,,<Not Recorded>,x",
                              "InjuryDiagnoses[].InjuryDiagnosis,InjuryDiagnoses,4,2,,<849.x>,x"});
    EXPECT_EQ(RunRules(TABLE_IFVALUE1), (std::vector<int32_t>{1}));
    AddItem("InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "849.1"}});
    AddItem("InjuryDiagnoses", {});
    AddItem("InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "<NK>"}});
    AddItem("InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "849.0"}});
    EXPECT_EQ(RunRules(TABLE_IFVALUE1), (std::vector<int32_t>{1, 2, 4, 4}));
}

// ---------------------------------------------------------------- IFVALUE2: condition language 2

TEST_F(RuleTablesTest, ConditionLanguage2) {
    const auto set = [this](const char* text) { return [=, this] { Set("Height", text); }; };
    const auto failedZero = [this] {
        Set("Height", "0");
        SetFailed("Height");
    };
    const CONDITION_CASE cases[] = {
        {"blank", "Height", [] {}, "<Blank>", true},
        {"blank not recorded", "Height", [this] { SetNotRecorded("Height"); }, "<Blank>", false},
        {"blank failed", "Height", [this] { SetFailed("Height"); }, "<Blank>", false},
        {"not blank", "Height", set("3"), "<Not Blank>", true},
        {"not blank failed", "Height", [this] { Set("Height", "3"); SetFailed("Height"); }, "<Not Blank>", false},
        {"not blank NK", "Height", [this] { SetNotKnown("Height"); }, "<Not Blank>", false},
        {"not NA of blank", "Height", [] {}, "<Not Biu =1>", true},
        {"not NA of NK", "Height", [this] { SetNotKnown("Height"); }, "<Not Biu =1>", true},
        {"not NA of NA", "Height", [this] { SetNotApplicable("Height"); }, "<Not Biu =1>", false},
        {"NA", "Height", [this] { SetNotApplicable("Height"); }, "<Not Applicable>", true},
        {"NA of NK", "Height", [this] { SetNotKnown("Height"); }, "<Not Applicable>", false},
        // A failed field is tested as a value equal to atol of the keyword: 0.
        {"NA failed, valued 0", "Height", failedZero, "<Not Applicable>", true},
        {"NA failed", "Height", [this] { SetNotApplicable("Height"); SetFailed("Height"); }, "<Not Applicable>", false},
        {"NK", "Height", [this] { SetNotKnown("Height"); }, "<Not Known>", true},
        {"NK failed, valued 0", "Height", failedZero, "<Not Known>", true},
        {"<> 3 of 3", "Height", set("3"), "<> 3", false},
        {"<> 3 of 4", "Height", set("4"), "<> 3", true},
        {"<> 3 of blank", "Height", [] {}, "<> 3", true},
        {"<>3 compares with 0", "Height", set("3"), "<>3", true},
        {"<>3 of 0", "Height", set("0"), "<>3", false},
        {"<> alone", "Height", set("0"), "<>", false},
        {"<> 1,2 of 1", "Height", set("1"), "<> 1,2", false},
        {"<> 1,2 of 2", "Height", set("2"), "<> 1,2", false},
        {"<> 1,2 of 3", "Height", set("3"), "<> 1,2", true},
        // Nothing after the separator is a list of no parts, which no value equals.
        {"<>, of 0", "Height", set("0"), "<>,", true},
        {"<> , of 0", "Height", set("0"), "<> ,", false},
        {"1,2 of 2", "Height", set("2"), "1,2", true},
        {"1,2 of 3", "Height", set("3"), "1,2", false},
        {"1,2 of blank", "Height", [] {}, "1,2", false},
        // A list has no value-state test: a blank field reads as 0.
        {"0,1 of blank", "Height", [] {}, "0,1", true},
        {"value", "Height", set("3"), "3", true},
        {"0 of blank", "Height", [] {}, "0", false},
        {"trimmed", "Height", set("3"), " 3 ", true},
    };
    for (const CONDITION_CASE& c : cases) {
        ResetRecord();
        c.fill();
        // A holds always (Sex is blank), so the row fires exactly when B's condition holds.
        UseTable(TABLE_IFVALUE2, {std::string("Sex,,7,3,,<Blank>,") + c.path + ",,,\"" + c.condition + "\",text"});
        const std::vector<STORED_MESSAGE> expected =
            c.holds ? std::vector<STORED_MESSAGE>{{3, 7, "Sex", "text"}} : std::vector<STORED_MESSAGE>{};
        EXPECT_EQ(Run(TABLE_IFVALUE2), expected) << c.name;
        EXPECT_EQ(runner->TestCondition2(F(c.path), c.condition), c.holds ? 1 : 0) << c.name;
    }
}

TEST_F(RuleTablesTest, ConditionPairNeedsBothConditions) {
    UseTable(TABLE_IFVALUE2, {"Sex,,1,2,,<Not Known>,Ethnicity,,,2,x"});
    const auto pair = [this](bool sexNotKnown, const char* ethnicity) {
        return [=, this] {
            if (sexNotKnown) SetNotKnown("Sex");
            Set("Ethnicity", ethnicity);
        };
    };
    ExpectCases(TABLE_IFVALUE2, {
                                    {"both", pair(true, "2"), {1}},
                                    {"A only", pair(true, "1"), {}},
                                    {"B only", pair(false, "2"), {}},
                                });
}

// "<Not Known>" is a keyword of the language only in the editions that have it; elsewhere it is read as
// the single value 0.
TEST_F(RuleTablesTest, ConditionLanguage2NotKnownFollowsTheEdition) {
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        SwitchEdition(*profile);
        SetNotKnown("Height");
        EXPECT_EQ(runner->TestCondition2(F("Height"), "<Not Known>"), profile->ifValue2NotKnown != 0 ? 1 : 0)
            << profile->name;
        Set("Height", "0");
        EXPECT_EQ(runner->TestCondition2(F("Height"), "<Not Known>"), profile->ifValue2NotKnown != 0 ? 0 : 1)
            << profile->name;
    }
}

// The row runs per item only when A's group (column 1) and B's (column 7) are written the same.
TEST_F(RuleTablesTest, ConditionPairRunsPerItemOnlyWhenBothGroupsAreTheSame) {
    const std::string pair = "HospitalProcedures[].HospitalProcedureStartDate,HospitalProcedures,1,2,,<Blank>,"
                             "HospitalProcedures[].HospitalProcedure,";
    for (int i = 0; i < 3; ++i) AddItem("HospitalProcedures", {{"HospitalProcedures[].HospitalProcedure", "87.03"}});
    UseTable(TABLE_IFVALUE2, {pair + "HospitalProcedures,,<Not Blank>,x"});
    EXPECT_EQ(RunRules(TABLE_IFVALUE2), (std::vector<int32_t>{1, 1, 1}));
    UseTable(TABLE_IFVALUE2, {pair + "HospitalProcedures[],,<Not Blank>,x"});
    EXPECT_EQ(RunRules(TABLE_IFVALUE2), (std::vector<int32_t>{1}));
    UseTable(TABLE_IFVALUE2, {pair + ",,<Not Blank>,x"});
    EXPECT_EQ(RunRules(TABLE_IFVALUE2), (std::vector<int32_t>{1}));
}

// ---------------------------------------------------------------- IFVALUE3: condition language 3

TEST_F(RuleTablesTest, ConditionLanguage3) {
    const CONDITION_CASE cases[] = {
        {"blank", "Sex", [] {}, "<Blank>", true},
        {"blank not recorded", "Sex", [this] { SetNotRecorded("Sex"); }, "<Blank>", false},
        {"blank failed", "Sex", [this] { SetFailed("Sex"); }, "<Blank>", false},
        {"not recorded", "Sex", [this] { SetNotRecorded("Sex"); }, "<Not Recorded>", true},
        {"not recorded failed", "Sex", [this] { SetNotRecorded("Sex"); SetFailed("Sex"); }, "<Not Recorded>", false},
        {"NA", "Sex", [this] { SetNotApplicable("Sex"); }, "<Not Applicable>", true},
        {"NA failed", "Sex", [this] { SetNotApplicable("Sex"); SetFailed("Sex"); }, "<Not Applicable>", false},
        {"NK", "Sex", [this] { SetNotKnown("Sex"); }, "<Not Known>", true},
        {"NK failed", "Sex", [this] { SetNotKnown("Sex"); SetFailed("Sex"); }, "<Not Known>", false},
        {"a value", "Sex", [this] { Set("Sex", "1"); }, "1", false},
        {"empty", "Sex", [] {}, "", false},
        {"not blank", "Sex", [this] { Set("Sex", "1"); }, "<Not Blank>", false},
    };
    for (const CONDITION_CASE& c : cases) {
        ResetRecord();
        c.fill();
        EXPECT_EQ(runner->TestCondition3(F(c.path), c.condition), c.holds ? 1 : 0) << c.name;
    }
}

TEST_F(RuleTablesTest, IfValue3TestsBAgainstAnyOfItsThreeConditions) {
    // B conditions: NA, then NK, then an empty third that never holds.
    UseTable(TABLE_IFVALUE3, {"Sex,,1,2,,<Blank>,Ethnicity,,<Not Applicable>,\" <Not Known> \",,x"});
    ExpectCases(TABLE_IFVALUE3, {
                                    {"first", [this] { SetNotApplicable("Ethnicity"); }, {1}},
                                    {"second", [this] { SetNotKnown("Ethnicity"); }, {1}},
                                    {"third empty", [] {}, {}},
                                    {"A fails", [this] { Set("Sex", "1"); SetNotKnown("Ethnicity"); }, {}},
                                });
}

}  // namespace
