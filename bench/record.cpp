// The schema-built record of the data set: building it (schema load, field tree, numbering, property index)
// as each validation run does once, and blanking it as the run does before every record (root set Blank,
// then unmarked, with change notification off). The blank is measured on a record that holds a value in
// every field it can and three items in each list, and on one that is blank already.
#include <benchmark/benchmark.h>

#include <string>

#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "schema/repeating_fields.h"

namespace {

const std::string DATA_DIR = RAVOK_DATA_DIR;
constexpr int ITEMS_PER_LIST = 3;

std::string DataFile(const char* name) {
    return DATA_DIR + "/" + name;
}

PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* MakeRecord(POOL* pool) {
    return new (pool) PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT(DataFile("VUDE.PAX").c_str(), 0,
                                                             DataFile("VUDE.IDX").c_str());
}

// A value that the field's kind and range accept, tried in turn.
void FillValue(SCHEMA_FIELD* field) {
    static const char* const CANDIDATES[] = {"1", "US", "20120101", "1200", "201201011200"};
    for (const char* text : CANDIDATES)
        if (field->SetText(text) == 0) return;
}

void Fill(SCHEMA_FIELD* field);

void FillList(SCHEMA_LIST_FIELD* list) {
    for (int i = 0; i < ITEMS_PER_LIST; ++i) {
        if (list->AppendItem() < 0) return;
        Fill(list->GetCurrent());
        list->Commit();
    }
}

void Fill(SCHEMA_FIELD* field) {
    const uint16_t type = field->GetInfo()->GetType();
    if (IsScalarType(type)) {
        FillValue(field);
    } else if (type == MDM_LIST) {
        FillList(static_cast<SCHEMA_LIST_FIELD*>(field));
    } else if (IsContainerType(type)) {
        auto* container = static_cast<SCHEMA_FIELD_CONTAINER*>(field);
        for (uint16_t i = 0; i < container->GetChildCount(); ++i) Fill(container->GetChild(i));
    }
}

void Blank(PAX2_DEFINED_MEM_DM_SCHEMA& record) {
    record.rootField->SetBlank();
    record.rootField->SetModified(0);
}

void BM_BuildRecord(benchmark::State& state) {
    POOL pool(RECORD_POOL_SIZE);
    uint16_t fields = 0;
    int32_t used = 0;
    for (auto _ : state) {
        auto* record = MakeRecord(&pool);
        fields = record->GetFieldCount();
        used = pool.Used();
        delete record;
    }
    state.counters["fields"] = fields;
    state.counters["pool_bytes"] = used;
}
BENCHMARK(BM_BuildRecord)->Unit(benchmark::kMicrosecond);

// The numbered value fields that hold a value.
int32_t CountValued(const PAX2_DEFINED_MEM_DM_SCHEMA& record) {
    int32_t valued = 0;
    for (uint16_t n = 0; n < record.GetFieldCount(); ++n) {
        const SCHEMA_FIELD* field = record.FieldAt(n);
        if (IsScalarType(field->GetInfo()->GetType()) && field->IsValued() != 0) ++valued;
    }
    return valued;
}

// state.range(0): 1 to fill the record before each blank; state.range(1): 1 to leave change notification on
// (as a host may), which walks every change up the tree.
void BM_BlankRecord(benchmark::State& state) {
    POOL pool(RECORD_POOL_SIZE);
    auto* record = MakeRecord(&pool);
    record->notificationOff = state.range(1) != 0 ? 0 : 1;
    const bool filled = state.range(0) != 0;
    Fill(record->rootField);
    state.counters["valued_fields"] = filled ? CountValued(*record) : 0;
    Blank(*record);
    for (auto _ : state) {
        if (filled) {
            state.PauseTiming();
            Fill(record->rootField);
            state.ResumeTiming();
        }
        Blank(*record);
    }
    if (record->rootField->IsValued() != 0) state.SkipWithError("the record was not blanked");
    delete record;
}
BENCHMARK(BM_BlankRecord)
    ->ArgNames({"filled", "notify"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
