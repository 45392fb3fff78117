// The schema-built record: load the descriptor tree, make the factories, build and number the field tree.
// The destructor undoes the construction step by step in reverse, as the record's pool requires.
#include "schema/pax2_defined_mem_dm_schema.h"

#include "foundation/files/file_layer.h"
#include "foundation/memory/fatal_error.h"
#include "foundation/text/text.h"
#include "schema/as_text_reader.h"
#include "schema/schema_file.h"

namespace {

const char* const AS_TEXT_NAMES[] = {"astext", nullptr};
const char* const WITH_AS_TEXT_NAMES[] = {"IsSchemaWithAsText", nullptr};

}  // namespace

PAX2_DEFINED_MEM_DM_SCHEMA::PAX2_DEFINED_MEM_DM_SCHEMA(const char* schemaPath, uint16_t table,
                                                       const char* propertyPath)
    : MEM_DM_SCHEMA(nullptr, propertyPath) {
    POOL* pool = PoolOf();
    const uint32_t shortages = FileOpenShortages();
    descriptorTree = LoadSchemaTable(pool, schemaPath, table);
    if (descriptorTree == nullptr) {
        // A schema file that could not be opened for want of descriptors or memory is no fault of the data
        // files: the record stays empty, and its owner, who sees the shortage, gives it up unused.
        if (FileOpenShortages() != shortages) return;
        FatalError("Unable to load table %u from %s", static_cast<unsigned>(table), schemaPath);
    }
    blobFactory = new (pool) MEM_BLOB_DATA_INTERFACE_FACTORY();
    listFactory = new (pool) MEM_LIST_DATA_INTERFACE_FACTORY(nullptr, nullptr);
    schemaFactory = new (pool) STANDARD_SCHEMA_FACTORY(blobFactory, listFactory, pool);
    listFactory->SetSchemaFactory(schemaFactory);
    rootField = schemaFactory->CreateFieldInOwnPool(descriptorTree, nullptr);
    fieldTable = new (pool) EXPLODED_SCHEMA(rootField);
    InstallRootHandler();
    // The tree stays as built until the destructor: the paths the checks name can be resolved once. They
    // name them from the same texts for every record, so the memo finds them by address first.
    pathMemo = new (pool) TEXT_MEMO(true);
}

PAX2_DEFINED_MEM_DM_SCHEMA::~PAX2_DEFINED_MEM_DM_SCHEMA() {
    delete pathMemo;
    pathMemo = nullptr;
    delete fieldTable;
    fieldTable = nullptr;
    delete rootField;
    delete schemaFactory;
    delete listFactory;
    delete blobFactory;
    delete descriptorTree;
}

int16_t PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT::GetFieldProperty(SCHEMA_FIELD* field, const char* name, char* out,
                                                                 uint16_t length) {
    if (name != nullptr && FindName(name, AS_TEXT_NAMES) == 0) return GetAsText(field, out, length);
    return PAX2_DEFINED_MEM_DM_SCHEMA::GetFieldProperty(field, name, out, length);
}

int16_t PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT::GetFieldBoolProperty(SCHEMA_FIELD* field, const char* name) {
    if (name != nullptr && FindName(name, WITH_AS_TEXT_NAMES) == 0) return 1;
    return PAX2_DEFINED_MEM_DM_SCHEMA::GetFieldBoolProperty(field, name);
}

int16_t PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT::GetAsText(SCHEMA_FIELD* field, char* out, uint16_t length) {
    if (asTextReader == nullptr) return -1;
    return asTextReader->GetAsText(field, out, length);
}
