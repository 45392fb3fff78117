/* The record interface: what a C++ host may call on the record object that VudeSchema returns (and that it
 * may pass back to ValidateMdmVudeRecord). Every call goes through the object's table of virtual operations,
 * so the order of the operations below is part of the interface and never changes.
 *
 * Fields are addressed by number (0 to the field count less one, in the order of a walk of the record's
 * tree); 0xFFFF stands for the record itself where an operation says so. A number outside the record
 * answers as a field that is not there: -1 from status operations, 0 from the flag queries, -1 from
 * GetFieldType, 0 from GetFieldSize, and the missing-property answers. Names of properties and commands
 * are matched ignoring letter case, except the two file commands. Text lengths are buffer sizes in bytes,
 * at least 1; a text is always cut to fit and terminated.
 *
 * Inside the library this header is included only through schema/record.h, which gives SCHEMA its pool base
 * (library code never includes it directly); a host includes it after ravok.h and sees the same operations
 * on a base of the same shape.
 */
#ifndef RAVOK_SCHEMA_H
#define RAVOK_SCHEMA_H

#include "ravok.h"

#ifdef __cplusplus

#include <stdint.h>

/* The field number that stands for the record itself (and that GetFieldIndex answers for no field). */
#define RAVOK_NO_FIELD ((uint16_t)0xFFFF)

#ifndef RAVOK_SCHEMA_BASE
/* The host's view of the library's pool object: a virtual destructor and nothing else. The host never
 * deletes a record: the library owns it. */
class RAVOK_HOST_OBJECT {
protected:
    virtual ~RAVOK_HOST_OBJECT() {}
};
#define RAVOK_SCHEMA_BASE RAVOK_HOST_OBJECT
#define RAVOK_SCHEMA_HOST_VIEW 1
#endif

class MESSAGE_SENDER;

class SCHEMA : public RAVOK_SCHEMA_BASE {
public:
    /* "" makes the field Blank; any other text is stored as the field's value. 0, or -1 when refused. */
    virtual int16_t SetValue(uint16_t n, const char* text) = 0;
    /* The value as text ("" when Blank, Inappropriate or Unknown); 0, or -1 for a length of 0 or a memo longer
     * than the buffer. */
    virtual int32_t GetValue(uint16_t n, char* buffer, uint16_t length) = 0;
    virtual int16_t IsUnknown(uint16_t n) = 0;
    virtual int16_t IsInappropriate(uint16_t n) = 0;
    virtual int16_t SetUnknown(uint16_t n) = 0;
    virtual int16_t SetInappropriate(uint16_t n) = 0;
    /* 0 memo, 1 string, 2 integer, 3 float, 4 fixed, 5 bool, 6 masked, 7 date, 8 time, 9 date-time, 10 blob,
     * 11 list, -1 none. */
    virtual int16_t GetFieldType(uint16_t n) = 0;
    /* The display size in characters (memo and blob: bytes, at most 64000); 0 for lists and groups. */
    virtual int32_t GetFieldSize(uint16_t n) = 0;
    /* Properties of a field (n) or of the record (0xFFFF). Text: 0, or -1 with out untouched. */
    virtual int16_t GetProperty(uint16_t n, const char* name, char* out, uint16_t length) = 0;
    virtual int32_t GetIntProperty(uint16_t n, const char* name) = 0;
    virtual double GetFloatProperty(uint16_t n, const char* name) = 0;
    virtual int16_t GetBoolProperty(uint16_t n, const char* name) = 0;
    /* The number of the field at a path such as "InjuryDiagnoses[].InjuryDiagnosis", or 0xFFFF. */
    virtual uint16_t GetFieldIndex(const char* path) = 0;
    /* "Clear", "MarkAsModified", "MarkAsUnmodified" (on n or 0xFFFF), "DisableChangeNotification",
     * "EnableChangeNotification", "DeriveAll", "CalcAll"; and, on a memo or blob field, "SaveToFile" or
     * "LoadFromFile" followed by a NUL and a file path in the same argument. -1 for anything else. */
    virtual int16_t DoCommand(uint16_t, const char*) { return -1; }

    MESSAGE_SENDER* OnBackendUpdate = nullptr; /* never sent */
};

#ifdef RAVOK_SCHEMA_HOST_VIEW
/* What a host sees of the object VudeSchema returns: the record interface. */
class MEM_DM_SCHEMA : public SCHEMA {
    MEM_DM_SCHEMA() = delete;
};
#endif

#endif /* __cplusplus */

#endif /* RAVOK_SCHEMA_H */
