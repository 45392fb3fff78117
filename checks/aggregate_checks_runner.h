// The file-level (aggregate) checks: one facility, one arrival year and no repeated record identity across
// the records of a file, and the AIS versions and codings used across it; each reported at most once
// between two clears into the run's aggregate message store. It reads the record and never changes it.
//
// Record identities (FacilityId, PatientId, LastModifiedDateTime) are remembered in key indexes in the
// temporary directory, under keys of the forms that stores/record_key.h owns: a further index when one has no
// room left (stores/key_index_chain.h), as one stops at 2 GB and the identities of a submission can need more. An identity whose key fits
// one index entry is stored under that key; the two identifiers are escaped there ("\" and ":" behind a
// "\"), so that no ":" inside an identifier can make two identities one key. A longer identity is stored
// under a digest of its full text with a chain number, the entry pointing to the full text in a side file;
// a lookup compares full texts, so no two identities are ever taken for one, whatever their length.
//
// Nearly every identity of a file is new, and they arrive in no order. So that such a file costs the same
// per record whatever its size, a front stands before the index: its filter proves most identities new
// without a search, and new keys wait in a batch that goes to the index whole when full, each key under
// the batch's number (a key space of its own, which no plain key can spell) so that the batch lands in the
// index in order, one entry after the other. A key the filter cannot rule out is looked for once in each
// batch written while the filter slice that cannot rule it out took keys, so the filter must stay sparse
// however many identities come: it grows with the keys it holds, by slices (each twice the one before,
// taking the new keys once the one before holds what it was planned for), which keeps the searches its false
// alarms cost far below one per record. A growing filter was chosen over merging sorted runs because the
// batches already land in the index in order at no extra cost: merges would rewrite every key once per
// level, a cost that grows with the file, where a new slice costs nothing but its memory (no key is read or
// hashed again) and each slice one more probe of a cache line. The slices are planned for the most
// identities a submission under 2 GB can hold (18.8 million, stores/record_key_capacity.h): the first 5.2
// million at one key per 24 bits, the rest at 14.8, 39 MB together at most, which bounds the run's memory
// whatever the file; past them the newest slice takes the keys, denser.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class BIN_CACHE;
class KEY_INDEX_CHAIN;
class KEY_INDEX_FRONT;
struct KEY_BATCHES;
class KAV_MESSAGE_PROCESSOR;
class KAV_PREDOT_CHECKER;
class KAV_TEMPORARY_FILE;
class PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT;

// Checks 1 to 7; the reported flags have room for more, of which each edition accepts its own number.
constexpr uint16_t AGGREGATE_REPORTED_SIZE = 33;
// The first FacilityId kept in memory; a longer one is kept in the side file.
constexpr uint16_t FIRST_FACILITY_SIZE = 256;

class KAV_AGGREGATE_CHECKS_RUNNER : public NEW_VIA_POOL {
public:
    // Starts disabled. When the temporary directory takes no scratch file the runner is not ready
    // (IsReady) and checks nothing; when one cannot be written or read later (a full device) it has
    // failed (HasFailed) and the run gives up. In an edition without file-level checks it makes nothing,
    // is ready and does nothing.
    KAV_AGGREGATE_CHECKS_RUNNER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record, KAV_MESSAGE_PROCESSOR* store);
    ~KAV_AGGREGATE_CHECKS_RUNNER();
    KAV_AGGREGATE_CHECKS_RUNNER(const KAV_AGGREGATE_CHECKS_RUNNER&) = delete;
    KAV_AGGREGATE_CHECKS_RUNNER& operator=(const KAV_AGGREGATE_CHECKS_RUNNER&) = delete;

    bool IsReady() const;
    bool HasFailed() const;
    // Clear, then enable the per-record checks; the result of the clear.
    int32_t Start(int16_t reserved);
    // Disables the per-record checks; state and messages stay.
    void Stop();
    // Empties the state and the aggregate store (enabled unchanged): 0, or -1 when the store's text file
    // could not be emptied.
    int32_t Clear();
    // The per-record checks of the current record, when enabled; 0.
    int16_t CheckRecord();
    // The checks that need the whole file, enabled or not (only in the editions that have them).
    void CheckFile();

    // Forgets the record keys, the reported flags, the first values and the file flags.
    void Reset();
    void ClearRecordKeys();
    // The reported flag of a check; 0 for a check the edition has no flag for.
    int16_t IsReported(uint16_t check) const;
    // Nothing for a check the edition has no flag for.
    void SetReported(uint16_t check);
    void ClearReported(uint16_t check);

    void CheckFacilityId();
    void CheckArrivalYear();
    void CheckRecordIdentity();
    void AccumulatePredot();
    void CheckFileAisVersions();
    void CheckAisVersionGroups();
    void CheckAisCodingVersions();
    void Check2005CodesVersion();
    void Check1998CodesVersion();

    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record;  // not owned
    KAV_MESSAGE_PROCESSOR* store;                   // not owned
    uint16_t enabled;
    // The record identities seen; in the one edition that keeps them in the writable SXREF, in that form.
    KEY_INDEX_CHAIN* keyIndexes;
    KAV_TEMPORARY_FILE* sideFile;
    BIN_CACHE* sideTexts;        // full texts too long for a key: NUL-terminated parts, back to back
    int32_t sideEnd;
    uint16_t reported[AGGREGATE_REPORTED_SIZE];
    char firstFacilityId[FIRST_FACILITY_SIZE];
    // At this offset of the side file; -1: in firstFacilityId; -2: longer than firstFacilityId, which keeps
    // its first characters (only when the side file can take no more).
    int32_t firstFacilityOffset;
    uint16_t firstFacilityPending;
    uint16_t firstYear;
    uint16_t firstYearPending;
    KAV_PREDOT_CHECKER* predotChecker;  // null in editions without the file part of the predot checks
    uint16_t reportedLimit;             // the highest check the edition keeps a reported flag for
    KEY_INDEX_FRONT* keyFront;          // before the record keys, whichever indexes hold them; made last (HasChecks)
    int32_t writtenBatches;             // batches written under their numbers since the last clear
    uint16_t plainBatchesWritten;       // 1 once a batch went to the index in plain keys
    int32_t markedBatchLimit;           // batches written under their numbers at most; then in plain keys
    uint16_t sideFailed;                // the side file failed (its cache's error flag, kept)
    int64_t batchSearches;              // index searches of written batches since the last clear

private:
    // Made what the edition's checks need.
    bool HasChecks() const;
    // The indexes behind the record keys, whichever edition's form they have: a key of no numbered batch is
    // looked for in each and set in the newest, which is given room for it first.
    int16_t KeyExists(const char* key);
    char* KeyValue(char* value, int16_t size, const char* key);
    void KeySet(const char* key, const char* value);
    // 1 when the key (of an identity that fits one entry) was seen since the last clear; else it is kept
    // (in the front's batch or the index) and 0 is the answer.
    int16_t SeenRecordKey(const char* key);
    // True when one of these batches, as far as they were written to the index, holds the key.
    bool InWrittenBatch(const char* key, const KEY_BATCHES& batches);
    // The front's batch into the index, in key order, under the batch's number.
    void WriteKeyBatch();
    // 1 when the identity was seen since the last clear; else it is stored and 0 is the answer.
    int16_t SeenLongIdentity(const char* const* parts, uint16_t count);
    // Appends the parts, each NUL-terminated, to the side file: their offset, or -1 when the side file
    // cannot take them.
    int32_t StoreSideText(const char* const* parts, uint16_t count);
    // 1 when the side file holds exactly these parts at offset.
    int16_t SideTextEquals(int32_t offset, const char* const* parts, uint16_t count);
    void Report(uint16_t check);
    // Keeps a failure of the side file before a rewind or an emptying clears its cache's flag.
    void NoteSideFailure();
};
