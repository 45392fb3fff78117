// Writes a record's field tree as XML, one element per field, through an XML_WRITER. The tree walker decides
// which elements are written and under which names with the help of three strategies that an export supplies
// (field writer, ignore rule, name rule). Exporting never changes a value; list cursors are put back.
#pragma once

#include <cstdint>

#include "foundation/markup/xml_writer.h"
#include "foundation/memory/pool.h"
#include "schema/field.h"

class SCHEMA_BASE_BLOB_FIELD;
class SCHEMA_FIELD_CONTAINER;
class SCHEMA_ARRAY_FIELD;
class SCHEMA_BASE_LIST_FIELD;
class SCHEMA_LIST_ARRAY_FIELD;
class TEMPORARY_FILE;

// Buffers given to the name rule have at least this many bytes; names are cut to one less.
constexpr uint16_t XML_NAME_BUFFER_SIZE = 128;
// Memo and blob values up to this size are converted in memory, larger ones through a scratch file.
constexpr int32_t XML_MEMORY_VALUE_LIMIT = 20000;
// Bytes per line of a blob's hexadecimal text.
constexpr int32_t XML_HEX_LINE_BYTES = 40;

// The attributes and content of one leaf element, from the "<name" already written to just before the end tag.
class MEM_DM_TO_XML_FIELD_WRITER : public NEW_VIA_POOL {
public:
    MEM_DM_TO_XML_FIELD_WRITER() = default;
    // Deletes the scratch file, if one was made.
    virtual ~MEM_DM_TO_XML_FIELD_WRITER();
    MEM_DM_TO_XML_FIELD_WRITER(const MEM_DM_TO_XML_FIELD_WRITER&) = delete;
    MEM_DM_TO_XML_FIELD_WRITER& operator=(const MEM_DM_TO_XML_FIELD_WRITER&) = delete;

    // The biu attribute, ">", and the content of a valued field.
    virtual void WriteField(XML_WRITER* writer, SCHEMA_FIELD* field);
    // The text of a valued field that is neither memo nor blob.
    virtual void WriteValue(XML_WRITER* writer, SCHEMA_FIELD* field);

    // biu='1' for Inappropriate, biu='2' for Unknown; 1 when one of them was written, else 0.
    int16_t WriteBiu(XML_WRITER* writer, SCHEMA_FIELD* field);
    // A memo's text without its CRs (the file puts CR LF back). A value that can neither be read nor saved to
    // the scratch file writes nothing.
    void WriteMemo(XML_WRITER* writer, SCHEMA_BASE_BLOB_FIELD* field);
    // A blob's bytes as hexadecimal lines; likewise nothing when the bytes cannot be had.
    void WriteBlob(XML_WRITER* writer, SCHEMA_BASE_BLOB_FIELD* field);
    // Saves the value to the scratch file, making the file first when there is none; the save's result
    // (-1 also when the file object cannot be had).
    int16_t SaveToTemporaryFile(SCHEMA_BASE_BLOB_FIELD* field);
    // Two upper-case digits per byte in lines of XML_HEX_LINE_BYTES bytes, a line feed between two lines.
    static void WriteHex(XML_WRITER* writer, const uint8_t* bytes, int32_t count);

    // Made on the first value too large for memory, in a pool of its own, and reused for every later one.
    TEMPORARY_FILE* temporaryFile = nullptr;

private:
    void WriteMemoFromFile(XML_WRITER* writer, SCHEMA_BASE_BLOB_FIELD* field);
    void WriteBlobFromFile(XML_WRITER* writer, SCHEMA_BASE_BLOB_FIELD* field);
};

// Which fields are left out.
class MEM_DM_TO_XML_PROPERTY_IGNORE : public NEW_VIA_POOL {
public:
    explicit MEM_DM_TO_XML_PROPERTY_IGNORE(uint16_t ignore) : ignoreBlank(ignore) {}
    virtual ~MEM_DM_TO_XML_PROPERTY_IGNORE() = default;

    // With ignoreBlank set, every Blank field except a table or union (so the record itself is always there).
    virtual int16_t IsIgnored(SCHEMA_FIELD* field);

    uint16_t ignoreBlank;
};

// Element names. Every operation fills buffer (at least XML_NAME_BUFFER_SIZE bytes) and returns it.
class MEM_DM_TO_XML_PROPERTY_NAME : public NEW_VIA_POOL {
public:
    MEM_DM_TO_XML_PROPERTY_NAME() = default;
    virtual ~MEM_DM_TO_XML_PROPERTY_NAME() = default;

    // The descriptor's name (empty without one).
    virtual char* GetName(SCHEMA_FIELD* field, char* buffer);
    // The name of a list item.
    virtual char* GetItemName(SCHEMA_FIELD* item, char* buffer) = 0;
    // The name of an array element written at position index.
    virtual char* GetElementName(SCHEMA_FIELD* element, uint16_t index, char* buffer) = 0;
};

// Items are "item", elements "elem0", "elem1", ...
class STANDARD_MEM_DM_TO_XML_PROPERTY_NAME : public MEM_DM_TO_XML_PROPERTY_NAME {
public:
    char* GetItemName(SCHEMA_FIELD* item, char* buffer) override;
    char* GetElementName(SCHEMA_FIELD* element, uint16_t index, char* buffer) override;
};

// The tree walker. It owns none of its four parts: the export that sets them creates and deletes them.
class MEM_DM_TO_XML_WRITER : public NEW_VIA_POOL {
public:
    MEM_DM_TO_XML_WRITER() = default;
    virtual ~MEM_DM_TO_XML_WRITER() = default;
    MEM_DM_TO_XML_WRITER(const MEM_DM_TO_XML_WRITER&) = delete;
    MEM_DM_TO_XML_WRITER& operator=(const MEM_DM_TO_XML_WRITER&) = delete;

    // The whole tree as one element named after the root. Writes nothing unless the writer, the field writer
    // and the name rule are set; without an ignore rule nothing is left out.
    void Write(SCHEMA_FIELD* root);
    // One element; an ignored field becomes an empty element when writeEmptyWhenIgnored is 1, else nothing.
    void WriteElement(const char* name, SCHEMA_FIELD* field, int16_t writeEmptyWhenIgnored);

    void WriteLeaf(SCHEMA_FIELD* field);
    // Every member in descriptor order; ignored members leave no trace.
    void WriteMembers(SCHEMA_FIELD_CONTAINER* field);
    // Every position with keep positions; otherwise the non-blank elements packed to the front.
    void WriteArray(SCHEMA_ARRAY_FIELD* field);
    void WriteListArray(SCHEMA_LIST_ARRAY_FIELD* field);
    // Every item (all 1) or only the non-blank ones; the list's cursor is put back afterwards.
    void WriteList(SCHEMA_BASE_LIST_FIELD* field, int16_t all);

    XML_WRITER* writer = nullptr;
    MEM_DM_TO_XML_FIELD_WRITER* fieldWriter = nullptr;
    MEM_DM_TO_XML_PROPERTY_IGNORE* ignoreRule = nullptr;
    MEM_DM_TO_XML_PROPERTY_NAME* nameRule = nullptr;

private:
    bool IsIgnored(SCHEMA_FIELD* field) const { return ignoreRule != nullptr && ignoreRule->IsIgnored(field) != 0; }
    // ">" and a line feed, whatever the newline mode: the start of every container's content.
    void OpenContent();
};
