// The validation run. Every member is taken from the run's own pool after the run object, so the order of
// creation (field flags, record store, handler, aggregate store, processor, reader) is the order of the
// pool, and every release goes exactly the other way.
#include "validator/validator.h"

#include <cstring>

#include "checks/aggregate_checks_runner.h"
#include "editions/edition.h"
#include "foundation/csv/csv.h"
#include "foundation/files/cache.h"
#include "foundation/files/file_layer.h"
#include "foundation/files/host_call.h"
#include "foundation/files/temporary_file.h"
#include "foundation/messages/message_handler.h"
#include "foundation/port/system.h"
#include "foundation/text/buffer.h"
#include "foundation/xml_syntax/xml_document_handler.h"
#include "foundation/xml_syntax/xml_parse_manager.h"
#include "schema/field.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "stores/field_flag_store.h"
#include "stores/kav_temporary_file.h"
#include "stores/message_processor.h"
#include "validator/populater.h"
#include "validator/record_reader.h"
#include "validator/schema_message_handler.h"
#include "validator/validator_processor.h"

int32_t ResultFileLengthLimit = FILE_LENGTH_LIMIT;

namespace {

constexpr uint16_t ERROR_FILE_WINDOW = 512;
constexpr int16_t MAX_TAG_COUNT = 32767;

// The first pass's error texts, written to a file that the host names: a file that cannot be created or
// written is reported to the run (IsOpen, Finish) rather than ending the host.
class SYNTAX_ERROR_FILE_HANDLER : public TEXT_CACHE_BASED_MESSAGE_HANDLER {
public:
    explicit SYNTAX_ERROR_FILE_HANDLER(const char* path) {
        file = new (PoolOf()) TEXT_CACHE(path, OpenCreateOutput, ERROR_FILE_WINDOW, nullptr, HALT_NEVER);
    }
    ~SYNTAX_ERROR_FILE_HANDLER() override {
        DestroyInPool(file);
        file = nullptr;
    }

    bool IsOpen() const { return file->IsOpen(); }
    // Forgets the texts written so far.
    void Discard() { file->Empty(); }
    int16_t Finish() { return file->CloseChecked(); }
};

// One row per message of store: the identity columns that writeIdentity writes, then tag, level, rule id
// and text as the message store gives them back.
template <typename IDENTITY>
int16_t WriteStoreRows(CSV_WRITER* writer, KAV_MESSAGE_PROCESSOR* store, IDENTITY writeIdentity) {
    const uint32_t total = store->Total();
    for (uint32_t i = 1; i <= total; ++i) {
        int32_t level = 0;
        int32_t ruleId = 0;
        char tag[ROW_TAG_SIZE] = "";
        char text[ROW_TEXT_SIZE] = "";
        if (store->GetEntry(i, &level, 0, &ruleId, tag, sizeof tag, text, sizeof text) != 0) {
            // A store whose file failed gives no more rows: those written stay the first of the full result.
            if (store->HasFailed()) return -1;
            continue;
        }
        writeIdentity();
        writer->WriteText(tag, 0);
        writer->WriteNumber(level, 0);
        writer->WriteNumber(ruleId, 0);
        writer->WriteText(text, 0);
        writer->EndRow();
    }
    return writer->HasFailed() ? -1 : 0;
}

}  // namespace

KAV_VALIDATOR::KAV_VALIDATOR()
    : recordStore(nullptr),
      aggregateStore(nullptr),
      handler(nullptr),
      processor(nullptr),
      recordCount(0),
      reader(nullptr),
      aggregateStarted(0),
      kind(RUN_NONE),
      gaveUp(0),
      owner(CurrentProcessId()),
      submission() {}

KAV_VALIDATOR::~KAV_VALIDATOR() {
    if (OwnedHere()) End();
}

bool KAV_VALIDATOR::OwnedHere() const {
    return owner == CurrentProcessId();
}

// ---------------------------------------------------------------- building and taking down

int16_t KAV_VALIDATOR::BuildMembers(int16_t maxLevel) {
    POOL* pool = PoolOf();
    if (OpenFieldFlags(pool) != 0) return -1;
    // The level arrives as a short; the stores compare it as an unsigned number, as the host's value always was.
    const uint16_t keep = static_cast<uint16_t>(maxLevel);
    recordStore = new (pool) KAV_MESSAGE_PROCESSOR(keep);
    handler = new (pool) KAV_SCHEMA_MESSAGE_HANDLER(recordStore);
    if (edition().aggregate != AGGREGATE_NONE) aggregateStore = new (pool) KAV_MESSAGE_PROCESSOR(keep);
    processor = new (pool) KAV_VALIDATOR_PROCESSOR(recordStore, aggregateStore);
    if (recordStore->IsReady() && (aggregateStore == nullptr || aggregateStore->IsReady()) && processor->IsReady() &&
        !ScratchFailed())
        return 0;
    ReleaseMembers();
    return -1;
}

void KAV_VALIDATOR::ReleaseMembers() {
    delete processor;
    processor = nullptr;
    delete aggregateStore;
    aggregateStore = nullptr;
    delete handler;
    handler = nullptr;
    delete recordStore;
    recordStore = nullptr;
    CloseFieldFlags();
    aggregateStarted = 0;
    kind = RUN_NONE;
}

bool KAV_VALIDATOR::ShortageMet() const {
    return ShortageInHostCall();
}

bool KAV_VALIDATOR::ScratchFailed() const {
    return ShortageMet() || FieldFlagsFailed() || (recordStore != nullptr && recordStore->HasFailed()) ||
           (aggregateStore != nullptr && aggregateStore->HasFailed()) ||
           (processor != nullptr && processor->HasFailed()) ||
           (reader != nullptr && reader->populater != nullptr && reader->populater->HasFailed());
}

bool KAV_VALIDATOR::GiveUpOnScratchFailure() {
    if (gaveUp != 0) return true;
    if (kind == RUN_NONE || !ScratchFailed()) return false;
    const RUN_KIND open = kind;
    End();
    kind = open;
    gaveUp = 1;
    return true;
}

void KAV_VALIDATOR::End() {
    switch (kind) {
    case RUN_HOST_RECORD:
        StopMdmValidating();
        break;
    case RUN_FILE:
        Close();
        break;
    case RUN_NONE:
        break;
    }
}

void KAV_VALIDATOR::BeginRecord() {
    ClearFieldFlags();
    recordStore->Clear();
    ++recordCount;
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record = processor->record;
    record->notificationOff = 1;
    SCHEMA_FIELD* root = record->GetRootField();
    root->SetBlank();
    root->SetModified(0);
}

// ---------------------------------------------------------------- file runs

int16_t KAV_VALIDATOR::Open(const char* xmlPath, int16_t maxLevel, const char* csvPath, int16_t aggregate) {
    if (kind != RUN_NONE || xmlPath == nullptr) return -1;
    // Refused before the first pass, which makes the result file: a refused call changes nothing.
    if (TemporaryDirectoryTakesFiles(TempDirectory) == 0) return -1;
    POOL* pool = PoolOf();
    recordCount = 0;
    // Without a result file the first pass's texts go to a scratch file, deleted at once: the host gets no text.
    KAV_TEMPORARY_FILE* scratch = nullptr;
    const char* errorPath = csvPath;
    if (errorPath == nullptr) {
        scratch = new (pool) KAV_TEMPORARY_FILE(TempDirectory);
        errorPath = scratch->IsCreated() ? scratch->path : nullptr;
    }
    const int16_t syntax = CheckXmlSyntax(pool, xmlPath, errorPath);
    delete scratch;
    if (syntax == SYNTAX_ERROR_FILE_FAILED || syntax == SYNTAX_FILE_TOO_LARGE || syntax == SYNTAX_FILE_SHORTAGE)
        return -1;
    if (syntax < 0) return -2;

    if (BuildMembers(maxLevel) != 0) return -1;
    reader = new (pool) KAV_XML_TO_MANY_MEM_DMS(processor, handler);
    reader->Open(xmlPath);
    // The file the reader holds, not a name the host may rename or reach otherwise after a change of
    // directory, is the one no document may be written over.
    if (reader->rootSeen == 0 || FileIdOf(reader->input->Handle(), &submission) != 0) {
        ReleaseFileMembers();
        return -1;
    }
    if (aggregate != 0) {
        StartAggregateComputing(0);
        aggregateStarted = 1;
    }
    if (ScratchFailed()) {
        ReleaseFileMembers();
        return -1;
    }
    kind = RUN_FILE;
    return 0;
}

int16_t KAV_VALIDATOR::ValidateNextRecord() {
    if (kind != RUN_FILE || gaveUp != 0) return -1;
    const int16_t result = ReadRecord();
    return GiveUpOnScratchFailure() ? -1 : result;
}

int16_t KAV_VALIDATOR::ReadRecord() {
    BeginRecord();
    const int16_t result = reader->ReadNextRecord();
    if (ScratchFailed()) return -1;
    return reader->recordsEnded != 0 ? -2 : result;
}

void KAV_VALIDATOR::Close() {
    if (kind != RUN_FILE) return;
    if (aggregateStarted != 0) StopAggregateComputing();
    ReleaseFileMembers();
}

bool KAV_VALIDATOR::NamesSubmission(const char* path) const {
    return kind == RUN_FILE && FileLeadsTo(path, submission) != 0;
}

void KAV_VALIDATOR::ReleaseFileMembers() {
    if (reader != nullptr) {
        reader->CloseInput();
        delete reader;
        reader = nullptr;
    }
    ReleaseMembers();
}

int32_t KAV_VALIDATOR::ValidateFile(const char* xmlPath, const char* csvPath, int32_t, int16_t* completed,
                                    int16_t maxLevel) {
    return ValidateAllRecords(xmlPath, csvPath, completed, maxLevel);
}

int32_t KAV_VALIDATOR::ValidateFileWithModeOptions(const char* xmlPath, const char* csvPath, int32_t,
                                                   int16_t* completed, int16_t maxLevel, int16_t mode) {
    return ValidateAllRecordsWithModes(xmlPath, csvPath, completed, maxLevel, mode);
}

int32_t KAV_VALIDATOR::ValidateAllRecords(const char* xmlPath, const char* csvPath, int16_t* completed,
                                          int16_t maxLevel) {
    return RunWholeFile(xmlPath, csvPath, completed, maxLevel, 1);
}

int32_t KAV_VALIDATOR::ValidateAllRecordsWithModes(const char* xmlPath, const char* csvPath, int16_t* completed,
                                                   int16_t maxLevel, int16_t mode) {
    if (edition().aggregate == AGGREGATE_NONE) return -1;
    return RunWholeFile(xmlPath, csvPath, completed, maxLevel, mode);
}

int32_t KAV_VALIDATOR::RunWholeFile(const char* xmlPath, const char* csvPath, int16_t* completed,
                                    int16_t maxLevel, int16_t mode) {
    if (xmlPath == nullptr || csvPath == nullptr) return -1;
    // The result file is created anew before the submission is read: naming the submission (by any path
    // or link) would empty it.
    if (FileSame(xmlPath, csvPath) != 0) return -1;
    const bool recordRows = mode == 1 || mode == 3;
    const bool fileLevel = mode == 2 || mode == 3;
    const int16_t opened = Open(xmlPath, maxLevel, csvPath, fileLevel ? 1 : 0);
    if (opened < 0) return opened;
    // Created anew over what the first pass wrote.
    CSV_WRITER* writer = OpenResultFile(PoolOf(), csvPath);
    if (writer == nullptr) {
        Close();
        return -1;
    }
    int32_t records = 0;
    int16_t next = -1;
    // A result file that fails is a failed call: reading on would only check records nobody sees.
    bool written = true;
    while (written && (next = ReadRecord()) >= 0) {
        ++records;
        if (recordRows) written = WriteRecordMessages(writer, records) == 0;
    }
    // A reading that broke off still gets the file-level checks over the records read; a run whose scratch
    // files failed has nothing trustworthy to check them with.
    if (written && fileLevel && !ScratchFailed()) {
        if (edition().aggregate == AGGREGATE_FULL) RunFileAggregateChecks();
        written = WriteAggregateMessages(writer) == 0;
    }
    // The writer came from the run's pool after the members: it goes first, then the members with their
    // scratch files.
    const bool scratchFailed = ScratchFailed();
    written = CloseResultFile(writer) == 0 && written && !scratchFailed;
    Close();
    if (!written) return -1;
    if (next == -2 && completed != nullptr) *completed = 1;
    return records;
}

void KAV_VALIDATOR::RunFileAggregateChecks() {
    if (processor != nullptr && processor->aggregateRunner != nullptr) processor->aggregateRunner->CheckFile();
}

// ---------------------------------------------------------------- host-filled records

int32_t KAV_VALIDATOR::StartMdmValidating(int16_t maxLevel) {
    if (kind != RUN_NONE || gaveUp != 0) return -1;
    recordCount = 0;
    if (BuildMembers(maxLevel) != 0) return -1;
    kind = RUN_HOST_RECORD;
    return 0;
}

int32_t KAV_VALIDATOR::ValidateMdmRecord(MEM_DM_SCHEMA* host) {
    if (kind == RUN_NONE || gaveUp != 0 || host == nullptr || host->GetRootField() == nullptr) return -1;
    // The own record is blanked first, so a host passing the run's own record gets a blank record checked.
    BeginRecord();
    processor->record->GetRootField()->Assign(*host->GetRootField());
    processor->ProcessRecord(recordCount);
    return GiveUpOnScratchFailure() ? -1 : 0;
}

void KAV_VALIDATOR::StopMdmValidating() {
    if (kind != RUN_HOST_RECORD) return;
    ReleaseMembers();
}

// ---------------------------------------------------------------- queries

int32_t KAV_VALIDATOR::NumMessages(int16_t level) {
    if (recordStore == nullptr) return 0;
    if (level == 0) return static_cast<int32_t>(recordStore->Total());
    return static_cast<int32_t>(recordStore->CountOf(level));
}

int32_t KAV_VALIDATOR::ReadEntry(KAV_MESSAGE_PROCESSOR* store, int32_t index, int32_t* level, int32_t* ruleId,
                                 char* tag, int16_t tagSize, char* text, int16_t textSize) {
    int32_t entryLevel = 0;
    int32_t entryRule = 0;
    int32_t result = index >= 1 ? store->GetEntry(static_cast<uint32_t>(index), &entryLevel, 0, &entryRule, tag,
                                                  tagSize, text, textSize)
                                : -1;
    // Reading may write back what the store still held in memory: a failure there ends the run too.
    if (GiveUpOnScratchFailure()) result = -1;
    if (level != nullptr) *level = entryLevel;
    if (ruleId != nullptr) *ruleId = entryRule;
    return result;
}

int32_t KAV_VALIDATOR::GetMessageEntry(int32_t index, int32_t* level, int32_t, int32_t* ruleId, char* tag,
                                       int16_t tagSize, char* text, int16_t textSize) {
    if (recordStore == nullptr) return -1;
    return ReadEntry(recordStore, index, level, ruleId, tag, tagSize, text, textSize);
}

int32_t KAV_VALIDATOR::GetMessageEntryTagName(int32_t index, char* buf, int16_t size) {
    char text[ROW_TEXT_SIZE];
    return GetMessageEntry(index, nullptr, 0, nullptr, buf, size, text, sizeof text);
}

int16_t KAV_VALIDATOR::CountMessagesForTag(const char* tag) {
    if (recordStore == nullptr || tag == nullptr) return 0;
    int16_t count = 0;
    const uint32_t total = recordStore->Total();
    for (uint32_t i = 1; i <= total && count < MAX_TAG_COUNT; ++i) {
        char entryTag[ROW_TAG_SIZE];
        char text[ROW_TEXT_SIZE];
        if (recordStore->GetEntry(i, nullptr, 0, nullptr, entryTag, sizeof entryTag, text, sizeof text) == 0 &&
            strcmp(entryTag, tag) == 0)
            ++count;
    }
    // A store that failed while it was read has no count to give, and the run ends.
    return GiveUpOnScratchFailure() ? 0 : count;
}

int32_t KAV_VALIDATOR::GetFieldValue(const char* path, char* buf, int16_t size) {
    if (processor == nullptr || path == nullptr || buf == nullptr || size < 1) return -1;
    SCHEMA_FIELD* field = processor->record->FindField(path);
    if (field == nullptr) return -1;
    EXTERNAL_BUFFER buffer(buf, static_cast<uint16_t>(size));
    field->GetText(buffer);
    return 0;
}

PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* KAV_VALIDATOR::Schema() {
    return processor != nullptr ? processor->record : nullptr;
}

// ---------------------------------------------------------------- file-level checks

int32_t KAV_VALIDATOR::StartAggregateComputing(int16_t reserved) {
    if (gaveUp != 0) return -1;
    if (processor == nullptr || processor->aggregateRunner == nullptr) return 0;
    const int32_t result = processor->aggregateRunner->Start(reserved);
    return GiveUpOnScratchFailure() ? -1 : result;
}

void KAV_VALIDATOR::StopAggregateComputing() {
    if (processor != nullptr && processor->aggregateRunner != nullptr) processor->aggregateRunner->Stop();
}

int32_t KAV_VALIDATOR::ClearAggregateData() {
    if (gaveUp != 0) return -1;
    if (processor == nullptr || processor->aggregateRunner == nullptr) return 0;
    const int32_t result = processor->aggregateRunner->Clear();
    return GiveUpOnScratchFailure() ? -1 : result;
}

int32_t KAV_VALIDATOR::NumAggregateMessages(int16_t) {
    return aggregateStore != nullptr ? static_cast<int32_t>(aggregateStore->Total()) : 0;
}

int32_t KAV_VALIDATOR::GetAggregateMessageEntry(int32_t index, int32_t* level, int32_t, int32_t* ruleId, char* tag,
                                                int16_t tagSize, char* text, int16_t textSize) {
    // Without file-level checks there is no entry, and nothing is written.
    if (aggregateStore == nullptr) return -1;
    return ReadEntry(aggregateStore, index, level, ruleId, tag, tagSize, text, textSize);
}

// ---------------------------------------------------------------- the first pass and the result file

int16_t KAV_VALIDATOR::CheckXmlSyntax(POOL* pool, const char* xmlPath, const char* errorPath) {
    if (errorPath == nullptr) return SYNTAX_ERROR_FILE_FAILED;
    // Refused before the file is read, and before errorPath is touched: a refused call changes nothing. The
    // record reader's 32-bit positions could not follow the file to its end.
    if (FileBeyondLimit(xmlPath) != 0) return SYNTAX_FILE_TOO_LARGE;
    auto* errors = new (pool) SYNTAX_ERROR_FILE_HANDLER(errorPath);
    if (!errors->IsOpen()) {
        delete errors;
        return SYNTAX_ERROR_FILE_FAILED;
    }
    auto* manager = new (pool) XML_PARSE_MANAGER(errors);
    auto* document = new (pool) BASIC_XML_DOCUMENT_HANDLER();
    manager->documentHandler = document;
    const uint32_t shortages = FileOpenShortages();
    const int16_t result = manager->ParseFile(xmlPath);
    delete document;
    delete manager;
    // A file that could not be opened for want of descriptors or memory is not missing: its text would say
    // so, and it is not kept.
    const bool shortage = result < 0 && FileOpenShortages() != shortages;
    if (shortage) errors->Discard();
    const int16_t written = errors->Finish();
    delete errors;
    if (written != 0) return SYNTAX_ERROR_FILE_FAILED;
    return shortage ? SYNTAX_FILE_SHORTAGE : result;
}

CSV_WRITER* KAV_VALIDATOR::OpenResultFile(POOL* pool, const char* csvPath) {
    if (csvPath == nullptr) return nullptr;
    auto* writer = new (pool) CSV_WRITER(csvPath, 0, HALT_NEVER);
    if (writer->IsOpen()) {
        // Whole rows only, even when a fatal error ends the process in the middle of a row.
        writer->KeepWholeRows();
        writer->LimitLength(ResultFileLengthLimit);
        return writer;
    }
    delete writer;
    return nullptr;
}

int16_t KAV_VALIDATOR::CloseResultFile(CSV_WRITER* writer) {
    if (writer == nullptr) return -1;
    const int16_t result = writer->Close();
    delete writer;
    return result;
}

int16_t KAV_VALIDATOR::WriteRecordMessages(CSV_WRITER* writer, int32_t recordNumber) {
    if (processor == nullptr || writer == nullptr) return -1;
    // Looked up for every record, messages or not: a record definition without them is a fault of the data files.
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record = processor->record;
    SCHEMA_FIELD* facility = record->GetField("FacilityId");
    SCHEMA_FIELD* patient = record->GetField("PatientId");
    return WriteStoreRows(writer, recordStore, [&] {
        writer->WriteText(facility->GetTextBuffer().Text(), 0);
        writer->WriteText(patient->GetTextBuffer().Text(), 0);
        writer->WriteNumber(recordNumber, 0);
    });
}

int16_t KAV_VALIDATOR::WriteAggregateMessages(CSV_WRITER* writer) {
    if (writer == nullptr) return -1;
    if (aggregateStore == nullptr) return writer->HasFailed() ? -1 : 0;
    return WriteStoreRows(writer, aggregateStore, [&] {
        writer->WriteText(AGGREGATE_ROW_FACILITY, 0);
        writer->WriteText(AGGREGATE_ROW_PATIENT, 0);
        writer->WriteText(AGGREGATE_ROW_RECORD, 0);
    });
}
