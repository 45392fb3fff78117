// The validator processor. The runners and the code-to-text reader come from the processor's pool after it
// and go back in the reverse order; the record lives in a heap pool of its own, so its size never
// competes with the run's other objects.
#include "validator/validator_processor.h"

#include "checks/aggregate_checks_runner.h"
#include "checks/warning_checks_runner.h"
#include "editions/edition.h"
#include "foundation/files/file_layer.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/memory/pool_sizes.h"
#include "schema/as_text_reader.h"
#include "schema/field_info.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "schema/repeating_fields.h"
#include "stores/message_processor.h"
#include "validator/lifetime.h"

namespace {

// The level and text of a list with more items than its limit.
constexpr int32_t TOO_MANY_ITEMS_LEVEL = 2;
constexpr int32_t TOO_MANY_ITEMS_RULE = 0;
constexpr const char* TOO_MANY_ITEMS_TEXT = "Too many items";

// The absolute path of a data file: the record keeps its paths, so they must not depend on a current
// directory that the host may change later. A path that cannot be made absolute is kept as it is.
char* FullDataFilePath(DATA_FILE file, char* out) {
    char path[DATA_PATH_SIZE];
    MakeDataFilePath(DATA_FILE_NAMES[file], path);
    if (FullFilePath(out, path, DATA_PATH_SIZE) != 0) MakeDataFilePath(DATA_FILE_NAMES[file], out);
    return out;
}

}  // namespace

KAV_VALIDATOR_PROCESSOR::KAV_VALIDATOR_PROCESSOR(KAV_MESSAGE_PROCESSOR* records, KAV_MESSAGE_PROCESSOR* aggregates)
    : recordStore(records),
      aggregateStore(aggregates),
      asTextReader(nullptr),
      record(nullptr),
      recordPool(nullptr),
      recordNumber(0),
      warningRunner(nullptr),
      aggregateRunner(nullptr),
      shortages(FileOpenShortages()) {
    LoadDataFiles();
}

KAV_VALIDATOR_PROCESSOR::~KAV_VALIDATOR_PROCESSOR() {
    UnloadDataFiles();
}

bool KAV_VALIDATOR_PROCESSOR::ShortageMet() const {
    return FileOpenShortages() != shortages;
}

bool KAV_VALIDATOR_PROCESSOR::IsReady() const {
    return !ShortageMet() && warningRunner != nullptr && warningRunner->IsReady() &&
           (aggregateStore == nullptr || (aggregateRunner != nullptr && aggregateRunner->IsReady()));
}

bool KAV_VALIDATOR_PROCESSOR::HasFailed() const {
    return (warningRunner != nullptr && warningRunner->HasFailed()) ||
           (aggregateRunner != nullptr && aggregateRunner->HasFailed());
}

void KAV_VALIDATOR_PROCESSOR::LoadDataFiles() {
    char schemaPath[DATA_PATH_SIZE];
    char propertyPath[DATA_PATH_SIZE];
    FullDataFilePath(DATA_FILE_SCHEMA, schemaPath);
    FullDataFilePath(DATA_FILE_PROPERTIES, propertyPath);
    recordPool = new POOL(RECORD_POOL_SIZE);
    record = new (recordPool) PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT(schemaPath, 0, propertyPath);
    // The runners resolve their fields in a whole record: without one (or with an index missing) there is
    // nothing to build them on, and the run gives up.
    if (ShortageMet()) return;

    POOL* pool = PoolOf();
    char codeTextPath[DATA_PATH_SIZE];
    asTextReader =
        new (pool) AS_TEXT_READER(record, MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_CODE_TEXT], codeTextPath), 0);
    record->asTextReader = asTextReader;
    warningRunner = new (pool) KAV_WARNING_CHECKS_RUNNER(record, recordStore);
    if (ShortageMet()) return;
    if (aggregateStore != nullptr) aggregateRunner = new (pool) KAV_AGGREGATE_CHECKS_RUNNER(record, aggregateStore);
}

void KAV_VALIDATOR_PROCESSOR::UnloadDataFiles() {
    delete aggregateRunner;
    aggregateRunner = nullptr;
    delete warningRunner;
    warningRunner = nullptr;
    if (record != nullptr) record->asTextReader = nullptr;
    delete asTextReader;
    asTextReader = nullptr;
    delete record;
    record = nullptr;
    delete recordPool;
    recordPool = nullptr;
}

int16_t KAV_VALIDATOR_PROCESSOR::ProcessRecord(int32_t number) {
    recordNumber = number;
    warningRunner->CheckRecord();
    CheckListSizes();
    if (aggregateRunner != nullptr) aggregateRunner->CheckRecord();
    return 0;
}

int16_t KAV_VALIDATOR_PROCESSOR::CheckListSize(const char* listPath, uint32_t limit) {
    SCHEMA_FIELD* field = record->GetField(listPath);
    if (field->GetInfo() == nullptr || !IsRepeatingType(field->GetInfo()->GetType()))
        FatalError("Field %s is not a list", listPath);
    const uint32_t count = static_cast<uint32_t>(static_cast<SCHEMA_REPEATING_FIELD*>(field)->GetCount());
    if (count <= limit) return 0;
    recordStore->AddMessage(TOO_MANY_ITEMS_LEVEL, TOO_MANY_ITEMS_RULE, listPath, TOO_MANY_ITEMS_TEXT);
    return -1;
}

int16_t KAV_VALIDATOR_PROCESSOR::CheckListSizes() {
    const EDITION_PROFILE& profile = edition();
    for (uint16_t i = 0; i < profile.listLimitCount; ++i)
        CheckListSize(profile.listLimits[i].path, profile.listLimits[i].limit);
    return 0;
}
