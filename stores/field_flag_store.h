// Per-record flags of fields, such as "failed" when a value of the field could not be loaded, which the
// edit checks read. One store at a time, process-wide, opened by the start of a run and closed by its stop;
// kept in a scratch dictionary and emptied before every record.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"

class SCHEMA_FIELD;
class KAV_SXREF;
class KAV_TEMPORARY_FILE;

// The flag set when a value could not be stored.
constexpr const char* FIELD_FLAG_FAILED = "failed";
// Keys are built in buffers of this size.
constexpr uint16_t FIELD_FLAG_KEY_SIZE = 256;

// The store of the run opened last; null while no run is open.
extern KAV_TEMPORARY_FILE* FieldFlagFile;
extern KAV_SXREF* FieldFlags;

// Makes the scratch file and its dictionary in pool: 0, or -1 (nothing made) when the temporary directory
// takes no file or the dictionary cannot be made in it.
int16_t OpenFieldFlags(POOL* pool);
// The store's file could not be written or read since it was opened (a full device): flags were lost, and
// the run gives up. False while no store is open.
bool FieldFlagsFailed();
void CloseFieldFlags();
void ClearFieldFlags();
// Sets a flag of field (value "T" for set). The key is the field's display path and the flag; for a member of
// a list's element, the element's index comes between them. Nothing happens while no store is open.
void SetFieldFlag(const SCHEMA_FIELD* field, const char* flag, const char* value);
// 1 when the flag's value begins with "T", else 0.
int16_t TestFieldFlag(const SCHEMA_FIELD* field, const char* flag);
int16_t HasFailedFlag(const SCHEMA_FIELD* field);
// The key of a field's flag, as the store forms it (at most FIELD_FLAG_KEY_SIZE - 1 characters).
char* MakeFieldFlagKey(const SCHEMA_FIELD* field, const char* flag, char* out);
