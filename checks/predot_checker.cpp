// The AIS predot checker and the warning runner's predot check.
#include "checks/predot_checker.h"

#include "checks/warning_checks_runner.h"
#include "editions/edition.h"
#include "foundation/files/cache.h"
#include "foundation/port/c_locale.h"
#include "schema/field.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "schema/repeating_fields.h"
#include "stores/data_files.h"
#include "stores/kav_sxref.h"

namespace {

// The index is searched twice for every AIS code of every record. Its blocks are replaced first in, first
// out, so with few buffers the root itself is read again for most searches; with these a small predot
// index stays in memory whole after the first records, and a larger one keeps its upper levels longer.
constexpr int16_t LOOKUP_BUFFERS = 16;
// "%s.%d.1": a coding, a 32-bit number and the suffix fit many times over.
constexpr size_t LOOKUP_KEY_SIZE = 64;
constexpr const char* PREDOT_TAG = "AisCodes[].AisPredot";
constexpr int32_t AIS_2005_VERSION = 6;
// The edition before the file part compared the codes with AIS 98 only.
constexpr int32_t RECORD_ONLY_1998_VERSION = 5;

// The group of an AisVersion value, or -1 for a value that belongs to none.
int GroupOf(int32_t version) {
    if (version == 1) return 0;
    if (version == 2) return 1;
    if (version >= 3 && version <= 5) return 2;
    if (version == AIS_2005_VERSION) return 3;
    return -1;
}

}  // namespace

KAV_PREDOT_CHECKER::KAV_PREDOT_CHECKER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* recordObject)
    : record(recordObject),
      due7004(0),
      due7005(0),
      due7006(0),
      due9906(0),
      due9907(0),
      seen1998(0),
      seen2005(0),
      due9905(0),
      groupSeen{},
      lookup(nullptr),
      cache{} {
    char path[DATA_PATH_SIZE];
    MakeDataFilePath(DATA_FILE_NAMES[DATA_FILE_PREDOT_LOOKUP], path);
    // Read only in every edition: the lookup is never written, and opening it for update would lock every
    // other process out of the installation's data file (and fail, fatally, on a read-only installation).
    lookup = new (PoolOf()) KAV_SXREF(path, LOOKUP_BUFFERS, OpenRead, 0);
}

KAV_PREDOT_CHECKER::~KAV_PREDOT_CHECKER() {
    delete lookup;
}

void KAV_PREDOT_CHECKER::ClearRecordFlags() {
    due7004 = 0;
    due7005 = 0;
    due7006 = 0;
}

KAV_PREDOT_CHECKER::CODINGS_FOUND KAV_PREDOT_CHECKER::FindCodings() {
    SCHEMA_FIELD* version = record->GetField("AisVersion");
    CODINGS_FOUND result{version->GetLong(), version->IsValued(), 0, 0};
    auto* codes = static_cast<SCHEMA_REPEATING_FIELD*>(record->GetField("AisCodes"));
    SCHEMA_FIELD* predot = record->GetField(PREDOT_TAG);
    for (int16_t at = codes->First(); at >= 0; at = codes->Next()) {
        if (predot->IsValued() != 1) continue;
        const uint8_t codings = CodingsOf(static_cast<int32_t>(predot->GetLong()));
        if ((codings & CODED_1998) != 0) result.found1998 = 1;
        if ((codings & CODED_2005) != 0) result.found2005 = 1;
    }
    return result;
}

void KAV_PREDOT_CHECKER::CheckRecord() {
    const CODINGS_FOUND codings = FindCodings();
    if (codings.found1998 != 0 && codings.found2005 != 0) due7006 = 1;
    if (edition().predot == PREDOT_RECORD_ONLY) {
        if (codings.aisVersion == RECORD_ONLY_1998_VERSION && codings.found2005 != 0) due7004 = 1;
        else if (codings.aisVersion == AIS_2005_VERSION && codings.found1998 != 0) due7005 = 1;
        return;
    }
    if (codings.aisVersionValued != 1) return;
    if (codings.aisVersion != AIS_2005_VERSION && codings.found2005 != 0) due7004 = 1;
    else if (codings.aisVersion == AIS_2005_VERSION && codings.found1998 != 0) due7005 = 1;
}

void KAV_PREDOT_CHECKER::ClearFileFlags() {
    due9906 = 0;
    due9907 = 0;
    seen1998 = 0;
    seen2005 = 0;
    due9905 = 0;
    for (uint16_t& seen : groupSeen) seen = 0;
}

void KAV_PREDOT_CHECKER::AccumulateRecord() {
    const CODINGS_FOUND codings = FindCodings();
    if (codings.found1998 != 0) seen1998 = 1;
    if (codings.found2005 != 0) seen2005 = 1;
    if (codings.aisVersionValued != 1) return;
    const int group = GroupOf(codings.aisVersion);
    if (group >= 0) groupSeen[group] = 1;
}

void KAV_PREDOT_CHECKER::DeriveFileFlags() {
    const uint16_t* group = groupSeen;
    if (group[3] == 0 && seen2005 != 0) due9906 = 1;
    else if (group[3] != 0 && group[2] == 0 && seen1998 != 0) due9907 = 1;
    if (seen1998 != 0 && seen2005 != 0) due9905 = 1;
}

int16_t KAV_PREDOT_CHECKER::HasMultipleVersionGroups() {
    uint16_t seen = 0;
    for (uint16_t flag : groupSeen) seen += flag != 0 ? 1 : 0;
    return seen >= 2 ? 1 : 0;
}

void KAV_PREDOT_CHECKER::LookupCode(const char* coding, int16_t* found, SCHEMA_FIELD* field) {
    if (IsCodeOf(coding, static_cast<int32_t>(field->GetLong())) == 1) *found = 1;
}

int16_t KAV_PREDOT_CHECKER::IsCodeOf(const char* coding, int32_t code) {
    char key[LOOKUP_KEY_SIZE];
    FormatBounded(key, sizeof key, "%s.%d.1", coding, static_cast<int>(code));
    return lookup->Exists(key) == 1 ? 1 : 0;
}

uint8_t KAV_PREDOT_CHECKER::CodingsOf(int32_t code) {
    uint32_t hash = static_cast<uint32_t>(code) * 2654435761U;
    hash ^= hash >> 16;
    CACHED_CODE& slot = cache[hash % PREDOT_CACHE_SIZE];
    if (slot.known != 0 && slot.code == code) return slot.codings;
    uint8_t codings = 0;
    if (IsCodeOf("1998", code) == 1) codings |= CODED_1998;
    if (IsCodeOf("2005", code) == 1) codings |= CODED_2005;
    slot = {code, codings, 1};
    return codings;
}

void KAV_WARNING_CHECKS_RUNNER::CheckPredotVersions() {
    predotChecker->ClearRecordFlags();
    predotChecker->CheckRecord();
    if (predotChecker->due7005 != 0)
        AddMessage(3, 7005, PREDOT_TAG, "AIS PreDot codes are version AIS 1998 but do not match the AIS Version used");
    if (predotChecker->due7004 != 0)
        AddMessage(3, 7004, PREDOT_TAG, "AIS PreDot codes are version AIS 2005 but do not match the AIS Version used");
    if (predotChecker->due7006 != 0)
        AddMessage(4, 7006, PREDOT_TAG, "Both AIS 2005 and AIS 1998 versions have been detected in the same record");
}
