// The file-level checks of one record as a file grows: the aggregate runner fed the records of a file whose
// identities (FacilityId, PatientId, LastModifiedDateTime) are all different and arrive in random order, as
// a registry's export sends them, or in rising order. Every record's identity is looked for among those
// seen before and then kept, so the time per record shows whether that index's cost grows with the file.
// The usual identities ("FAC0001", "P%08d", date-times of 2012: keys of 55 characters) fill one 2 GB index
// at about 12.6 million, the shortest (one-character identifiers, the minutes of 2012: 41 characters) at
// about 16.8 million; the most a submission under 2 GB holds is 18,837,575 (records of 114 bytes,
// stores/record_key_capacity.h), kept in up to three indexes (the counter indexes; failed is 1 when the
// run gave up). The targets: a time per record at the most identities within 2 times that at 200,000, and a
// peak of the process's resident memory (peak_MB, from the kernel's high-water mark, reset before each
// size) of at most 48 MB. Run one size per process for the peak of that size alone, e.g.
// --benchmark_filter='Short.*/18837575$'; the sizes from 10 million on take one to three minutes each and
// up to 2.5 GB of the temporary directory (CI builds the benchmarks but runs none).
//
// Figures (one size per process, median of three unless said, per_record as the benchmark gives it, on the
// shared 8-core machine at a load of 7 to 22):
//                          us per record   peak, MB   indexes   searches of batches
//   usual, 200,000               4.7          9.7         1                 0
//   short, 200,000               4.7          9.7         1                 0
//   usual, 12,000,000            4.7         39.8         2            77,992
//   usual, 12,700,000            4.8         39.8         2           116,344   (one run)
//   short, 16,900,000            6.0         47.8         3           912,132   (one run)
//   short, 18,837,575            6.4         47.8         3         1,428,260   (18.8M short / 200k usual: 1.37)
// With one index, as before the chain, the runs of 12,700,000 usual and 16,900,000 short identities failed
// when the index reached 2 GB. Earlier, at a load of 3 to 14: 3.0 us at 200,000 and 5.3 us at 12,000,000,
// peaks of 9.5 and 39.5 MB. Before the front was planned for the most identities a submission holds (slices
// to 16 MB at 24 bits a key, batches of 512 kB searched all at each false alarm, plain keys past 640 of
// them): 3.9, 4.9 and 61 us per record at 200,000, 5,000,000 and 10,000,000 identities, and a run of
// 12,000,000 had not ended after 48 minutes. With the filter of constant size before that: 5.1 us at
// 200,000 and 12.1 us at 1,000,000.
#include <benchmark/benchmark.h>

#include <cinttypes>
#include <numeric>
#include <cstdio>
#include <fstream>
#include <string>

#include "checks/aggregate_checks_runner.h"
#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "include/ravok.h"
#include "schema/field.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "stores/data_files.h"
#include "stores/key_index_chain.h"
#include "stores/record_key_capacity.h"
#include "stores/message_processor.h"
#include "support/generated_submission.h"
#include "support/loaded_record.h"

namespace {

const std::string DATA_DIR = RAVOK_DATA_DIR;

// Starts the kernel's resident high-water mark afresh (where it lets a process do that).
void ResetPeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The resident high-water mark of the process in MB, or -1 where the kernel does not tell it.
double PeakMemoryMb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    return -1;
}

// The identities of a file: the usual ones ("FAC0001", "P%08d" and a date-time of 2012: keys of 55
// characters), or the shortest a submission can carry (one-character identifiers and the minutes of 2012:
// keys of 41 characters, records of 114 bytes with the compact date-time, the most of them under 2 GB).
enum IDENTITIES { UsualShuffled, UsualRising, ShortShuffled };

// One-character identifiers, times the minutes of 2012 (a leap year): more pairs than any file holds.
constexpr char LETTERS[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int64_t LETTER_COUNT = sizeof LETTERS - 1;
constexpr int64_t SHORT_IDENTITIES = LETTER_COUNT * 366 * 1440;
// A step through them prime to their number, so that each record's identity is another, in no order.
constexpr int64_t SHORT_STEP = 7919LL * 10007LL;
static_assert(std::gcd(SHORT_STEP, SHORT_IDENTITIES) == 1 && SHORT_IDENTITIES > KEY_FRONT_MOST_KEYS);

void SetIdentity(IDENTITIES kind, int64_t n, SCHEMA_FIELD* patient, SCHEMA_FIELD* modified) {
    char id[32];
    char day[32];
    if (kind == ShortShuffled) {
        const int64_t drawn = n * SHORT_STEP % SHORT_IDENTITIES;
        const char letter[2] = {LETTERS[drawn % LETTER_COUNT], '\0'};
        patient->SetText(letter);
        int64_t minute = drawn / LETTER_COUNT;
        static constexpr int MONTH_DAYS[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        int month = 0;
        while (minute >= MONTH_DAYS[month] * 1440LL) minute -= MONTH_DAYS[month++] * 1440LL;
        snprintf(day, sizeof day, "2012-%02d-%02dT%02d:%02d:00", month + 1, static_cast<int>(1 + minute / 1440),
                 static_cast<int>(minute % 1440 / 60), static_cast<int>(minute % 60));
    } else {
        snprintf(id, sizeof id, "P%08" PRId64, PatientNumber(n, kind == UsualShuffled));
        patient->SetText(id);
        snprintf(day, sizeof day, "2012-%02d-%02dT10:15:00", static_cast<int>(1 + n % 12),
                 static_cast<int>(1 + n % 28));
    }
    modified->SetText(day);
}

void FileOfIdentities(benchmark::State& state, IDENTITIES kind) {
    const int64_t records = state.range(0);
    BENCH_LOADED_RECORD loaded(DATA_DIR.c_str(), "ravok-identity");
    if (!loaded.Ready()) {
        state.SkipWithError("no scratch directory, or the data set does not load");
        return;
    }
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record = loaded.record;
    record->notificationOff = 1;
    auto* store = new (MainPool) KAV_MESSAGE_PROCESSOR(65535);
    auto* runner = new (MainPool) KAV_AGGREGATE_CHECKS_RUNNER(record, store);
    SCHEMA_FIELD* facility = record->GetField("FacilityId");
    SCHEMA_FIELD* patient = record->GetField("PatientId");
    SCHEMA_FIELD* modified = record->GetField("LastModifiedDateTime");
    facility->SetText(kind == ShortShuffled ? "F" : "FAC0001");
    ResetPeakMemory();
    for (auto _ : state) {
        runner->Start(0);
        for (int64_t n = 1; n <= records; ++n) {
            SetIdentity(kind, n, patient, modified);
            runner->CheckRecord();
        }
    }
    state.counters["messages"] = store->Total();
    state.counters["searches"] = static_cast<double>(runner->batchSearches);
    state.counters["indexes"] = runner->keyIndexes != nullptr ? runner->keyIndexes->Count() : 0;
    state.counters["failed"] = runner->HasFailed() ? 1 : 0;
    state.counters["peak_MB"] = PeakMemoryMb();
    state.counters["per_record"] =
        benchmark::Counter(static_cast<double>(records) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    delete runner;
    delete store;
}

void BM_ShuffledIdentities(benchmark::State& state) {
    FileOfIdentities(state, UsualShuffled);
}
void BM_RisingIdentities(benchmark::State& state) {
    FileOfIdentities(state, UsualRising);
}
void BM_ShortIdentities(benchmark::State& state) {
    FileOfIdentities(state, ShortShuffled);
}
BENCHMARK(BM_ShuffledIdentities)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(500000)
    ->Arg(1000000)
    ->Arg(3000000)
    ->Arg(5000000)
    ->Arg(10000000)
    ->Arg(12000000)
    ->Arg(12700000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RisingIdentities)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShortIdentities)->Arg(200000)->Arg(16900000)->Arg(KEY_FRONT_MOST_KEYS)->Unit(benchmark::kMillisecond);

}  // namespace
