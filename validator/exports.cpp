// The exports that drive a validation run (a whole file, a file record by record, or host-filled records)
// and read its results. Each is a thin shell over the current run. Whatever the order of the host's calls,
// they never act on a run that is not open: with none open they answer their failure value and touch
// nothing, a start ends the open run first, and a whole-file call or a failed start leaves no run open.
// Every buffer and pointer the host passes is checked before anything is written through it, and no C++
// exception leaves an export: each runs in HostEntry, the boundary that also begins the call's count of
// refused opens.
#include <cstdint>

#include "editions/edition.h"
#include "foundation/files/host_call.h"
#include "foundation/memory/pool.h"
#include "include/ravok.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "validator/lifetime.h"
#include "validator/validator.h"
#include "validator/xml_field_writer.h"

KAV_VALIDATOR* CurrentValidator = nullptr;

namespace {

// The tag buffer of the message queries: the host is not given the tag there.
constexpr int16_t QUERY_TAG_SIZE = 256;

// The open run, or null; a run inherited through fork() is not this process's to use.
KAV_VALIDATOR* OpenRun() {
    KAV_VALIDATOR* run = CurrentValidator;
    return run != nullptr && run->OwnedHere() ? run : nullptr;
}

// The open run when it is of that kind, or null.
KAV_VALIDATOR* OpenRunOf(RUN_KIND kind) {
    KAV_VALIDATOR* run = OpenRun();
    return run != nullptr && run->kind == kind ? run : nullptr;
}

// A new run for a start, the open one ended first; null when the library is not attached or has no
// directories yet (no data file could be found, and no scratch or result file is made then).
KAV_VALIDATOR* NewRun() {
    if (DirectoriesStored == 0) return nullptr;
    EndCurrentRun();
    return MainPool != nullptr ? new (MainPool) KAV_VALIDATOR() : nullptr;
}

bool HasFileLevelChecks() {
    return edition().aggregate != AGGREGATE_NONE;
}

// A host buffer that can take at least the terminating NUL.
bool Usable(const char* buf, int16_t size) {
    return buf != nullptr && size >= 1;
}

using ENTRY_QUERY = int32_t (KAV_VALIDATOR::*)(int32_t, int32_t*, int32_t, int32_t*, char*, int16_t, char*, int16_t);

// A message entry of the open run, into the host's outputs; refused (-1, nothing written) without a run or
// with an output the host did not give.
int32_t QueryEntry(ENTRY_QUERY query, int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId, char* text,
                   int16_t textSize) {
    KAV_VALIDATOR* run = OpenRun();
    if (run == nullptr || level == nullptr || ruleId == nullptr || !Usable(text, textSize)) return -1;
    char tag[QUERY_TAG_SIZE];
    return (run->*query)(index, level, reserved, ruleId, tag, sizeof tag, text, textSize);
}

}  // namespace

void EndCurrentRun() {
    KAV_VALIDATOR* run = CurrentValidator;
    if (run == nullptr) return;
    CurrentValidator = nullptr;
    // An inherited run is left to the parent that owns it: its memory goes with this process.
    if (!run->OwnedHere()) return;
    run->End();
    delete run;
}

// ---------------------------------------------------------------- whole files

int32_t ValidateVudeFile(const char* xmlPath, const char* csvPath, int32_t reserved, int16_t* completed,
                         int16_t maxLevel) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        KAV_VALIDATOR* run = NewRun();
        if (run == nullptr) return -1;
        const int32_t result = run->ValidateFile(xmlPath, csvPath, reserved, completed, maxLevel);
        delete run;
        return result;
    });
}

int32_t ValidateVudeFileWithModeOptions(const char* xmlPath, const char* csvPath, int32_t reserved,
                                        int16_t* completed, int16_t maxLevel, int16_t mode) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        // An edition without file-level checks has no such call: it does nothing at all, not even end a run.
        if (!HasFileLevelChecks()) return -1;
        KAV_VALIDATOR* run = NewRun();
        if (run == nullptr) return -1;
        const int32_t result = run->ValidateFileWithModeOptions(xmlPath, csvPath, reserved, completed, maxLevel, mode);
        delete run;
        return result;
    });
}

// ---------------------------------------------------------------- a file record by record

int16_t StartValidatingVudeFile(const char* xmlPath, int16_t maxLevel) {
    return HostEntry<int16_t>(-1, [&]() -> int16_t {
        KAV_VALIDATOR* run = NewRun();
        if (run == nullptr) return -1;
        const int16_t result = run->Open(xmlPath, maxLevel, nullptr, 0);
        if (result != 0) {
            delete run;
            return result;
        }
        CurrentValidator = run;
        return 0;
    });
}

int16_t ValidateNextVudeRecord() {
    return HostEntry<int16_t>(-1, [&]() -> int16_t {
        KAV_VALIDATOR* run = OpenRunOf(RUN_FILE);
        return run != nullptr ? run->ValidateNextRecord() : -1;
    });
}

void StopValidatingVudeFile() {
    HostEntry([&] {
        if (OpenRunOf(RUN_FILE) != nullptr) EndCurrentRun();
    });
}

// ---------------------------------------------------------------- host-filled records

int32_t StartMdmVudeValidating(int16_t maxLevel) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        KAV_VALIDATOR* run = NewRun();
        if (run == nullptr) return -1;
        if (run->StartMdmValidating(maxLevel) != 0) {
            delete run;
            return -1;
        }
        CurrentValidator = run;
        return 0;
    });
}

int32_t ValidateMdmVudeRecord(MEM_DM_SCHEMA* record) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        KAV_VALIDATOR* run = OpenRunOf(RUN_HOST_RECORD);
        return run != nullptr ? run->ValidateMdmRecord(record) : -1;
    });
}

void StopMdmVudeValidating() {
    HostEntry([&] {
        if (OpenRunOf(RUN_HOST_RECORD) != nullptr) EndCurrentRun();
    });
}

// ---------------------------------------------------------------- queries on the current run

int32_t NumVudeMessages(int16_t level) {
    return HostEntry<int32_t>(0, [&]() -> int32_t {
        KAV_VALIDATOR* run = OpenRun();
        return run != nullptr ? run->NumMessages(level) : 0;
    });
}

int32_t GetVudeMessageEntry(int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId, char* text,
                            int16_t textSize) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        return QueryEntry(&KAV_VALIDATOR::GetMessageEntry, index, level, reserved, ruleId, text, textSize);
    });
}

int32_t GetVudeMessageEntryTagName(int32_t index, char* buf, int16_t size) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        KAV_VALIDATOR* run = OpenRun();
        if (run == nullptr || !Usable(buf, size)) return -1;
        return run->GetMessageEntryTagName(index, buf, size);
    });
}

int16_t ValidateVudeFieldValue(const char* tag) {
    return HostEntry<int16_t>(0, [&]() -> int16_t {
        KAV_VALIDATOR* run = OpenRun();
        return run != nullptr ? run->CountMessagesForTag(tag) : 0;
    });
}

int32_t GetVudeFieldValue(const char* fieldPath, char* buf, int16_t size) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        KAV_VALIDATOR* run = OpenRun();
        if (run == nullptr || fieldPath == nullptr || !Usable(buf, size)) return -1;
        return run->GetFieldValue(fieldPath, buf, size);
    });
}

MEM_DM_SCHEMA* VudeSchema() {
    return HostEntry<MEM_DM_SCHEMA*>(nullptr, [&]() -> MEM_DM_SCHEMA* {
        KAV_VALIDATOR* run = OpenRun();
        return run != nullptr ? run->Schema() : nullptr;
    });
}

void GetVudeSchemaXml(const char* xmlPath) {
    HostEntry([&] {
        KAV_VALIDATOR* run = OpenRun();
        if (run == nullptr || run->Schema() == nullptr || run->NamesSubmission(xmlPath)) return;
        // The export has no result: a path that cannot be written simply gets no document.
        WriteRecordXml(MainPool, run->Schema()->GetRootField(), xmlPath);
    });
}

// ---------------------------------------------------------------- file-level checks

int32_t StartVudeAggregateComputing(int16_t reserved) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        if (!HasFileLevelChecks()) return 0;
        KAV_VALIDATOR* run = OpenRun();
        return run != nullptr ? run->StartAggregateComputing(reserved) : -1;
    });
}

void StopVudeAggregateComputing() {
    HostEntry([&] {
        KAV_VALIDATOR* run = OpenRun();
        if (run != nullptr) run->StopAggregateComputing();
    });
}

int32_t ClearVudeAggregateData() {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        if (!HasFileLevelChecks()) return 0;
        KAV_VALIDATOR* run = OpenRun();
        return run != nullptr ? run->ClearAggregateData() : -1;
    });
}

int32_t NumVudeAggregateMessages(int16_t reserved) {
    return HostEntry<int32_t>(0, [&]() -> int32_t {
        KAV_VALIDATOR* run = OpenRun();
        return run != nullptr ? run->NumAggregateMessages(reserved) : 0;
    });
}

int32_t GetVudeAggregateMessageEntry(int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId, char* text,
                                     int16_t textSize) {
    return HostEntry<int32_t>(-1, [&]() -> int32_t {
        return QueryEntry(&KAV_VALIDATOR::GetAggregateMessageEntry, index, level, reserved, ruleId, text, textSize);
    });
}
