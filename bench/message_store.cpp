// The per-record work of a run's message store: emptied before the record, ten findings added, and all of
// them read back by number as the host does. The store's scratch files live in a fresh directory under the
// system's temporary directory and are never committed to the device.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <string>

#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool.h"
#include "stores/message_processor.h"
#include "support/scratch_directory.h"

namespace {

constexpr int MESSAGES_PER_RECORD = 10;

void RecordStoreWork(benchmark::State& state) {
    const BENCH_SCRATCH scratch;
    if (scratch.Path().empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    SetTempDirectory(scratch.Path().c_str());
    POOL pool(1 << 16);
    auto* store = new (&pool) KAV_MESSAGE_PROCESSOR(65535);
    if (!store->IsReady()) state.SkipWithError("the scratch directory takes no file");

    char tags[MESSAGES_PER_RECORD][32];
    for (int i = 0; i < MESSAGES_PER_RECORD; ++i) snprintf(tags[i], sizeof tags[i], "AisCodes[].AisSeverity%d", i);
    int32_t level = 0, rule = 0;
    char tag[256], text[512];
    for (auto _ : state) {
        store->Clear();
        for (int i = 0; i < MESSAGES_PER_RECORD; ++i)
            store->AddMessage(1 + i % 4, 20000 + i, tags[i], "The value is outside the range the standard allows");
        for (uint32_t i = 1; i <= store->Total(); ++i)
            benchmark::DoNotOptimize(store->GetEntry(i, &level, 0, &rule, tag, sizeof tag, text, sizeof text));
    }
    state.SetItemsProcessed(state.iterations());

    delete store;
    SetTempDirectory(nullptr);
}

BENCHMARK(RecordStoreWork)->Unit(benchmark::kMicrosecond);

}  // namespace
