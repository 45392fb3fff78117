// vude_fields: builds the record of a data directory's "VUDE.PAX" as the library does and prints its numbered
// field table: each field's number, kind and path, and with --ids its property-index identifier. Only reads
// the data directory (the property index is not opened, so nothing is created there).
//
//   vude_fields [--table N] [--ids] DATA_DIR
//
// Exit status: 0 printed, 1 the schema file is missing (a damaged one ends with the library's fatal error),
// 2 wrong usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "editions/edition.h"
#include "foundation/files/file_layer.h"
#include "foundation/memory/pool.h"
#include "foundation/memory/pool_sizes.h"
#include "schema/field_path.h"
#include "schema/pax2_defined_mem_dm_schema.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_MISSING = 1;
constexpr int EXIT_USAGE = 2;

const char USAGE[] =
    "usage: vude_fields [--table N] [--ids] DATA_DIR\n"
    "  prints the numbered field table of the record that table N (default 0) of DATA_DIR/VUDE.PAX defines:\n"
    "  number, kind and path of every field, and with --ids the field's property-index identifier.\n";

// The words of the schema text form, by type code.
const char* const KIND_WORDS[MDM_TYPE_COUNT] = {
    "string", "masked", "filename", "dirname", "bool", "byte",  "short",     "long", "float",     "fixed", "date",
    "time",   "datetime", "memo",   "blob",    "array", "list", "listarray", "link", "aggregate", "table", "union",
};

struct OPTIONS {
    unsigned long table = 0;
    bool ids = false;
    const char* dataDir = nullptr;
};

bool ParseOptions(int argc, char** argv, OPTIONS* options) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--ids") == 0) {
            options->ids = true;
        } else if (strcmp(argv[i], "--table") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options->table = strtoul(argv[++i], &end, 10);
            if (*end != '\0' || options->table > UINT16_MAX) return false;
        } else if (argv[i][0] != '-' && options->dataDir == nullptr) {
            options->dataDir = argv[i];
        } else {
            return false;
        }
    }
    return options->dataDir != nullptr;
}

void PrintTable(PAX2_DEFINED_MEM_DM_SCHEMA& record, bool ids) {
    const uint16_t count = record.GetFieldCount();
    printf("# %u numbered fields\n", static_cast<unsigned>(count));
    char path[512];
    char id[512];
    for (uint16_t n = 0; n < count; ++n) {
        SCHEMA_FIELD* field = record.FieldAt(n);
        const uint16_t type = field->GetInfo()->GetType();
        record.GetProperty(n, "Name", path, sizeof path);
        printf("%5u  %-9s  %s", static_cast<unsigned>(n), type < MDM_TYPE_COUNT ? KIND_WORDS[type] : "?", path);
        if (ids) printf("  %s", GetFieldLevel1Id(field, id, sizeof id));
        printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    if (!ParseOptions(argc, argv, &options)) {
        fputs(USAGE, stderr);
        return EXIT_USAGE;
    }
    std::string schemaPath = options.dataDir;
    if (!schemaPath.empty() && schemaPath.back() != '/' && schemaPath.back() != '\\') schemaPath += "/";
    schemaPath += DATA_FILE_NAMES[DATA_FILE_SCHEMA];
    if (FileAccess(schemaPath.c_str(), 0) < 0) {
        fprintf(stderr, "vude_fields: %s not found\n", schemaPath.c_str());
        return EXIT_MISSING;
    }
    POOL pool(RECORD_POOL_SIZE);
    auto* record = new (&pool) PAX2_DEFINED_MEM_DM_SCHEMA(schemaPath.c_str(), static_cast<uint16_t>(options.table), "");
    PrintTable(*record, options.ids);
    delete record;
    return EXIT_OK;
}
