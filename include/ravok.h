/* The C interface of the VUDE trauma-registry validation library.
 *
 * One library file per edition of the data standard (2009.1.1, 2010.1.5, 2011.1.3, 2012.1.1, 2012.1.5),
 * all with this interface. A short argument travels in the low 16 bits of its 32-bit slot; results are
 * 16-bit (short) or 32-bit (int) as declared. The comment before each function gives its ordinal.
 * The library is not thread-safe: call it from one thread at a time.
 */
#ifndef RAVOK_H
#define RAVOK_H

#include <stdint.h>

#ifdef __cplusplus
class MEM_DM_SCHEMA;
#define RAVOK_API extern "C" __attribute__((visibility("default")))
#else
typedef struct MEM_DM_SCHEMA MEM_DM_SCHEMA;
#define RAVOK_API extern __attribute__((visibility("default")))
#endif

/* 1: the version triple of this library's edition. */
RAVOK_API void RavokVersion(int16_t* edition, int16_t* release, int16_t* build);
/* 2: stores the data and temporary directories; 0, or -2 when a required data file is missing,
 * or when a directory is too long for the library's paths. */
RAVOK_API int16_t InitializeRavok(const char* dataDir, const char* tempDir);
/* 3: deletes the file-version note; 0, or -1 when there was none to delete. */
RAVOK_API int32_t ShutdownRavok(void);
/* 4: opens a file run (ending any open run first) and stands at the first record: 0; -2 when the file is
 * missing or not well formed; -1 for a null path, a temporary directory that takes no scratch file, a file
 * whose top element is not "VudeRecords", or a file of 2 GB or more (not read). After -1 or -2 no run is
 * open. */
RAVOK_API int16_t StartValidatingVudeFile(const char* xmlPath, int16_t maxLevel);
/* 5: 0 one more record was read and checked (its messages now readable); -2 the records have ended (and
 * every later call answers -2 again); -1 the file could not be read on or is not well formed from here, or
 * no file run is open. */
RAVOK_API int16_t ValidateNextVudeRecord(void);
/* 6: ends the open file run; nothing when none is open. */
RAVOK_API void StopValidatingVudeFile(void);
/* 7 */
RAVOK_API int32_t NumVudeMessages(int16_t level);
/* 8 */
RAVOK_API int32_t GetVudeMessageEntry(int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId, char* text,
                                      int16_t textSize);
/* 9: validates a whole file (ending any open run first; no run is open afterwards) and writes one CSV row
 * per message to csvPath, created anew. Result: the number of records read, *completed set to 1 when the
 * file was read to the end tag of "VudeRecords" (never cleared, so clear it before the call; a file that
 * breaks off gives the records read before it, with their rows, and leaves completed alone); -2 when the
 * file is missing or not well formed (csvPath then holds the texts of that finding); -1 for a null path, a
 * file whose top element is not "VudeRecords" or a file of 2 GB or more, which is not read (csvPath stays
 * empty in both cases), a temporary directory that takes no scratch file, or a result file that cannot be
 * created (a missing directory, no permission, a directory: nothing is written) or written (a full device).
 * A csvPath that names the submission file itself (by any path or link) is refused with -1 before anything
 * is created or written. completed is left alone whenever the result is negative. */
RAVOK_API int32_t ValidateVudeFile(const char* xmlPath, const char* csvPath, int32_t reserved, int16_t* completed,
                                   int16_t maxLevel);
/* 10: the file version of the last submission file; 0, or -1 with an empty text. */
RAVOK_API int32_t VudeFileVersion(char* buf, int16_t size);
/* 11: does nothing. */
RAVOK_API void TranslateEmsFileToVude(int32_t reserved1, int32_t reserved2);
/* 12 */
RAVOK_API int16_t ValidateVudeFieldValue(const char* tag);
/* 13 */
RAVOK_API int32_t GetVudeFieldValue(const char* fieldPath, char* buf, int16_t size);
/* 14 */
RAVOK_API int32_t GetVudeMessageEntryTagName(int32_t index, char* buf, int16_t size);
/* 15 */
RAVOK_API MEM_DM_SCHEMA* VudeSchema(void);
/* 16 */
RAVOK_API void GetVudeSchemaXml(const char* xmlPath);
/* 17 */
RAVOK_API int32_t StartMdmVudeValidating(int16_t maxLevel);
/* 18 */
RAVOK_API void StopMdmVudeValidating(void);
/* 19 */
RAVOK_API int32_t ValidateMdmVudeRecord(MEM_DM_SCHEMA* record);
/* 20 */
RAVOK_API int32_t StartVudeAggregateComputing(int16_t reserved);
/* 21 */
RAVOK_API void StopVudeAggregateComputing(void);
/* 22 */
RAVOK_API int32_t ClearVudeAggregateData(void);
/* 23: as ValidateVudeFile, by mode: 1 record rows, 2 the file-level checks and their rows (after all record
 * rows), 3 both, any other value neither (the records are still read and checked, the result file stays
 * empty). The file-level rows carry "9999999999", "9999999999", "99999" in place of the record's identity.
 * The same results; in edition 2009.1.1, which has no file-level checks, -1 without doing anything (an
 * open run stays open). */
RAVOK_API int32_t ValidateVudeFileWithModeOptions(const char* xmlPath, const char* csvPath, int32_t reserved,
                                                  int16_t* completed, int16_t maxLevel, int16_t mode);
/* 24 */
RAVOK_API int32_t NumVudeAggregateMessages(int16_t reserved);
/* 25 */
RAVOK_API int32_t GetVudeAggregateMessageEntry(int32_t index, int32_t* level, int32_t reserved, int32_t* ruleId,
                                               char* text, int16_t textSize);
/* 26: reason 1 process attach, 0 process detach, 2 and 3 ignored; always 1. */
RAVOK_API int32_t DllEntryPoint(void* instance, uint32_t reason, void* reserved);
/* 27-32: the row-set data source member functions, declared in ravok_rowset.h (C++). */

#endif /* RAVOK_H */
