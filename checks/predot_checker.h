// The AIS predot checks: whether a record's predot codes belong to the AIS 1998 or the AIS 2005 coding
// (looked up in "PDOTLKUP.IDX"), compared with its AisVersion, for the record alone and across a file.
// The checker only keeps flags; its owners turn them into messages. It never changes the record, apart
// from moving the AisCodes list's cursor while it walks the list.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class KAV_SXREF;
class PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT;
class SCHEMA_FIELD;

// The four AisVersion groups of the file part: 1; 2; 3 to 5; 6 (AIS 2005).
constexpr uint16_t AIS_VERSION_GROUPS = 4;
// Codes whose codings the checker remembers: a file uses a few hundred distinct codes at most, each in
// record after record.
constexpr uint16_t PREDOT_CACHE_SIZE = 256;

class KAV_PREDOT_CHECKER : public NEW_VIA_POOL {
public:
    // Opens the predot lookup of the data directory for reading; a missing or damaged lookup is fatal, as
    // for every data file.
    explicit KAV_PREDOT_CHECKER(PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record);
    ~KAV_PREDOT_CHECKER();
    KAV_PREDOT_CHECKER(const KAV_PREDOT_CHECKER&) = delete;
    KAV_PREDOT_CHECKER& operator=(const KAV_PREDOT_CHECKER&) = delete;

    void ClearRecordFlags();
    // Sets the per-record flags (7004, 7005, 7006) for the record.
    void CheckRecord();
    void ClearFileFlags();
    // Adds the record to the file flags.
    void AccumulateRecord();
    // Sets the 9905, 9906 and 9907 flags from what was accumulated.
    void DeriveFileFlags();
    // 1 when at least two AisVersion groups were seen.
    int16_t HasMultipleVersionGroups();
    // *found = 1 when the field's code is a code of the coding ("1998" or "2005"); else left as it was.
    void LookupCode(const char* coding, int16_t* found, SCHEMA_FIELD* field);
    // The codings that hold a code (CODED_1998, CODED_2005), looked up in the index the first time and
    // remembered: the index is a data file of the installation and does not change while it is open.
    uint8_t CodingsOf(int32_t code);

    PAX2_DEFINED_MEM_DM_SCHEMA_WITH_ASTEXT* record;  // not owned
    uint16_t due7004;
    uint16_t due7005;
    uint16_t due7006;
    uint16_t due9906;
    uint16_t due9907;
    uint16_t seen1998;
    uint16_t seen2005;
    uint16_t due9905;
    uint16_t groupSeen[AIS_VERSION_GROUPS];
    KAV_SXREF* lookup;

    static constexpr uint8_t CODED_1998 = 1;
    static constexpr uint8_t CODED_2005 = 2;

private:
    // One remembered code; direct-mapped, a code displacing the one before it in its slot.
    struct CACHED_CODE {
        int32_t code;
        uint8_t codings;
        uint8_t known;
    };
    // 1 when the index holds the code under the coding's key.
    int16_t IsCodeOf(const char* coding, int32_t code);
    // What the walk over the record's predot codes found.
    struct CODINGS_FOUND {
        int32_t aisVersion;  // read before anything is tested
        int16_t aisVersionValued;
        int16_t found1998;
        int16_t found2005;
    };
    CODINGS_FOUND FindCodings();

    CACHED_CODE cache[PREDOT_CACHE_SIZE];
};
