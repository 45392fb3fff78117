// The CSV rule tables: loading one table of many rows, as every validation run does for each of its eleven
// tables (the rows are appended, so the time grows with the rows, not with their square), and one filled
// record through all eleven tables of the data set, as every record of a run goes.
#include <benchmark/benchmark.h>


#include <cstdio>
#include <string>

#include "checks/parameter_server.h"
#include "checks/warning_checks_runner.h"
#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "include/ravok.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "schema/repeating_fields.h"
#include "stores/data_files.h"
#include "stores/field_flag_store.h"
#include "stores/message_processor.h"
#include "support/loaded_record.h"
#include "support/scratch_directory.h"

namespace {

// Set from the RAVOK_DATA_DIR macro, the directory that holds the data set's files.
const std::string DATA_DIR = RAVOK_DATA_DIR;

// A DTEARLY table of rows rows after its header, each as long as a real row.
std::string WriteTable(const std::string& directory, int64_t rows) {
    // The table is named DTEARLY.CSV in the given directory; the path is returned whether or not
    // the file could be written.
    const std::string path = directory + "/DTEARLY.CSV";
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return path;
    fputs("Field,Group,RuleId,Level,Unused,EarlierField,Unused,Message\r\n", file);
    // Rule ids run from 12000 upward, one per row, so 1000 rows take 12000 to 12999; each row ends
    // in CR LF like the header.
    for (int64_t i = 0; i < rows; ++i)
        fprintf(file,
                "HospitalProcedures[].HospitalProcedureStartDate,HospitalProcedures,%ld,2,,HospitalArrivalDate,,"
                "Hospital Procedure Start Date is earlier than ED/Hospital Arrival Date\r\n",
                static_cast<long>(12000 + i));
    fclose(file);
    return path;
}

// The table file is written once, outside the timing; each iteration builds, opens and deletes a
// table in the same 16 kB pool, so only loading is measured. Items per second is rows per second,
// and pools reports the pool count of the last table loaded.
void BM_LoadTable(benchmark::State& state) {
    const BENCH_SCRATCH scratch;
    if (scratch.Path().empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string path = WriteTable(scratch.Path(), state.range(0));
    POOL pool(16384);
    int32_t pools = 0;
    for (auto _ : state) {
        KAV_PARAMETER_SERVER* table = new (&pool) KAV_PARAMETER_SERVER();
        table->Open(path.c_str());
        pools = table->owner->PoolCount();
        delete table;
    }
    state.counters["rows"] = static_cast<double>(state.range(0));
    state.counters["pools"] = pools;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The row counts are four times apart: with appended rows, the time should grow about fourfold
// from 5000 to 20000.
BENCHMARK(BM_LoadTable)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// What a record goes through: the clean values of a realistic record, a week's stay with two diagnoses, two
// AIS codes and three procedures.
void FillRecord(MEM_DM_SCHEMA* record) {
    // Pairs of field path and text; the dates and times follow one stay in order, from the
    // incident on 23 July to discharge on 31 July.
    static const char* const VALUES[][2] = {
        {"DateOfBirth", "1970-07-25"},          {"Age", "41"},
        {"AgeUnits", "4"},                      {"Sex", "1"},
        {"IncidentDate", "2012-07-23"},         {"IncidentTime", "21:40:00"},
        {"PrimaryECode", "885.9"},              {"TransportMode", "1"},
        {"EmsNotifyDate", "2012-07-23"},        {"EmsNotifyTime", "21:45:00"},
        {"EmsArrivalDate", "2012-07-23"},       {"EmsArrivalTime", "21:55:00"},
        {"EmsLeftDate", "2012-07-23"},          {"EmsLeftTime", "22:10:00"},
        {"EmsSystolicBloodPressure", "128"},    {"EmsPulseRate", "92"},
        {"EmsGcsEye", "4"},                     {"EmsGcsVerbal", "5"},
        {"EmsGcsMotor", "6"},                   {"HospitalArrivalDate", "2012-07-24"},
        {"HospitalArrivalTime", "00:20:00"},    {"SystolicBloodPressure", "124"},
        {"PulseRate", "88"},                    {"RespiratoryRate", "18"},
        {"RespiratoryAssistance", "1"},         {"GcsEye", "4"},
        {"GcsVerbal", "5"},                     {"GcsMotor", "6"},
        {"Height", "178"},                      {"EdDischargeDisposition", "4"},
        {"EdDischargeDate", "2012-07-24"},      {"EdDischargeTime", "03:05:00"},
        {"TotalIcuDays", "2"},                  {"TotalVentilatorDays", "1"},
        {"VteProphylaxisDate", "2012-07-25"},   {"VteProphylaxisTime", "09:00:00"},
        {"HospitalDischargeDate", "2012-07-31"}, {"HospitalDischargeTime", "11:30:00"},
        {"HospitalDischargeDisposition", "1"},
    };
    // Every name must name a field of the data set, since the result of FindField is used without
    // a check.
    for (const auto& value : VALUES) record->FindField(value[0])->SetText(value[1]);
    // Members that an initialiser leaves out are null and are skipped when the item is added.
    struct ITEM {
        const char* list;
        const char* members[3][2];
    };
    static const ITEM ITEMS[] = {
        {"InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "850.1"}}},
        {"InjuryDiagnoses", {{"InjuryDiagnoses[].InjuryDiagnosis", "807.01"}}},
        {"AisCodes", {{"AisCodes[].AisPredot", "161002"}, {"AisCodes[].AisSeverity", "2"}}},
        {"AisCodes", {{"AisCodes[].AisPredot", "450201"}, {"AisCodes[].AisSeverity", "2"}}},
    };
    static const char* const PROCEDURE_DATES[] = {"2012-07-24", "2012-07-25", "2012-07-27"};
    // Appends an item, sets its members through their "List[].Member" paths, then commits; the
    // members are set between AppendItem and Commit.
    const auto add = [record](const ITEM& item) {
        auto* list = static_cast<SCHEMA_BASE_LIST_FIELD*>(record->FindField(item.list));
        list->AppendItem();
        for (const auto& member : item.members)
            if (member[0] != nullptr) record->FindField(member[0])->SetText(member[1]);
        list->Commit();
    };
    for (const ITEM& item : ITEMS) add(item);
    // Three procedures at 10:00 on days inside the stay, which runs from arrival on 24 July to
    // discharge on 31 July.
    for (const char* date : PROCEDURE_DATES)
        add({"HospitalProcedures",
             {{"HospitalProcedures[].HospitalProcedure", "87.03"},
              {"HospitalProcedures[].HospitalProcedureStartDate", date},
              {"HospitalProcedures[].HospitalProcedureStartTime", "10:00:00"}}});
}

// The store and runner come from MainPool after OpenFieldFlags and are deleted before
// CloseFieldFlags; the record is filled once, so each iteration runs the same values through every
// table.
void BM_RecordThroughAllTables(benchmark::State& state) {
    BENCH_LOADED_RECORD loaded(DATA_DIR.c_str());
    if (!loaded.Ready()) {
        state.SkipWithError("no scratch directory, or the data set does not load");
        return;
    }
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record = loaded.record;
    OpenFieldFlags(MainPool);
    auto* store = new (MainPool) KAV_MESSAGE_PROCESSOR(65535);
    auto* runner = new (MainPool) KAV_WARNING_CHECKS_RUNNER(record, store);
    FillRecord(record);
    // The clean record adds no message, so the store (whose clearing reaches the disk) is left alone.
    store->Clear();
    // The eleven tables run in a fixed order, each once per iteration.
    for (auto _ : state) {
        runner->RunDtEarlyTable();
        runner->RunDtLaterTable();
        runner->RunDtRangeTable();
        runner->RunIfValue1Table();
        runner->RunIfValue2Table();
        runner->RunIfValue3Table();
        runner->RunLosDiffTable();
        runner->RunSdtErlTmTable();
        runner->RunSdtLtrTmTable();
        runner->RunIntRangeTable();
        runner->RunTotalLosTable();
    }
    // A clean record should add no message, so a non-zero count here shows a table flagging valid
    // values.
    state.counters["messages"] = store->Total();
    delete runner;
    delete store;
    CloseFieldFlags();
}
BENCHMARK(BM_RecordThroughAllTables)->Unit(benchmark::kMicrosecond);

}  // namespace
