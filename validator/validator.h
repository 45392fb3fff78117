// A validation run: everything that checking a submission file or a series of host-filled records needs,
// built in a fixed order from the run's pool and taken down in the reverse one; the message queries; the
// first pass over a submission file and the rows of the result file. The exports are thin shells over it.
#pragma once

#include <cstdint>

#include "foundation/files/file_layer.h"
#include "foundation/memory/pool.h"

class CSV_WRITER;
class KAV_MESSAGE_PROCESSOR;
class KAV_SCHEMA_MESSAGE_HANDLER;
class KAV_VALIDATOR_PROCESSOR;
class KAV_XML_TO_MANY_MEM_DMS;
class MEM_DM_SCHEMA;
class PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT;

// What a run has open.
enum RUN_KIND : uint16_t {
    RUN_NONE = 0,         // nothing built (before a start, after a failed start or a stop)
    RUN_HOST_RECORD = 1,  // StartMdmValidating .. StopMdmValidating
    RUN_FILE = 2,         // Open .. Close
};

// The first pass could not create or write the file its error texts go to.
constexpr int16_t SYNTAX_ERROR_FILE_FAILED = -5;
// The file is 2 GB or more: the reader's positions are 32-bit and could not follow it to its end.
constexpr int16_t SYNTAX_FILE_TOO_LARGE = -6;
// The file could not be opened for want of descriptors or memory: it is not missing, the run fails.
constexpr int16_t SYNTAX_FILE_SHORTAGE = -7;

// The result file's rows: record rows carry the record's identity, aggregate rows these texts instead.
constexpr const char* AGGREGATE_ROW_FACILITY = "9999999999";
constexpr const char* AGGREGATE_ROW_PATIENT = "9999999999";
constexpr const char* AGGREGATE_ROW_RECORD = "99999";
// The length the result file of a whole-file call may reach: FILE_LENGTH_LIMIT (2,147,483,647 bytes), as
// the library's file positions are 32-bit; a call whose rows would pass it answers -1 with the whole rows
// that fit. Lowered only by tests.
extern int32_t ResultFileLengthLimit;
// Tags and texts are read back for the rows through buffers of these sizes.
constexpr int16_t ROW_TAG_SIZE = 256;
constexpr int16_t ROW_TEXT_SIZE = 512;

class KAV_VALIDATOR : public NEW_VIA_POOL {
public:
    KAV_VALIDATOR();
    // Takes down whatever is still open (in the process that made the run; see OwnedHere).
    ~KAV_VALIDATOR();
    KAV_VALIDATOR(const KAV_VALIDATOR&) = delete;
    KAV_VALIDATOR& operator=(const KAV_VALIDATOR&) = delete;

    // ---- file runs: the first pass, then the record reader record by record. Every path is the host's:
    // a file that cannot be read or a result file that cannot be created or written is a failure result,
    // never the end of the host.
    //
    // The scratch files in the temporary directory (message stores, field flags, key stores, the spill
    // file) are the run's own, not the installation's: when one cannot be made, written, flushed or
    // emptied (a full or failing device), the call that meets it answers as a failed call of its kind
    // (-1), the run gives up at once (its objects released, its scratch files deleted), and every later
    // call of the run answers its failure value until the host stops it. A whole-file call then leaves
    // completed alone and the result file with the rows written before the failure: the first rows of
    // the full result, never a result by themselves, as when the result file itself cannot be written.
    // 0: the reader stands at the first record. -2: the first pass found the file missing or not well formed
    // (its texts go to csvPath, or to a scratch file deleted at once when csvPath is null). -1: a null
    // xmlPath, a run already open, a file for the first pass's texts that cannot be made, a scratch file the
    // temporary directory refuses (before csvPath is touched), or no "VudeRecords" top element; nothing is
    // left open then.
    int16_t Open(const char* xmlPath, int16_t maxLevel, const char* csvPath, int16_t aggregate);
    // 0: one more record was read and checked. -2: the records have ended (and every later call says so
    // again). -1: the file could not be read on or broke off, a scratch file failed (the run gave up), or
    // no file run is open.
    int16_t ValidateNextRecord();
    // Takes a file run down; nothing for any other run.
    void Close();
    // True when path leads to the file that the open file run reads, by any spelling or link and whatever
    // it is named now (a rename, a relative path after a change of directory): a file written there would
    // be the submission emptied under the reader. The whole-file calls refuse a result file that names
    // their submission before the run opens.
    bool NamesSubmission(const char* path) const;
    int32_t ValidateFile(const char* xmlPath, const char* csvPath, int32_t reserved, int16_t* completed,
                         int16_t maxLevel);
    int32_t ValidateFileWithModeOptions(const char* xmlPath, const char* csvPath, int32_t reserved,
                                        int16_t* completed, int16_t maxLevel, int16_t mode);
    // The records read (0 or more), with the rows of every record in the result file; *completed set to 1
    // when the reading reached the root's end tag (never cleared). -2 as Open (the first pass's texts in
    // the result file). -1 for a null path, no "VudeRecords" top element (the result file stays as the
    // first pass left it), or a result file that cannot be created or written; completed is then left alone.
    int32_t ValidateAllRecords(const char* xmlPath, const char* csvPath, int16_t* completed, int16_t maxLevel);
    // The same by mode: 1 record rows, 2 the file-level checks and their rows, 3 both, any other value
    // neither (the records are still read and checked). -1 without doing anything in an edition without
    // file-level checks.
    int32_t ValidateAllRecordsWithModes(const char* xmlPath, const char* csvPath, int16_t* completed,
                                        int16_t maxLevel, int16_t mode);
    void RunFileAggregateChecks();

    // ---- host-filled records
    // 0, or -1 with nothing left open when the temporary directory takes no scratch file.
    int32_t StartMdmValidating(int16_t maxLevel);
    // The run's own record is blanked, the host's record copied into it, and every record check run. The
    // host's record must be of this library's kind and of the same definition. 0, or -1 for a null record
    // or a scratch file that failed (the run gave up).
    int32_t ValidateMdmRecord(MEM_DM_SCHEMA* host);
    void StopMdmValidating();
    // Takes down whatever the run has open, by its kind.
    void End();
    // True in the process that made the run. A child made by fork() inherits the run with the memory, but
    // its files (scratch files, caches over shared descriptors) are the parent's: the child never reads on,
    // ends or deletes them.
    bool OwnedHere() const;

    // ---- queries on the current record and its messages
    // Level 0: every message of the record; 1 to 5: those of that level; any other level: 0.
    int32_t NumMessages(int16_t level);
    // 0 and the entry, or -1 when there is none with that index (from 1). *level and *ruleId are written
    // either way (0 for none); tag and text receive at most their sizes less one characters.
    int32_t GetMessageEntry(int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId, char* tag,
                            int16_t tagSize, char* text, int16_t textSize);
    int32_t GetMessageEntryTagName(int32_t index, char* buf, int16_t size);
    // The record's messages whose tag is exactly tag (capped at the largest short).
    int16_t CountMessagesForTag(const char* tag);
    // 0 and the value as text (at most size - 1 characters), or -1 when the path names no field.
    int32_t GetFieldValue(const char* path, char* buf, int16_t size);
    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* Schema();

    // ---- file-level (aggregate) checks; without them (edition 2009.1.1) these do nothing and answer 0,
    // or -1 for an entry
    int32_t StartAggregateComputing(int16_t reserved);
    void StopAggregateComputing();
    int32_t ClearAggregateData();
    int32_t NumAggregateMessages(int16_t reserved);
    int32_t GetAggregateMessageEntry(int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId, char* tag,
                                     int16_t tagSize, char* text, int16_t textSize);

    // ---- the first pass and the result file
    // Checks that xmlPath is a well-formed document, its error texts written to errorPath (created anew):
    // 0, a negative parse result (missing or not well formed), SYNTAX_ERROR_FILE_FAILED when errorPath
    // cannot be created or written, SYNTAX_FILE_TOO_LARGE (errorPath not touched) for a file of 2 GB or
    // more, which is not read at all, or SYNTAX_FILE_SHORTAGE (errorPath left empty) for a file that could
    // not be opened for want of descriptors or memory. Never ends the process.
    static int16_t CheckXmlSyntax(POOL* pool, const char* xmlPath, const char* errorPath);
    // The result file, created anew in pool; null (nothing left in the pool) when it cannot be created. It
    // holds whole rows only, also after the fatal-error routine ended the process.
    static CSV_WRITER* OpenResultFile(POOL* pool, const char* csvPath);
    // Closes and releases it: 0, or -1 when a write to it failed, the last one at the close included (it
    // then ends with its last whole row).
    static int16_t CloseResultFile(CSV_WRITER* writer);
    // One row per message of the current record: 0, or -1 once the file has failed.
    int16_t WriteRecordMessages(CSV_WRITER* writer, int32_t recordNumber);
    // One row per aggregate message: 0, or -1 once the file has failed.
    int16_t WriteAggregateMessages(CSV_WRITER* writer);

    KAV_MESSAGE_PROCESSOR* recordStore;
    KAV_MESSAGE_PROCESSOR* aggregateStore;  // null without file-level checks
    KAV_SCHEMA_MESSAGE_HANDLER* handler;
    KAV_VALIDATOR_PROCESSOR* processor;
    int32_t recordCount;
    KAV_XML_TO_MANY_MEM_DMS* reader;  // file runs only
    uint16_t aggregateStarted;
    RUN_KIND kind;
    uint16_t gaveUp;  // a scratch file failed: the members are gone, the kind stays until the host stops
    int32_t owner;    // the process that made the run
    NATIVE_FILE_ID submission;  // the file the open file run reads, taken from the reader's handle

private:
    // The field-flag store, record store, handler, aggregate store (when the edition has file-level checks)
    // and processor, in that order: 0, or -1 with nothing left when a scratch file cannot be had.
    int16_t BuildMembers(int16_t maxLevel);
    // The reverse of BuildMembers.
    void ReleaseMembers();
    // Flags and messages cleared, record count + 1, the record blank and unmarked with its change
    // notices off: the state every record is filled and checked in.
    void BeginRecord();
    // The whole-file road shared by both calls: ValidateAllRecords is mode 1 in every edition.
    int32_t RunWholeFile(const char* xmlPath, const char* csvPath, int16_t* completed, int16_t maxLevel,
                         int16_t mode);
    // The reader's input closed and the reader released, then ReleaseMembers.
    void ReleaseFileMembers();
    // True when a scratch file of the run could not be made whole, written or read, or when a file of the
    // run (a data file, the submission, a scratch file) was refused for want of descriptors or memory in
    // the current call: the process's state, which fails the run as a full device does, never the host.
    bool ScratchFailed() const;
    // A file was refused for want of descriptors or memory since the host's current call began
    // (ShortageInHostCall): a refusal between the calls of a run, such as in the host's VudeFileVersion,
    // is none of the run's.
    bool ShortageMet() const;
    // ValidateNextRecord's work, with a failed scratch file only answered by -1: the whole-file call first
    // releases what it made after the run's members (the result file), then gives up.
    int16_t ReadRecord();
    // When a scratch file failed: everything the run holds is released (its scratch files deleted) and
    // true is the answer; the run keeps its kind, so the host's stop still ends it.
    bool GiveUpOnScratchFailure();
    // GetEntry on a store, *level and *ruleId always written; a store that fails while it is read ends
    // the run.
    int32_t ReadEntry(KAV_MESSAGE_PROCESSOR* store, int32_t index, int32_t* level, int32_t* ruleId,
                             char* tag, int16_t tagSize, char* text, int16_t textSize);
};

// The run the per-run exports act on: set by a successful start, cleared by its stop; null while no run is
// open. Exactly one run is open at a time: a start ends the open run first.
extern KAV_VALIDATOR* CurrentValidator;
// Ends and releases the current run, if any. Also run when the library is detached. A run this process did
// not make (a child's inherited copy) is only forgotten: its files stay as the parent has them.
void EndCurrentRun();
