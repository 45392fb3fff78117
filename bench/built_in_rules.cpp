// The built-in record rules on one realistic record: the data set's clean sample record (a 41-year-old after
// a fall, two diagnoses, two AIS codes, one procedure) through the AIS severity and code-length rules and
// every rule the current edition's RunBuiltInChecks calls, as each record of a run goes through them.
// The procedure rule empties the run's procedure-key store for every record that has procedures, and the
// store's B-tree writes that through to the disk, so the record is measured with its procedure (range 1) and
// without it (range 0), which shows the rules' own cost.
// Beside it, what one code-pattern test costs with its pattern compiled once (as the runner keeps them) and
// compiled anew for the test.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "checks/warning_checks_runner.h"
#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "foundation/text/pattern.h"
#include "include/ravok.h"
#include "schema/as_text_reader.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "stores/data_files.h"
#include "stores/field_flag_store.h"
#include "stores/message_processor.h"
#include "support/sample_record.h"
#include "support/loaded_record.h"

namespace {

constexpr const char* DIAGNOSIS_PATTERN = "([V|[:digit:]][[:digit:]]{2})($|(\\.[[:digit:]]{1,2}))";

// The library attached and initialised with the data set and a scratch temporary directory, and what a
// validation run builds to check records: the record, the code-to-text reader, the field flags, the record
// message store and the warning runner.
class CHECK_RUN {
public:
    CHECK_RUN() : loaded(RAVOK_DATA_DIR), record(loaded.record) {
        if (!loaded.Ready()) return;
        char codeText[DATA_PATH_SIZE];
        reader = new (MainPool) AS_TEXT_READER(record, MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_CODE_TEXT], codeText), 0);
        record->asTextReader = reader;
        flagsOpen = OpenFieldFlags(MainPool) == 0;
        store = new (MainPool) KAV_MESSAGE_PROCESSOR(65535);
        runner = new (MainPool) KAV_WARNING_CHECKS_RUNNER(record, store);
    }
    ~CHECK_RUN() {
        delete runner;
        delete store;
        if (flagsOpen) CloseFieldFlags();
        delete reader;
    }
    CHECK_RUN(const CHECK_RUN&) = delete;
    CHECK_RUN& operator=(const CHECK_RUN&) = delete;

    bool Ready() const { return runner != nullptr && runner->IsReady() && store->IsReady() && flagsOpen; }

    const BENCH_LOADED_RECORD loaded;  // first made, last removed
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* const record;
    AS_TEXT_READER* reader = nullptr;
    bool flagsOpen = false;
    KAV_MESSAGE_PROCESSOR* store = nullptr;
    KAV_WARNING_CHECKS_RUNNER* runner = nullptr;
};

void BM_BuiltInRules(benchmark::State& state) {
    CHECK_RUN run;
    if (!run.Ready()) {
        state.SkipWithError("the check run could not be built");
        return;
    }
    run.record->notificationOff = 1;
    SAMPLE_RECORD sample = CleanRecord();
    if (state.range(0) == 0)
        std::erase_if(sample.items, [](const SAMPLE_ITEM& item) { return item.list == "HospitalProcedures"; });
    if (!FillRecord(run.record, sample)) {
        state.SkipWithError("the sample record did not load");
        return;
    }
    run.store->Clear();
    const int32_t poolUsed = MainPool->Used();
    for (auto _ : state) {
        run.runner->CheckAisSeverity();
        run.runner->CheckCodeLengths();
        run.runner->RunBuiltInChecks();
    }
    if (MainPool->Used() != poolUsed) state.SkipWithError("the rules grew the main pool");
    state.counters["messages"] = run.store->Total();
}
BENCHMARK(BM_BuiltInRules)->ArgName("procedures")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_PatternTestCompiledOnce(benchmark::State& state) {
    POOL pool(4096);
    auto* pattern = new (&pool) REGEXP();
    pattern->Compile(DIAGNOSIS_PATTERN, 1);
    for (auto _ : state) benchmark::DoNotOptimize(pattern->Match("850.1"));
    delete pattern;
}
BENCHMARK(BM_PatternTestCompiledOnce)->Unit(benchmark::kMicrosecond);

void BM_PatternTestCompiledEachTime(benchmark::State& state) {
    POOL pool(4096);
    for (auto _ : state) {
        auto* pattern = new (&pool) REGEXP();
        pattern->Compile(DIAGNOSIS_PATTERN, 1);
        benchmark::DoNotOptimize(pattern->Match("850.1"));
        delete pattern;
    }
}
BENCHMARK(BM_PatternTestCompiledEachTime)->Unit(benchmark::kMicrosecond);

}  // namespace
