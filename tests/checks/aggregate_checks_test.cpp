// The file-level checks (9901 to 9907) over series of records: when each fires, that each fires at most
// once between two clears, Start, Stop and Clear, the earlier editions' forms, record identities of any
// length, and where the runner keeps its scratch files.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "checks/aggregate_checks_runner.h"
#include "checks_test_support.h"
#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool_sizes.h"
#include "schema/field.h"
#include "stores/data_files.h"
#include "stores/kav_temporary_file.h"
#include "stores/key_index_chain.h"
#include "stores/key_index_front.h"
#include "tools/schema_text/schema_text.h"

namespace {

// Codes of the data set's predot lookup.
constexpr const char* ONLY_1998 = "110099";
constexpr const char* ONLY_2005 = "161002";
constexpr const char* BOTH = "450203";

// One record of a series and the file-level rules it adds.
struct SERIES_RECORD {
    const char* facility = "FAC0001";  // "" leaves a field blank
    const char* patient = nullptr;     // null: a patient of its own
    const char* modified = "2012-08-01T10:15:00";
    const char* arrival = "2012-07-24";
    const char* aisVersion = "6";
    std::vector<const char*> codes = {ONLY_2005};
    std::vector<int32_t> fires = {};
};

struct SERIES {
    const char* name;
    std::vector<SERIES_RECORD> records;
    std::vector<int32_t> fileFires;  // at the end of the file, in the edition with the file part
};

const SERIES SERIES_CASES[] = {
    {"consistent records", {{}, {}, {}}, {}},
    {"facility A, then B, then C", {{.facility = "A"}, {.facility = "B", .fires = {9901}}, {.facility = "C"}}, {}},
    {"the first FacilityId is the first one given",
     {{.facility = ""}, {.facility = "A"}, {.facility = "A"}, {.facility = "B", .fires = {9901}}},
     {}},
    {"FacilityIds compare exactly", {{.facility = "A"}, {.facility = "a", .fires = {9901}}}, {}},
    {"arrival years 2012, 2011, 2010",
     {{.arrival = "2012-12-31"}, {.arrival = "2011-01-01", .fires = {9902}}, {.arrival = "2010-06-01"}},
     {}},
    {"the first arrival year is the first one given",
     {{.arrival = ""}, {.arrival = "2011-01-01"}, {.arrival = "2011-12-31"}, {.arrival = "2012-01-01", .fires = {9902}}},
     {}},
    {"one identity three times",
     {{.patient = "P1"}, {.patient = "P1", .fires = {9903}}, {.patient = "P1"}},
     {}},
    {"one pair, two modification times",
     {{.patient = "P1"}, {.patient = "P1", .modified = "2012-08-01T10:15:01"}},
     {}},
    {"an identity without its modification time is not kept",
     {{.patient = "P1", .modified = ""}, {.patient = "P1", .modified = ""}},
     {}},
    // A ":" inside an identifier would make "F:X" + "Y" and "F" + "X:Y" one key.
    {"a colon inside an identifier",
     {{.facility = "F:X", .patient = "Y"}, {.facility = "F", .patient = "X:Y", .fires = {9901}}},
     {}},
    {"a backslash inside an identifier",
     {{.facility = "F\\", .patient = "X:Y"}, {.facility = "F:X\\", .patient = "Y", .fires = {9901}}},
     {}},
    {"AIS versions 6 and 2", {{.aisVersion = "6"}, {.aisVersion = "2"}}, {9904}},
    {"AIS versions 3 and 5 are one group", {{.aisVersion = "3", .codes = {ONLY_1998}}, {.aisVersion = "5", .codes = {ONLY_1998}}}, {}},
    {"AIS version 9 belongs to no group", {{.aisVersion = "6"}, {.aisVersion = "9"}}, {}},
    {"2005 codes, never version 6", {{.aisVersion = "5"}, {.aisVersion = "5"}}, {9906}},
    {"2005 codes without a version", {{.aisVersion = ""}}, {9906}},
    {"both codings, never version 6",
     {{.aisVersion = "5", .codes = {ONLY_1998}}, {.aisVersion = "5", .codes = {ONLY_2005}}},
     {9905, 9906}},
    {"1998 codes with only version 6", {{.aisVersion = "6", .codes = {ONLY_1998}}}, {9907}},
    {"a code of both codings with only version 6", {{.aisVersion = "6", .codes = {BOTH}}}, {9905, 9907}},
    {"1998 codes with versions 6 and 5",
     {{.aisVersion = "6", .codes = {ONLY_1998}}, {.aisVersion = "5", .codes = {ONLY_1998}}},
     {9904}},
    {"everything at once",
     {{.facility = "A", .patient = "P1", .arrival = "2012-01-01", .aisVersion = "1", .codes = {ONLY_1998}},
      {.facility = "B", .patient = "P1", .arrival = "2011-01-01", .aisVersion = "2", .fires = {9901, 9902}},
      {.facility = "A", .patient = "P1", .arrival = "2012-01-01", .aisVersion = "1", .codes = {ONLY_1998},
       .fires = {9903}}},
     {9904, 9905, 9906}},
};

// The i-th of count patients in an order unlike that of their keys, as a real file sends them.
int32_t Shuffled(int32_t i, int32_t count) {
    return static_cast<int32_t>((i * 7919LL) % count);
}

const STORED_MESSAGE AGGREGATE_MESSAGES[] = {
    {1, 9901, "FacilityId",
     "The Facility ID must be consistent throughout the file -- that is, only one Facility ID per file"},
    {1, 9902, "HospitalArrivalDate",
     "The ED Arrival year must be consistent throughout the file -- that is, only one admission year per file"},
    {1, 9903, "", "There can only be one unique Facility ID / Patient ID / Last Modified Date combination per file"},
    {4, 9904, "AisVersion", "More than one AIS Version has been used in the submission file"},
    {3, 9905, "AisPredot", "More than one version of AIS coding has been detected in the submission file"},
    {3, 9906, "AisPredot",
     "The version of AIS codes entered in the submission file have been identified as 05.  However, the "
     "AisVersion(s) submitted throughout the file do NOT contain 05."},
};

class AggregateChecksTest : public ChecksTest {
protected:
    void SetUp() override {
        ChecksTest::SetUp();
        MakeAggregate();
    }
    void TearDown() override {
        TakeDownAggregate();
        ChecksTest::TearDown();
    }
    // The aggregate store and runner come after the fixture's objects in the main pool, so they go first.
    void MakeAggregate() {
        aggregateStore = new (MainPool) KAV_MESSAGE_PROCESSOR(65535);
        ASSERT_TRUE(aggregateStore->IsReady());
        aggregate = new (MainPool) KAV_AGGREGATE_CHECKS_RUNNER(record, aggregateStore);
        ASSERT_TRUE(aggregate->IsReady());
    }
    void TakeDownAggregate() {
        delete aggregate;
        delete aggregateStore;
        aggregate = nullptr;
        aggregateStore = nullptr;
    }
    void UseAggregateEdition(const EDITION_PROFILE& profile) {
        TakeDownAggregate();
        UseEdition(profile);
        MakeAggregate();
    }

    void Fill(const SERIES_RECORD& r, size_t index) {
        ResetRecord();
        const std::string patient = r.patient != nullptr ? r.patient : "P" + std::to_string(index);
        for (const auto& [path, text] : {std::pair<const char*, std::string>{"FacilityId", r.facility},
                                         {"PatientId", patient},
                                         {"LastModifiedDateTime", r.modified},
                                         {"HospitalArrivalDate", r.arrival},
                                         {"AisVersion", r.aisVersion}})
            if (!text.empty()) Set(path, text.c_str());
        for (const char* code : r.codes) AddItem("AisCodes", {{"AisCodes[].AisPredot", code}});
    }
    // Fills and checks one record: the file-level rules it added.
    std::vector<int32_t> Feed(const SERIES_RECORD& r, size_t index) {
        Fill(r, index);
        const uint32_t before = aggregateStore->Total();
        EXPECT_EQ(aggregate->CheckRecord(), 0);
        return RulesFrom(before);
    }
    std::vector<int32_t> RulesFrom(uint32_t from) {
        std::vector<int32_t> rules;
        const std::vector<STORED_MESSAGE> all = ReadMessages(aggregateStore);
        for (size_t i = from; i < all.size(); ++i) rules.push_back(all[i].rule);
        return rules;
    }
    std::vector<int32_t> FileRules() {
        const uint32_t before = aggregateStore->Total();
        aggregate->CheckFile();
        return RulesFrom(before);
    }
    // Gives the filled record the PatientId "P<n>" and checks it: the file-level rules it added.
    std::vector<int32_t> FeedPatient(int32_t n) {
        EXPECT_EQ(record->GetField("PatientId")->SetText(("P" + std::to_string(n)).c_str()), 0);
        const uint32_t before = aggregateStore->Total();
        EXPECT_EQ(aggregate->CheckRecord(), 0);
        return RulesFrom(before);
    }
    // Feeds facility A, then B: 9901 when the per-record checks are on.
    std::vector<int32_t> FeedTwoFacilities() {
        std::vector<int32_t> rules = Feed({.facility = "A"}, 1);
        for (int32_t rule : Feed({.facility = "B"}, 2)) rules.push_back(rule);
        return rules;
    }

    KAV_MESSAGE_PROCESSOR* aggregateStore = nullptr;
    KAV_AGGREGATE_CHECKS_RUNNER* aggregate = nullptr;
};

// Every edition with file-level checks runs checks 1 to 3 alike; only the current one has the file part.
TEST_F(AggregateChecksTest, SeriesOfRecordsInEveryEdition) {
    for (const EDITION_PROFILE* profile : ALL_EDITIONS) {
        UseAggregateEdition(*profile);
        const bool perRecord = profile->aggregate != AGGREGATE_NONE;
        const bool filePart = profile->aggregate == AGGREGATE_FULL;
        for (const SERIES& series : SERIES_CASES) {
            ASSERT_EQ(aggregate->Start(0), 0) << profile->name;
            for (size_t i = 0; i < series.records.size(); ++i) {
                const SERIES_RECORD& r = series.records[i];
                EXPECT_EQ(Feed(r, i), perRecord ? r.fires : std::vector<int32_t>{})
                    << profile->name << ": " << series.name << ", record " << i + 1;
            }
            EXPECT_EQ(FileRules(), filePart ? series.fileFires : std::vector<int32_t>{})
                << profile->name << ": " << series.name << ", end of file";
        }
    }
}

TEST_F(AggregateChecksTest, MessagesCarryTheirLevelsTagsAndTexts) {
    const SERIES& everything = SERIES_CASES[std::size(SERIES_CASES) - 1];
    ASSERT_STREQ(everything.name, "everything at once");
    ASSERT_EQ(aggregate->Start(0), 0);
    for (size_t i = 0; i < everything.records.size(); ++i) Feed(everything.records[i], i);
    aggregate->CheckFile();
    EXPECT_EQ(ReadMessages(aggregateStore), (std::vector<STORED_MESSAGE>{
                                                AGGREGATE_MESSAGES[0], AGGREGATE_MESSAGES[1], AGGREGATE_MESSAGES[2],
                                                AGGREGATE_MESSAGES[3], AGGREGATE_MESSAGES[4], AGGREGATE_MESSAGES[5]}));
    ASSERT_EQ(aggregate->Start(0), 0);
    Feed({.aisVersion = "6", .codes = {ONLY_1998}}, 1);
    aggregate->CheckFile();
    EXPECT_EQ(ReadMessages(aggregateStore),
              (std::vector<STORED_MESSAGE>{
                  {3, 9907, "AisPredot",
                   "The version of AIS codes entered in the submission file have been identified as 90/95/98.  "
                   "However, the only AisVersion submitted throughout the file is 05."}}));
}

TEST_F(AggregateChecksTest, EachCheckReportsAtMostOnceBetweenClears) {
    ASSERT_EQ(aggregate->Start(0), 0);
    EXPECT_EQ(FeedTwoFacilities(), std::vector<int32_t>{9901});
    EXPECT_EQ(Feed({.facility = "A", .aisVersion = "2"}, 3), std::vector<int32_t>{});
    EXPECT_EQ(Feed({.facility = "C"}, 4), std::vector<int32_t>{});
    EXPECT_EQ(FileRules(), std::vector<int32_t>{9904});
    EXPECT_EQ(FileRules(), std::vector<int32_t>{});
    EXPECT_EQ(aggregate->IsReported(1), 1);
    EXPECT_EQ(aggregate->IsReported(4), 1);

    EXPECT_EQ(aggregate->Clear(), 0);
    EXPECT_EQ(aggregateStore->Total(), 0u);
    EXPECT_EQ(aggregate->IsReported(1), 0);
    EXPECT_EQ(FileRules(), std::vector<int32_t>{}) << "the file flags went with the clear";
    EXPECT_EQ(FeedTwoFacilities(), std::vector<int32_t>{9901});
    EXPECT_EQ(Feed({.facility = "A", .aisVersion = "2"}, 3), std::vector<int32_t>{});
    EXPECT_EQ(FileRules(), std::vector<int32_t>{9904});
}

TEST_F(AggregateChecksTest, StartStopAndClear) {
    EXPECT_EQ(FeedTwoFacilities(), std::vector<int32_t>{}) << "the runner starts disabled";

    ASSERT_EQ(aggregate->Start(0), 0);
    EXPECT_EQ(Feed({.patient = "P1", .aisVersion = "5"}, 1), std::vector<int32_t>{});
    aggregate->Stop();
    // Stopped: nothing is checked or gathered, but what was gathered stays.
    EXPECT_EQ(Feed({.facility = "B", .patient = "P1", .arrival = "2011-01-01", .aisVersion = "2", .codes = {ONLY_1998}}, 2),
              std::vector<int32_t>{});
    EXPECT_EQ(FileRules(), std::vector<int32_t>{9906});
    aggregate->Stop();
    EXPECT_EQ(aggregateStore->Total(), 1u) << "stop keeps the messages";

    // Start again: a new period, enabled.
    ASSERT_EQ(aggregate->Start(0), 0);
    EXPECT_EQ(aggregateStore->Total(), 0u);
    EXPECT_EQ(Feed({.patient = "P1"}, 1), std::vector<int32_t>{}) << "the keys went with the start";
    EXPECT_EQ(Feed({.patient = "P1"}, 2), std::vector<int32_t>{9903});

    // Clear leaves enabled as it was.
    EXPECT_EQ(aggregate->Clear(), 0);
    EXPECT_EQ(FeedTwoFacilities(), std::vector<int32_t>{9901});
    aggregate->Stop();
    EXPECT_EQ(aggregate->Clear(), 0);
    EXPECT_EQ(FeedTwoFacilities(), std::vector<int32_t>{});
}

TEST_F(AggregateChecksTest, ReportedFlagsPerEdition) {
    const struct {
        const EDITION_PROFILE* profile;
        uint16_t highest;
    } cases[] = {{&EDITION_2010_1_5, 8}, {&EDITION_2011_1_3, 10}, {&EDITION_2012_1_1, 10}, {&EDITION_2012_1_5, 32}};
    for (const auto& c : cases) {
        UseAggregateEdition(*c.profile);
        for (uint16_t check : {c.highest, static_cast<uint16_t>(c.highest + 1)}) {
            aggregate->SetReported(check);
            EXPECT_EQ(aggregate->IsReported(check), check <= c.highest ? 1 : 0) << c.profile->name << " " << check;
            aggregate->ClearReported(check);
            EXPECT_EQ(aggregate->IsReported(check), 0);
        }
    }
}

TEST_F(AggregateChecksTest, TheEditionWithoutFileLevelChecksMakesNothing) {
    UseAggregateEdition(EDITION_2009_1_1);
    EXPECT_EQ(aggregate->keyIndexes, nullptr);
    EXPECT_EQ(aggregate->Start(0), 0);
    EXPECT_EQ(Feed({.patient = "P1"}, 1), std::vector<int32_t>{});
    EXPECT_EQ(Feed({.facility = "B", .patient = "P1"}, 2), std::vector<int32_t>{});
    EXPECT_EQ(FileRules(), std::vector<int32_t>{});
}

// More identities than the index's front holds at once: repeats are found whether the first one still waits
// in the front's batch or was written to the index (under its batch's number, or in plain once the runner
// has written as many numbered batches as it keeps), in both forms the index takes, and a clear forgets all.
TEST_F(AggregateChecksTest, RepeatsAcrossWrittenBatches) {
    constexpr int32_t DISTINCT = KEY_BATCH_KEYS + 500;
    for (const auto& [profile, markedLimit] : {std::pair{&EDITION_2010_1_5, -1}, {&EDITION_2012_1_5, -1},
                                               {&EDITION_2010_1_5, 0}, {&EDITION_2012_1_5, 0}}) {
        UseAggregateEdition(*profile);
        if (markedLimit >= 0) aggregate->markedBatchLimit = markedLimit;
        Fill({}, 0);
        const auto shuffled = [](int32_t i) { return Shuffled(i, DISTINCT); };
        for (const int32_t repeated : {shuffled(5), shuffled(DISTINCT - 1)}) {
            ASSERT_EQ(aggregate->Start(0), 0) << profile->name;
            for (int32_t i = 0; i < DISTINCT; ++i)
                ASSERT_EQ(FeedPatient(shuffled(i)), std::vector<int32_t>{}) << profile->name << " " << i;
            EXPECT_EQ(FeedPatient(repeated), std::vector<int32_t>{9903}) << profile->name << " " << repeated;
        }
        ASSERT_EQ(aggregate->Clear(), 0);
        EXPECT_EQ(FeedPatient(shuffled(5)), std::vector<int32_t>{}) << profile->name;
        EXPECT_EQ(FeedPatient(shuffled(DISTINCT - 1)), std::vector<int32_t>{}) << profile->name;
        EXPECT_EQ(FeedPatient(shuffled(5)), std::vector<int32_t>{9903}) << profile->name;
    }
}

// The rules 9903 among those a record of this identity adds (9901 fires too, as the FacilityIds differ).
std::vector<int32_t> Only9903(const std::vector<int32_t>& rules) {
    std::vector<int32_t> kept;
    for (int32_t rule : rules)
        if (rule == 9903) kept.push_back(rule);
    return kept;
}

// An identity whose FacilityId begins with a batch's mark ("0000000b.") met the numbered key of another
// identity: the index holds numbered and plain keys at once here (batches of four keys, plain after twelve
// numbered ones), and without a filter every identity is looked for in the index, both ways round.
TEST_F(AggregateChecksTest, NoIdentityIsTakenForOneOfAnotherBatch) {
    KEY_FRONT_SIZES small;
    small.batchKeys = 4;
    small.filterBytes = 0;
    const struct {
        const char* name;
        const char* earlier;  // written by batch 11 (0x0b, numbered) at position 44, or by a plain one at 56
        int32_t earlierAt;
        const char* later;  // at position 70
    } cases[] = {
        {"a plain key spelling a numbered one", "X", 44, "0000000b.X"},
        {"a numbered lookup meeting a plain key", "0000000b.Y", 56, "Y"},
    };
    for (const EDITION_PROFILE* profile : {&EDITION_2010_1_5, &EDITION_2012_1_5}) {
        UseAggregateEdition(*profile);
        for (const auto& c : cases) {
            ASSERT_EQ(aggregate->Start(0), 0);
            aggregate->keyFront->Resize(small);
            aggregate->markedBatchLimit = 12;
            const auto feed = [&](const char* facility, const std::string& patient) {
                return Only9903(Feed({.facility = facility, .patient = patient.c_str()}, 0));
            };
            for (int32_t at = 0; at < 70; ++at)
                ASSERT_EQ(at == c.earlierAt ? feed(c.earlier, "P") : feed("F", "P" + std::to_string(at)),
                          std::vector<int32_t>{})
                    << profile->name << ": " << c.name << ", " << at;
            EXPECT_GE(aggregate->writtenBatches, 12) << c.name;
            EXPECT_EQ(aggregate->plainBatchesWritten, 1) << c.name;
            EXPECT_EQ(feed(c.later, "P"), std::vector<int32_t>{}) << profile->name << ": " << c.name;
            EXPECT_EQ(feed(c.earlier, "P"), std::vector<int32_t>{9903}) << profile->name << ": " << c.name;
        }
        aggregate->keyFront->Resize(KEY_FRONT_SIZES{});
    }
}

// The searches that the filter's false alarms cost stay far below one per record as the identities grow
// past what its first slice was made for: a filter that could not grow would, full, send every record to
// every written batch.
TEST_F(AggregateChecksTest, SearchesStayRareAsTheIdentitiesGrow) {
    constexpr int32_t DISTINCT = 20000;
    KEY_FRONT_SIZES small;
    small.batchKeys = 64;
    small.filterBytes = 256;
    small.filterMaxBytes = 64 * 1024;
    small.mostKeys = DISTINCT;
    ASSERT_EQ(aggregate->Start(0), 0);
    aggregate->keyFront->Resize(small);
    Fill({}, 0);
    for (int32_t i = 0; i < DISTINCT; ++i) ASSERT_EQ(FeedPatient(Shuffled(i, DISTINCT)), std::vector<int32_t>{}) << i;
    EXPECT_GT(aggregate->keyFront->FilterBytes(), small.filterBytes);
    EXPECT_LE(aggregate->keyFront->FilterBytes(), small.filterMaxBytes);
    EXPECT_LT(aggregate->batchSearches, DISTINCT / 10) << "over " << aggregate->writtenBatches << " batches";
    EXPECT_EQ(FeedPatient(12345), std::vector<int32_t>{9903});
    aggregate->keyFront->Resize(KEY_FRONT_SIZES{});
}

// Up to the most identities the front is planned for, past what its ceiling holds at full density: the
// front at 1/256 of its own sizes. Its slices use the whole ceiling and share the keys the first ones leave,
// and a key the filter cannot rule out is looked for only in the batches its slice took keys in; so the
// searches per record stay few at the end of the file, where a filter stopped at its last doubling, and
// crowded past it, would send one record in a hundred to every batch written.
TEST_F(AggregateChecksTest, SearchesStayFewUpToTheMostIdentities) {
    constexpr int32_t SCALE = 256;
    KEY_FRONT_SIZES scaled;
    scaled.batchKeys = KEY_BATCH_KEYS / SCALE;
    scaled.batchBytes = KEY_BATCH_BYTES / SCALE;
    scaled.filterBytes = KEY_FILTER_BYTES / SCALE;
    scaled.filterMaxBytes = KEY_FILTER_MAX_BYTES / SCALE;
    scaled.mostKeys = KEY_FRONT_MOST_KEYS / SCALE;
    const auto distinct = static_cast<int32_t>(scaled.mostKeys);
    const auto shuffled = [&](int32_t i) { return Shuffled(i, distinct); };
    ASSERT_EQ(aggregate->Start(0), 0);
    aggregate->keyFront->Resize(scaled);
    Fill({}, 0);
    const int32_t lastTenth = distinct - distinct / 10;
    int64_t searchesBefore = 0;
    for (int32_t i = 0; i < distinct; ++i) {
        if (i == lastTenth) searchesBefore = aggregate->batchSearches;
        ASSERT_EQ(FeedPatient(shuffled(i)), std::vector<int32_t>{}) << i;
    }
    EXPECT_EQ(aggregate->keyFront->FilterBytes(), scaled.filterMaxBytes);
    EXPECT_EQ(aggregate->plainBatchesWritten, 0);
    EXPECT_LT(aggregate->batchSearches - searchesBefore, distinct / 10)
        << "in the last tenth, over " << aggregate->writtenBatches << " batches";
    // Repeats of the first, a middle and a late identity written to the index: each found, the late one
    // among the batches of the newest slices only.
    for (const int32_t at : {0, distinct / 2, distinct - 2 * scaled.batchKeys}) {
        const int64_t searches = aggregate->batchSearches;
        EXPECT_EQ(FeedPatient(shuffled(at)), std::vector<int32_t>{9903}) << at;
        EXPECT_LT(aggregate->batchSearches - searches, aggregate->writtenBatches / 2) << at;
        aggregate->ClearReported(3);
    }
    aggregate->keyFront->Resize(KEY_FRONT_SIZES{});
}

// More identities than one of the run's indexes takes: indexes of 32 KB (125 entries of any length each) and
// batches of 16 keys, so that the identities fill three. Repeats of identities written early, in the middle
// and late (each in another index), and of one still in the batch, are found; no other identity is taken for
// a repeat, with and without the filter (without it every identity is looked for in every written batch,
// each in the index that holds it) and with the later batches written in plain (looked for in every index).
// A clear removes the further indexes.
TEST_F(AggregateChecksTest, RepeatsAcrossAChainOfIndexes) {
    constexpr int32_t INDEX_BYTES = 32 * 1024;
    constexpr int32_t DISTINCT = 320;
    const struct {
        const char* name;
        int32_t filterBytes;
        int32_t markedLimit;  // -1: the runner's own
    } cases[] = {
        {"filtered", KEY_FILTER_BYTES, -1},
        {"unfiltered", 0, -1},
        {"plain from the tenth batch on", 0, 10},
    };
    const auto shuffled = [](int32_t i) { return Shuffled(i, DISTINCT); };
    for (const EDITION_PROFILE* profile : {&EDITION_2010_1_5, &EDITION_2012_1_5}) {
        UseAggregateEdition(*profile);
        for (const auto& c : cases) {
            ASSERT_EQ(aggregate->Start(0), 0) << profile->name << ": " << c.name;
            KEY_FRONT_SIZES small;
            small.batchKeys = 16;
            small.filterBytes = c.filterBytes;
            aggregate->keyFront->Resize(small);
            aggregate->keyIndexes->LimitIndexBytes(INDEX_BYTES);
            if (c.markedLimit >= 0) aggregate->markedBatchLimit = c.markedLimit;
            Fill({}, 0);
            for (int32_t i = 0; i < DISTINCT; ++i)
                ASSERT_EQ(FeedPatient(shuffled(i)), std::vector<int32_t>{}) << profile->name << ": " << c.name << ", " << i;
            EXPECT_FALSE(aggregate->HasFailed()) << profile->name << ": " << c.name;
            EXPECT_EQ(aggregate->keyIndexes->Count(), 3) << profile->name << ": " << c.name;
            for (const int32_t at : {0, DISTINCT / 2, DISTINCT - 40, DISTINCT - 1}) {
                EXPECT_EQ(FeedPatient(shuffled(at)), std::vector<int32_t>{9903})
                    << profile->name << ": " << c.name << ", " << at;
                aggregate->ClearReported(3);
            }
            ASSERT_EQ(aggregate->Clear(), 0);
            EXPECT_EQ(aggregate->keyIndexes->Count(), 1) << profile->name << ": " << c.name;
            EXPECT_EQ(FeedPatient(shuffled(DISTINCT - 1)), std::vector<int32_t>{}) << profile->name << ": " << c.name;
            EXPECT_EQ(FeedPatient(shuffled(0)), std::vector<int32_t>{}) << profile->name << ": " << c.name;
        }
    }
}

// Batches larger than an index is sure to take (only tests' sizes make one): the empty first index takes the
// first batch as a new index would, rather than being left empty with the batch in the next; so each index
// holds one batch, and the repeats of each are found.
TEST_F(AggregateChecksTest, ABatchLargerThanAnIndexFillsTheEmptyIndexFirst) {
    constexpr int32_t INDEX_BYTES = 32 * 1024;
    constexpr int32_t BATCH = 200;
    static_assert(IndexLeastEntries(INDEX_BYTES) < BATCH);
    ASSERT_EQ(aggregate->Start(0), 0);
    KEY_FRONT_SIZES large;
    large.batchKeys = BATCH;
    aggregate->keyFront->Resize(large);
    aggregate->keyIndexes->LimitIndexBytes(INDEX_BYTES);
    Fill({}, 0);
    for (int32_t i = 0; i < KEY_INDEX_CHAIN_MOST * BATCH; ++i) {
        ASSERT_EQ(FeedPatient(i), std::vector<int32_t>{}) << i;
        if (aggregate->writtenBatches > 0) {
            ASSERT_EQ(aggregate->keyIndexes->Count(), aggregate->writtenBatches) << "after identity " << i;
        }
    }
    EXPECT_EQ(aggregate->writtenBatches, KEY_INDEX_CHAIN_MOST - 1);
    for (const int32_t at : {0, BATCH, KEY_INDEX_CHAIN_MOST * BATCH - 1}) {
        EXPECT_EQ(FeedPatient(at), std::vector<int32_t>{9903}) << at;
        aggregate->ClearReported(3);
    }
    EXPECT_FALSE(aggregate->HasFailed());
    aggregate->keyFront->Resize(KEY_FRONT_SIZES{});
}

// An index that cannot be made when the run needs one more (the temporary directory gone) fails the run,
// as a full device does: the checks go on answering, nothing ends the host.
TEST_F(AggregateChecksTest, AFurtherIndexThatCannotBeMadeFailsTheRun) {
    ASSERT_EQ(aggregate->Start(0), 0);
    KEY_FRONT_SIZES small;
    small.batchKeys = 16;
    aggregate->keyFront->Resize(small);
    aggregate->keyIndexes->LimitIndexBytes(32 * 1024);
    SetTempDirectory(File("missing").c_str());
    Fill({}, 0);
    for (int32_t i = 0; i < 200; ++i) FeedPatient(i);
    SetTempDirectory(Dir().c_str());
    EXPECT_EQ(aggregate->keyIndexes->Count(), 1);
    EXPECT_TRUE(aggregate->HasFailed());
    EXPECT_FALSE(aggregate->IsReady());
}

size_t EntriesIn(const std::string& directory) {
    size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) n += entry.is_regular_file() ? 1 : 0;
    return n;
}

// The key files are made exclusively in the temporary directory, never under a name in the current one.
TEST_F(AggregateChecksTest, ScratchFilesLiveInTheTemporaryDirectoryOnly) {
    const std::string temporary = File("scratch");
    std::filesystem::create_directory(temporary);
    SetTempDirectory(temporary.c_str());
    const size_t current = EntriesIn(Dir());
    auto* other = new (MainPool) KAV_AGGREGATE_CHECKS_RUNNER(record, aggregateStore);
    EXPECT_TRUE(other->IsReady());
    EXPECT_EQ(EntriesIn(temporary), 2u);
    EXPECT_EQ(std::string(other->keyIndexes->Path(0)).rfind(temporary + "/", 0), 0u) << other->keyIndexes->Path(0);
    ASSERT_EQ(other->Start(0), 0);
    Feed({.patient = "P1"}, 1);
    other->CheckRecord();
    other->CheckFile();
    EXPECT_EQ(EntriesIn(Dir()), current);
    delete other;
    EXPECT_EQ(EntriesIn(temporary), 0u) << "the scratch files go with the runner";

    // A temporary directory that takes no file: the runner is not ready and refuses to start.
    SetTempDirectory(File("missing").c_str());
    other = new (MainPool) KAV_AGGREGATE_CHECKS_RUNNER(record, aggregateStore);
    EXPECT_FALSE(other->IsReady());
    EXPECT_EQ(other->Start(0), -1);
    EXPECT_EQ(other->CheckRecord(), 0);
    other->CheckFile();
    delete other;
    SetTempDirectory(Dir().c_str());
    EXPECT_EQ(aggregateStore->Total(), 0u);
}

// Identities far beyond one index entry, under a record definition whose identifiers take 400 characters.
class LongIdentityTest : public AggregateChecksTest {
protected:
    void MakeLongRecord() {
        std::string text = ReadFileBytes(std::string(RAVOK_SOURCE_DIR) + "/data/2012.1.5/schema.txt");
        for (const char* name : {"FacilityId length=15", "PatientId length=20"}) {
            const size_t at = text.find(name);
            ASSERT_NE(at, std::string::npos) << name;
            const std::string field(name, std::string(name).find(' '));
            text.replace(at, strlen(name), field + " length=400");
        }
        std::string bytes, error;
        ASSERT_TRUE(CompilePaxText(text, &bytes, &error)) << error;
        WriteFileBytes(File("LONGID.PAX"), bytes);
        char properties[DATA_PATH_SIZE];
        longPool = new POOL(RECORD_POOL_SIZE);
        longRecord = new (longPool) PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT(
            File("LONGID.PAX").c_str(), 0, MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_PROPERTIES], properties));
        longRecord->notificationOff = 1;
        longRunner = new (MainPool) KAV_AGGREGATE_CHECKS_RUNNER(longRecord, aggregateStore);
        ASSERT_TRUE(longRunner->IsReady());
        ASSERT_EQ(longRunner->Start(0), 0);
    }
    void TakeDownLongRecord() {
        delete longRunner;
        delete longRecord;
        delete longPool;
        longRunner = nullptr;
        longRecord = nullptr;
        longPool = nullptr;
    }
    void TearDown() override {
        TakeDownLongRecord();
        AggregateChecksTest::TearDown();
    }
    // The file-level rules that one record with these identifiers adds.
    std::vector<int32_t> FeedLong(const std::string& facility, const std::string& patient,
                                  const char* modified = "2012-08-01T10:15:00") {
        longRecord->GetRootField()->SetBlank();
        EXPECT_EQ(longRecord->GetField("FacilityId")->SetText(facility.c_str()), 0);
        EXPECT_EQ(longRecord->GetField("PatientId")->SetText(patient.c_str()), 0);
        EXPECT_EQ(longRecord->GetField("LastModifiedDateTime")->SetText(modified), 0);
        const uint32_t before = aggregateStore->Total();
        longRunner->CheckRecord();
        return RulesFrom(before);
    }

    POOL* longPool = nullptr;
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* longRecord = nullptr;
    KAV_AGGREGATE_CHECKS_RUNNER* longRunner = nullptr;
};

TEST_F(LongIdentityTest, IdentitiesOfAnyLengthAreKeptApart) {
    // The writable SXREF of 2010.1.5 and the run's own index keep the keys alike.
    for (const EDITION_PROFILE* profile : {&EDITION_2010_1_5, &EDITION_2012_1_5}) {
        TakeDownLongRecord();
        UseAggregateEdition(*profile);
        MakeLongRecord();
        const std::string facility(150, 'F');
        const std::string first = std::string(149, 'p') + "1";
        const std::string second = std::string(149, 'p') + "2";
        EXPECT_EQ(FeedLong(facility, first), std::vector<int32_t>{}) << profile->name;
        EXPECT_EQ(FeedLong(facility, second), std::vector<int32_t>{}) << profile->name;
        EXPECT_EQ(FeedLong(facility, first, "2012-08-01T10:15:01"), std::vector<int32_t>{}) << profile->name;
        EXPECT_EQ(FeedLong(facility, first), std::vector<int32_t>{9903}) << profile->name;
        EXPECT_EQ(FeedLong(facility, second), std::vector<int32_t>{}) << profile->name << ": at most once";

        // A clear forgets the long identities with the short ones.
        ASSERT_EQ(longRunner->Clear(), 0);
        EXPECT_EQ(FeedLong(facility, second), std::vector<int32_t>{}) << profile->name;
        EXPECT_EQ(FeedLong(facility, second), std::vector<int32_t>{9903}) << profile->name;
    }
}

TEST_F(LongIdentityTest, IdentifiersDifferingOnlyBeyondTheKeyBufferAreDifferent) {
    MakeLongRecord();
    // Each identifier alone is longer than the 256 bytes a key is formed in.
    const std::string facility = std::string(299, 'F') + "1";
    const std::string other = std::string(299, 'F') + "2";
    const std::string patient(300, 'P');
    EXPECT_EQ(FeedLong(facility, patient), std::vector<int32_t>{});
    EXPECT_EQ(FeedLong(facility, patient + "x"), std::vector<int32_t>{});
    EXPECT_EQ(FeedLong(other, patient), std::vector<int32_t>{9901});
    EXPECT_EQ(FeedLong(facility, patient + "x"), std::vector<int32_t>{9903});
    // A colon inside long identifiers does not join them either.
    ASSERT_EQ(longRunner->Clear(), 0);
    const std::string half(150, 'H');
    EXPECT_EQ(FeedLong(half + ":" + half, half), std::vector<int32_t>{});
    EXPECT_EQ(FeedLong(half, half + ":" + half), std::vector<int32_t>{9901});
}

// Identities too long for an entry, past what one index takes (indexes of 8 KB, 29 entries each): the chain
// of a digest is looked for in every index, in either form the indexes take.
TEST_F(LongIdentityTest, LongIdentitiesAcrossAChainOfIndexes) {
    constexpr int32_t DISTINCT = 85;
    for (const EDITION_PROFILE* profile : {&EDITION_2010_1_5, &EDITION_2012_1_5}) {
        TakeDownLongRecord();
        UseAggregateEdition(*profile);
        MakeLongRecord();
        longRunner->keyIndexes->LimitIndexBytes(8 * 1024);
        const std::string facility(150, 'F');
        const auto patient = [](int32_t i) { return std::string(149, 'p') + std::to_string(i); };
        for (int32_t i = 0; i < DISTINCT; ++i)
            ASSERT_EQ(FeedLong(facility, patient(i)), std::vector<int32_t>{}) << profile->name << ", " << i;
        EXPECT_FALSE(longRunner->HasFailed()) << profile->name;
        EXPECT_EQ(longRunner->keyIndexes->Count(), 3) << profile->name;
        for (const int32_t at : {0, DISTINCT / 2, DISTINCT - 1}) {
            EXPECT_EQ(FeedLong(facility, patient(at)), std::vector<int32_t>{9903}) << profile->name << ", " << at;
            longRunner->ClearReported(3);
        }
    }
}

// The key of an identity that fits keeps the plain form; one that does not is still a single entry.
TEST_F(LongIdentityTest, KeysAtTheEdgeOfOneEntry) {
    MakeLongRecord();
    // "RECORD_ID_CHECK." (16) + 2 separators + a day of 12 characters leave 64 of 94 for the identifiers.
    for (size_t length : {63u, 64u, 65u}) {
        const std::string facility(length / 2, 'F');
        const std::string patient(length - length / 2, 'P');
        EXPECT_EQ(FeedLong(facility, patient), std::vector<int32_t>{}) << length;
        EXPECT_EQ(FeedLong(facility, patient + "-"), std::vector<int32_t>{}) << length;
        EXPECT_EQ(FeedLong(facility, patient), std::vector<int32_t>{9903}) << length;
        ASSERT_EQ(longRunner->Clear(), 0);
    }
}

}  // namespace
