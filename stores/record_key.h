// The forms of the keys in a run's record-identity index, and the one place that writes or reads them.
// Every key begins with the prefix of its space, and no prefix begins another, so a key belongs to exactly
// one space whatever text the identifiers inside it spell:
//   "RECORD_ID_CHECK.<identity>"                        an identity written in plain
//   "RECORD_ID_BATCH.<batch, 8 hex digits>.<identity>"  an identity written by a numbered batch
//   "RECORD_ID_LONG.<digest, 32 hex digits>.<chain>"    an identity too long for one entry
// <identity> is FacilityId ":" PatientId ":" the day number, with "\" and ":" inside both identifiers escaped
// by a "\", so that two identities never give one text. Parsing a key gives back the space, the number and
// the body it was made of, and formatting them again gives the same text: two keys are one text only when
// they agree in all three. Nothing here decides which form a run writes; that is its owner's choice.
#pragma once

#include <cstddef>
#include <cstdint>

enum RECORD_KEY_SPACE : int16_t {
    RecordKeyPlain = 0,
    RecordKeyBatch = 1,
    RecordKeyLong = 2,
};

struct RECORD_KEY {
    RECORD_KEY_SPACE space;
    uint32_t number;  // the batch (RecordKeyBatch) or the chain (RecordKeyLong); 0 in plain
    // The identity text; for RecordKeyLong the digest's 32 hex digits, of which only those count (the body
    // of a parsed long key goes on with its chain).
    const char* body;
};

// The text of a long identity's digest: 32 lower-case hex digits and a NUL.
constexpr size_t RECORD_DIGEST_TEXT_SIZE = 33;

// Writes the key's text into out (size bytes, always terminated); false, with out empty, when it does not
// fit or the body is not one that the space takes (a digest that is not 32 hex digits).
bool FormatRecordKey(char* out, size_t size, const RECORD_KEY& key);
// Reads a key made by FormatRecordKey; its body points into text. False for a text of no space.
bool ParseRecordKey(const char* text, RECORD_KEY* key);

// The identity text of (facility, patient, day) into out; false (out empty) when it does not fit size bytes.
bool FormatIdentityBody(char* out, size_t size, const char* facility, const char* patient, const char* day);
// The digest's text into out (RECORD_DIGEST_TEXT_SIZE bytes).
void FormatDigestBody(char* out, const uint64_t digest[2]);
// True when an identity of this text fits one index entry (key, NUL, empty value, NUL) in every space it
// can be written in: the longest of them is the numbered form.
bool IdentityFitsEntry(const char* body, size_t maxEntry);
