// The file-level checks.
#include "checks/aggregate_checks_runner.h"

#include <climits>
#include <cstring>

#include "checks/predot_checker.h"
#include "editions/edition.h"
#include "foundation/files/cache.h"
#include "foundation/files/temporary_file.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool_sizes.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/date_time.h"
#include "foundation/text/text.h"
#include "schema/field.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "stores/kav_temporary_file.h"
#include "stores/key_index_chain.h"
#include "stores/key_index_front.h"
#include "stores/message_processor.h"
#include "stores/record_key.h"

namespace {

// The index's block cache replaces first in, first out: the path from the root that every key of a batch
// walks must outlast the blocks that the batch's splits bring in, at any depth the index reaches.
constexpr int16_t RECORD_KEY_BUFFERS = 32;
constexpr uint16_t SIDE_WINDOW = 512;
// The key of an identity is formed here; one that does not fit an index entry takes the digest form.
constexpr size_t RECORD_KEY_SIZE = 256;
// "%f" of any double: up to 309 integer digits, a sign, the point and six decimals.
constexpr size_t DAY_TEXT_SIZE = 352;
constexpr size_t OFFSET_TEXT_SIZE = 16;
// Batches written under their numbers at most, then in plain: more than a run can write before its file
// ends it, so that only a front made smaller than its plan (its sizes in tests) ever writes plain keys. A
// batch is written full of keys (at most the most identities a file holds over the keys a batch takes: 287)
// or full of bytes, less than one key short (the most identities a file holds, each in less than an entry,
// over those bytes: at most 862 such batches), and the last one as the file ends.
constexpr int32_t MARKED_BATCH_LIMIT =
    static_cast<int32_t>(KEY_FRONT_MOST_KEYS / KEY_BATCH_KEYS +
                         KEY_FRONT_MOST_KEYS * SXREF_MAX_ENTRY / (KEY_BATCH_BYTES - SXREF_MAX_ENTRY)) +
    1;

struct AGGREGATE_MESSAGE {
    int32_t rule;
    int32_t level;
    const char* tag;
    const char* text;
};

// The message of check c is AGGREGATE_MESSAGES[c - 1].
constexpr AGGREGATE_MESSAGE AGGREGATE_MESSAGES[] = {
    {9901, 1, "FacilityId",
     "The Facility ID must be consistent throughout the file -- that is, only one Facility ID per file"},
    {9902, 1, "HospitalArrivalDate",
     "The ED Arrival year must be consistent throughout the file -- that is, only one admission year per file"},
    {9903, 1, "", "There can only be one unique Facility ID / Patient ID / Last Modified Date combination per file"},
    {9904, 4, "AisVersion", "More than one AIS Version has been used in the submission file"},
    {9905, 3, "AisPredot", "More than one version of AIS coding has been detected in the submission file"},
    {9906, 3, "AisPredot",
     "The version of AIS codes entered in the submission file have been identified as 05.  However, the "
     "AisVersion(s) submitted throughout the file do NOT contain 05."},
    {9907, 3, "AisPredot",
     "The version of AIS codes entered in the submission file have been identified as 90/95/98.  However, the "
     "only AisVersion submitted throughout the file is 05."},
};
static_assert(sizeof AGGREGATE_MESSAGES / sizeof AGGREGATE_MESSAGES[0] == 7);

// Where the first FacilityId is, when not at an offset of the side file.
constexpr int32_t FIRST_FACILITY_IN_MEMORY = -1;
constexpr int32_t FIRST_FACILITY_CUT = -2;  // only its first characters are kept

// The highest check an edition keeps a reported flag for (its flag array has one entry more).
uint16_t ReportedLimit(AGGREGATE_KIND kind) {
    switch (kind) {
        case AGGREGATE_NONE: return 0;
        case AGGREGATE_SXREF_KEYS: return 8;
        case AGGREGATE_RECORD_CHECKS: return 10;
        case AGGREGATE_FULL: break;
    }
    return AGGREGATE_REPORTED_SIZE - 1;
}

// The plain key of (facility, patient, day) in key (RECORD_KEY_SIZE bytes); false when it does not fit one
// index entry in the longest form a batch writes it in.
bool MakeRecordKey(char* key, const char* facility, const char* patient, const char* day) {
    char body[RECORD_KEY_SIZE];
    return FormatIdentityBody(body, sizeof body, facility, patient, day) &&
           IdentityFitsEntry(body, SXREF_MAX_ENTRY) &&
           FormatRecordKey(key, RECORD_KEY_SIZE, {RecordKeyPlain, 0, body});
}

// The key of identity (a plain key) as batch writes it.
char* BatchKey(char* out, int32_t batch, const char* identity) {
    RECORD_KEY plain{};
    if (!ParseRecordKey(identity, &plain) ||
        !FormatRecordKey(out, RECORD_KEY_SIZE, {RecordKeyBatch, static_cast<uint32_t>(batch), plain.body}))
        out[0] = '\0';
    return out;
}

// FNV-1a over the parts with their NULs, from two starting values: 128 bits, so that the chain behind
// one digest key practically never holds more than one identity.
void DigestParts(const char* const* parts, uint16_t count, uint64_t digest[2]) {
    constexpr uint64_t PRIME = 0x100000001b3ULL;
    digest[0] = 0xcbf29ce484222325ULL;
    digest[1] = 0x84222325cbf29ce4ULL;
    for (uint16_t i = 0; i < count; ++i) {
        const char* part = parts[i];
        for (size_t j = 0;; ++j) {
            const auto byte = static_cast<uint8_t>(part[j]);
            digest[0] = (digest[0] ^ byte) * PRIME;
            digest[1] = (digest[1] ^ static_cast<uint8_t>(byte + 0x5b)) * PRIME;
            if (byte == 0) break;
        }
    }
}

}  // namespace

KAV_AGGREGATE_CHECKS_RUNNER::KAV_AGGREGATE_CHECKS_RUNNER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* recordObject,
                                                         KAV_MESSAGE_PROCESSOR* aggregateStore)
    : record(recordObject),
      store(aggregateStore),
      enabled(0),
      keyIndexes(nullptr),
      sideFile(nullptr),
      sideTexts(nullptr),
      sideEnd(0),
      reported{},
      firstFacilityId{},
      firstFacilityOffset(FIRST_FACILITY_IN_MEMORY),
      firstFacilityPending(1),
      firstYear(0),
      firstYearPending(1),
      predotChecker(nullptr),
      reportedLimit(ReportedLimit(edition().aggregate)),
      keyFront(nullptr),
      writtenBatches(0),
      plainBatchesWritten(0),
      markedBatchLimit(MARKED_BATCH_LIMIT),
      sideFailed(0),
      batchSearches(0) {
    const AGGREGATE_KIND kind = edition().aggregate;
    if (kind == AGGREGATE_NONE) return;
    // Everything from the runner's pool, released in the reverse order by the destructor.
    POOL* pool = PoolOf();
    keyIndexes = new (pool) KEY_INDEX_CHAIN(kind == AGGREGATE_SXREF_KEYS, RECORD_KEY_BUFFERS);
    if (!keyIndexes->IsCreated()) return;
    sideFile = new (pool) KAV_TEMPORARY_FILE(TempDirectory);
    if (!sideFile->IsCreated()) return;
    // The run's own file: its failures come back here (HALT_NEVER) rather than ending the host.
    sideTexts = new (pool) BIN_CACHE(sideFile->path, OpenCreateUpdate, SIDE_WINDOW, nullptr, HALT_NEVER);
    // Emptied with the keys and read by nobody after the run.
    sideTexts->MarkScratch();
    if (!sideTexts->IsOpen()) sideFailed = 1;
    NoteSideFailure();
    if (kind == AGGREGATE_FULL) {
        predotChecker = new (pool) KAV_PREDOT_CHECKER(record);
        predotChecker->ClearFileFlags();
    }
    keyFront = new (pool) KEY_INDEX_FRONT();
}

KAV_AGGREGATE_CHECKS_RUNNER::~KAV_AGGREGATE_CHECKS_RUNNER() {
    delete keyFront;
    delete predotChecker;
    if (sideTexts != nullptr) DestroyInPool(sideTexts);
    delete sideFile;
    delete keyIndexes;
}

bool KAV_AGGREGATE_CHECKS_RUNNER::HasChecks() const {
    // Made last, once the indexes and the side file are.
    return keyFront != nullptr;
}

bool KAV_AGGREGATE_CHECKS_RUNNER::IsReady() const {
    // An edition without file-level checks needs nothing to be ready.
    return reportedLimit == 0 || (HasChecks() && !HasFailed());
}

bool KAV_AGGREGATE_CHECKS_RUNNER::HasFailed() const {
    return sideFailed != 0 || (keyIndexes != nullptr && keyIndexes->HasFailed());
}

void KAV_AGGREGATE_CHECKS_RUNNER::NoteSideFailure() {
    if (sideTexts != nullptr && sideTexts->ErrorFlag() != 0) sideFailed = 1;
}

int32_t KAV_AGGREGATE_CHECKS_RUNNER::Start(int16_t) {
    const int32_t result = Clear();
    if (HasChecks()) enabled = 1;
    return result;
}

void KAV_AGGREGATE_CHECKS_RUNNER::Stop() {
    enabled = 0;
}

int32_t KAV_AGGREGATE_CHECKS_RUNNER::Clear() {
    if (!HasChecks()) return IsReady() ? 0 : -1;
    Reset();
    return store->Clear();
}

void KAV_AGGREGATE_CHECKS_RUNNER::Reset() {
    ClearRecordKeys();
    for (uint16_t check = 0; check < AGGREGATE_REPORTED_SIZE; ++check) ClearReported(check);
    firstFacilityPending = 1;
    firstYearPending = 1;
    if (predotChecker != nullptr) predotChecker->ClearFileFlags();
}

void KAV_AGGREGATE_CHECKS_RUNNER::ClearRecordKeys() {
    if (keyIndexes != nullptr) keyIndexes->Clear();
    // The front and the long texts belong to the keys: they go with them.
    if (keyFront != nullptr) keyFront->Clear();
    writtenBatches = 0;
    plainBatchesWritten = 0;
    batchSearches = 0;
    if (sideTexts != nullptr) {
        NoteSideFailure();
        if (sideTexts->Empty() != 0) sideFailed = 1;
    }
    sideEnd = 0;
}

int16_t KAV_AGGREGATE_CHECKS_RUNNER::IsReported(uint16_t check) const {
    return check <= reportedLimit ? static_cast<int16_t>(reported[check]) : 0;
}

void KAV_AGGREGATE_CHECKS_RUNNER::SetReported(uint16_t check) {
    if (check <= reportedLimit) reported[check] = 1;
}

void KAV_AGGREGATE_CHECKS_RUNNER::ClearReported(uint16_t check) {
    if (check <= reportedLimit) reported[check] = 0;
}

int16_t KAV_AGGREGATE_CHECKS_RUNNER::CheckRecord() {
    if (enabled != 1 || !HasChecks()) return 0;
    CheckFacilityId();
    CheckArrivalYear();
    CheckRecordIdentity();
    AccumulatePredot();
    return 0;
}

void KAV_AGGREGATE_CHECKS_RUNNER::CheckFile() {
    if (predotChecker != nullptr) CheckFileAisVersions();
}

void KAV_AGGREGATE_CHECKS_RUNNER::Report(uint16_t check) {
    SetReported(check);
    const AGGREGATE_MESSAGE& message = AGGREGATE_MESSAGES[check - 1];
    store->AddMessage(message.level, message.rule, message.tag, message.text);
}

void KAV_AGGREGATE_CHECKS_RUNNER::CheckFacilityId() {
    if (IsReported(1) != 0) return;
    SCHEMA_FIELD* field = record->GetField("FacilityId");
    if (field->IsValued() != 1) return;
    const STANDARD_READ_BUFFER buffer = field->GetTextBuffer();
    const char* text = buffer.Text();
    if (firstFacilityPending != 0) {
        firstFacilityPending = 0;
        // A FacilityId too long for the buffer is compared in full from the side file; only when even that
        // cannot take it is it compared by its first characters.
        firstFacilityOffset = FIRST_FACILITY_IN_MEMORY;
        if (strlen(text) >= FIRST_FACILITY_SIZE) {
            const int32_t offset = StoreSideText(&text, 1);
            firstFacilityOffset = offset >= 0 ? offset : FIRST_FACILITY_CUT;
        }
        CopyBounded(firstFacilityId, text, FIRST_FACILITY_SIZE - 1);
        return;
    }
    bool same;
    if (firstFacilityOffset >= 0) same = SideTextEquals(firstFacilityOffset, &text, 1) == 1;
    else if (firstFacilityOffset == FIRST_FACILITY_IN_MEMORY) same = strcmp(firstFacilityId, text) == 0;
    else same = strncmp(firstFacilityId, text, FIRST_FACILITY_SIZE - 1) == 0 && strlen(text) >= FIRST_FACILITY_SIZE - 1;
    if (!same) Report(1);
}

void KAV_AGGREGATE_CHECKS_RUNNER::CheckArrivalYear() {
    if (IsReported(2) != 0) return;
    SCHEMA_FIELD* field = record->GetField("HospitalArrivalDate");
    if (field->IsValued() != 1) return;
    uint16_t year = 0, month = 0, day = 0;
    DecodeDate(field->GetDateTime(), &year, &month, &day);
    if (firstYearPending != 0) {
        firstYear = year;
        firstYearPending = 0;
    } else if (year != firstYear) {
        Report(2);
    }
}

void KAV_AGGREGATE_CHECKS_RUNNER::CheckRecordIdentity() {
    if (IsReported(3) != 0) return;
    SCHEMA_FIELD* facility = record->GetField("FacilityId");
    SCHEMA_FIELD* patient = record->GetField("PatientId");
    SCHEMA_FIELD* modified = record->GetField("LastModifiedDateTime");
    if (facility->IsValued() != 1 || patient->IsValued() != 1 || modified->IsValued() != 1) return;
    const STANDARD_READ_BUFFER facilityText = facility->GetTextBuffer();
    const STANDARD_READ_BUFFER patientText = patient->GetTextBuffer();
    char day[DAY_TEXT_SIZE];
    FormatBounded(day, sizeof day, "%f", modified->GetDateTime());
    char key[RECORD_KEY_SIZE];
    int16_t seen;
    if (MakeRecordKey(key, facilityText.Text(), patientText.Text(), day)) {
        seen = SeenRecordKey(key);
    } else {
        const char* const parts[] = {facilityText.Text(), patientText.Text(), day};
        seen = SeenLongIdentity(parts, 3);
    }
    if (seen != 0) Report(3);
}

int16_t KAV_AGGREGATE_CHECKS_RUNNER::SeenRecordKey(const char* key) {
    if (!keyFront->IsReady()) {
        // No memory for the front: every key goes straight to the index, in its plain form.
        if (KeyExists(key) == 1) return 1;
        KeySet(key, "");
        return 0;
    }
    KEY_BATCHES batches{};
    switch (keyFront->Look(key, &batches)) {
        case KeyInBatch: return 1;
        case KeyMaybeIndexed:
            if (InWrittenBatch(key, batches)) return 1;
            break;
        case KeyNeverAdded: break;
    }
    if (keyFront->Add(key)) return 0;
    WriteKeyBatch();
    keyFront->Add(key);  // an empty batch takes any key that fits one entry
    return 0;
}

bool KAV_AGGREGATE_CHECKS_RUNNER::InWrittenBatch(const char* key, const KEY_BATCHES& batches) {
    char marked[RECORD_KEY_SIZE];
    for (int32_t batch = batches.first; batch <= batches.last && batch < writtenBatches; ++batch) {
        ++batchSearches;
        if (keyIndexes->ExistsInBatch(BatchKey(marked, batch, key), batch) == 1) return true;
    }
    // The batches written in plain come after the numbered ones, in the front's count too.
    return plainBatchesWritten != 0 && batches.last >= writtenBatches && KeyExists(key) == 1;
}

void KAV_AGGREGATE_CHECKS_RUNNER::WriteKeyBatch() {
    // Every key of a batch carries the batch's number, so that the batch, written in key order, goes after
    // the numbered keys of the index one entry after another, the cost of each the same however many keys
    // went before: a key of a later batch is looked for in each batch that its filter slice took keys in,
    // which only a possible repeat needs. Past markedBatchLimit batches (more than a run of the front's own
    // sizes can write) the keys go in plain, still in key order, so that a search never costs more than that
    // many batches and one.
    int32_t count = 0;
    const char* const* keys = keyFront->Sorted(&count);
    keyIndexes->MakeRoom(count, writtenBatches);
    if (writtenBatches < markedBatchLimit) {
        char marked[RECORD_KEY_SIZE];
        for (int32_t i = 0; i < count; ++i) keyIndexes->Add(BatchKey(marked, writtenBatches, keys[i]), "");
        ++writtenBatches;
    } else {
        for (int32_t i = 0; i < count; ++i) keyIndexes->Add(keys[i], "");
        plainBatchesWritten = 1;
    }
    keyFront->EmptyBatch();
}

int16_t KAV_AGGREGATE_CHECKS_RUNNER::SeenLongIdentity(const char* const* parts, uint16_t count) {
    uint64_t digest[2];
    DigestParts(parts, count, digest);
    char digestText[RECORD_DIGEST_TEXT_SIZE];
    FormatDigestBody(digestText, digest);
    char key[RECORD_KEY_SIZE];
    char value[OFFSET_TEXT_SIZE];
    // The filter knows each digest that has a chain by the key of its number 0: a digest it has never seen
    // starts one there.
    FormatRecordKey(key, sizeof key, {RecordKeyLong, 0, digestText});
    const bool newDigest = keyFront->Look(key) == KeyNeverAdded;
    keyFront->AddToFilter(key);
    for (uint32_t chain = 0;; ++chain) {
        FormatRecordKey(key, sizeof key, {RecordKeyLong, chain, digestText});
        if (newDigest || KeyValue(value, sizeof value, key) == nullptr) break;
        if (SideTextEquals(ParseLong32(value), parts, count) == 1) return 1;
    }
    const int32_t offset = StoreSideText(parts, count);
    // Past what the side file can hold an identity is not remembered: it is never taken for another one.
    if (offset < 0) return 0;
    FormatBounded(value, sizeof value, "%ld", static_cast<long>(offset));
    KeySet(key, value);
    return 0;
}

int32_t KAV_AGGREGATE_CHECKS_RUNNER::StoreSideText(const char* const* parts, uint16_t count) {
    int64_t total = 0;
    for (uint16_t i = 0; i < count; ++i) total += static_cast<int64_t>(strlen(parts[i])) + 1;
    if (total > INT32_MAX - static_cast<int64_t>(sideEnd)) return -1;
    const int32_t offset = sideEnd;
    sideTexts->Seek(offset, SeekStart);
    for (uint16_t i = 0; i < count; ++i)
        sideTexts->Write(parts[i], 1, static_cast<int32_t>(strlen(parts[i]) + 1));
    NoteSideFailure();
    if (sideFailed != 0) return -1;
    sideEnd = static_cast<int32_t>(offset + total);
    return offset;
}

int16_t KAV_AGGREGATE_CHECKS_RUNNER::SideTextEquals(int32_t offset, const char* const* parts, uint16_t count) {
    if (offset < 0 || offset >= sideEnd) return 0;
    sideTexts->Seek(offset, SeekStart);
    for (uint16_t i = 0; i < count; ++i) {
        for (const char* in = parts[i];; ++in) {
            if (sideTexts->GetChar() != static_cast<uint8_t>(*in)) {
                // Reading may first have to write back the window's last texts.
                NoteSideFailure();
                return 0;
            }
            if (*in == '\0') break;
        }
    }
    return 1;
}

int16_t KAV_AGGREGATE_CHECKS_RUNNER::KeyExists(const char* key) {
    return keyIndexes->Exists(key);
}

char* KAV_AGGREGATE_CHECKS_RUNNER::KeyValue(char* value, int16_t size, const char* key) {
    return keyIndexes->Value(value, size, key);
}

void KAV_AGGREGATE_CHECKS_RUNNER::KeySet(const char* key, const char* value) {
    keyIndexes->MakeRoom(1, writtenBatches);
    keyIndexes->Set(key, value);
}

void KAV_AGGREGATE_CHECKS_RUNNER::AccumulatePredot() {
    if (predotChecker != nullptr) predotChecker->AccumulateRecord();
}

void KAV_AGGREGATE_CHECKS_RUNNER::CheckFileAisVersions() {
    predotChecker->DeriveFileFlags();
    CheckAisVersionGroups();
    CheckAisCodingVersions();
    Check2005CodesVersion();
    Check1998CodesVersion();
}

void KAV_AGGREGATE_CHECKS_RUNNER::CheckAisVersionGroups() {
    if (IsReported(4) == 0 && predotChecker->HasMultipleVersionGroups() == 1) Report(4);
}

void KAV_AGGREGATE_CHECKS_RUNNER::CheckAisCodingVersions() {
    if (IsReported(5) == 0 && predotChecker->due9905 != 0) Report(5);
}

void KAV_AGGREGATE_CHECKS_RUNNER::Check2005CodesVersion() {
    if (IsReported(6) == 0 && predotChecker->due9906 != 0) Report(6);
}

void KAV_AGGREGATE_CHECKS_RUNNER::Check1998CodesVersion() {
    if (IsReported(7) == 0 && predotChecker->due9907 != 0) Report(7);
}
