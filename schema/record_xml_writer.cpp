// The record-to-XML writer: the tree walk, the standard strategies and the conversion of leaf values, memos
// and blobs to element content. Large memo and blob values pass through one scratch file in the temporary
// directory, created exclusively and deleted with the field writer; nothing is ever written elsewhere.
#include "schema/record_xml_writer.h"

#include "foundation/files/cache.h"
#include "foundation/files/temporary_file.h"
#include "foundation/memory/pool_sizes.h"
#include "foundation/port/c_locale.h"
#include "foundation/text/buffer.h"
#include "foundation/text/text.h"
#include "schema/field_container.h"
#include "schema/memo_fields.h"
#include "schema/repeating_fields.h"

namespace {

// Windows of the caches that read the scratch file back, in heap memory.
constexpr uint16_t SCRATCH_READ_WINDOW_SIZE = 512;
// Pieces of a large memo: at most one less than this per GetLine.
constexpr int32_t MEMO_LINE_PIECE_SIZE = 256;
// Text of the values that are neither strings nor memos nor blobs: at most one less than this.
constexpr uint16_t VALUE_TEXT_SIZE = 512;

static_assert(XML_SCRATCH_FILE_POOL_SIZE >= POOL_HEADER_SIZE + static_cast<int32_t>(sizeof(TEMPORARY_FILE)),
              "the scratch file's pool must hold the scratch file object");

const char HEX_DIGITS[] = "0123456789ABCDEF";

// Memo and blob values up to the limit, read into an area with room for a terminating NUL after the
// longest of them.
struct MEMORY_VALUE {
    // The value's length, or -1 when it is too large for the area or cannot be read.
    int32_t ReadFrom(const SCHEMA_BASE_BLOB_FIELD* field) {
        const int32_t length = field->GetSize();
        if (length < 0 || length > XML_MEMORY_VALUE_LIMIT) return -1;
        if (field->Read(bytes, XML_MEMORY_VALUE_LIMIT) < 0) return -1;
        bytes[length] = 0;
        return length;
    }

    uint8_t bytes[XML_MEMORY_VALUE_LIMIT + 1];
};

}  // namespace

// ---------------------------------------------------------------- MEM_DM_TO_XML_FIELD_WRITER

MEM_DM_TO_XML_FIELD_WRITER::~MEM_DM_TO_XML_FIELD_WRITER() {
    if (temporaryFile == nullptr) return;
    POOL* pool = ::PoolOf(temporaryFile);
    delete temporaryFile;  // deletes the file
    temporaryFile = nullptr;
    delete pool;
}

void MEM_DM_TO_XML_FIELD_WRITER::WriteField(XML_WRITER* writer, SCHEMA_FIELD* field) {
    WriteBiu(writer, field);
    writer->CloseStartTag(0);
    if (field->IsValued() == 0) return;
    switch (field->GetInfo()->GetType()) {
    case MDM_MEMO:
        WriteMemo(writer, static_cast<SCHEMA_BASE_BLOB_FIELD*>(field));
        break;
    case MDM_BLOB:
        WriteBlob(writer, static_cast<SCHEMA_BASE_BLOB_FIELD*>(field));
        break;
    default:
        WriteValue(writer, field);
        break;
    }
}

void MEM_DM_TO_XML_FIELD_WRITER::WriteValue(XML_WRITER* writer, SCHEMA_FIELD* field) {
    switch (field->GetInfo()->GetType()) {
    case MDM_STRING:
    case MDM_MASKED:
    case MDM_FILENAME:
    case MDM_DIRNAME:
        writer->WriteText(field->GetTextBuffer().Text());
        break;
    default: {
        char text[VALUE_TEXT_SIZE];
        EXTERNAL_BUFFER buffer(text, sizeof text);
        writer->WriteText(field->GetText(buffer).Text());
        break;
    }
    }
}

int16_t MEM_DM_TO_XML_FIELD_WRITER::WriteBiu(XML_WRITER* writer, SCHEMA_FIELD* field) {
    const char* value = field->IsInappropriate() != 0 ? "1" : field->IsUnknown() != 0 ? "2" : nullptr;
    if (value == nullptr) return 0;
    writer->WriteAttribute("biu", value, QUOTE_APOSTROPHE);
    return 1;
}

void MEM_DM_TO_XML_FIELD_WRITER::WriteMemo(XML_WRITER* writer, SCHEMA_BASE_BLOB_FIELD* field) {
    MEMORY_VALUE value;
    if (value.ReadFrom(field) < 0) {
        WriteMemoFromFile(writer, field);
        return;
    }
    char* text = reinterpret_cast<char*>(value.bytes);
    ReplaceText(text, "\r", "", sizeof value.bytes, 0);
    writer->WriteText(text);
}

void MEM_DM_TO_XML_FIELD_WRITER::WriteMemoFromFile(XML_WRITER* writer, SCHEMA_BASE_BLOB_FIELD* field) {
    if (SaveToTemporaryFile(field) < 0) return;
    // Reading as text drops the CRs, as the memory path does.
    TEXT_CACHE input(temporaryFile->name, OpenRead, SCRATCH_READ_WINDOW_SIZE, nullptr, HALT_ON_FAILURE);
    char piece[MEMO_LINE_PIECE_SIZE];
    while (input.GetLine(piece, sizeof piece, TRIM_NONE) != nullptr) writer->WriteText(piece);
}

void MEM_DM_TO_XML_FIELD_WRITER::WriteBlob(XML_WRITER* writer, SCHEMA_BASE_BLOB_FIELD* field) {
    MEMORY_VALUE value;
    const int32_t length = value.ReadFrom(field);
    if (length < 0) {
        WriteBlobFromFile(writer, field);
        return;
    }
    WriteHex(writer, value.bytes, length);
}

// A full piece is followed by a line feed, also when it is the last: a length that is a multiple of the line
// length ends with a line feed here, but not in memory.
void MEM_DM_TO_XML_FIELD_WRITER::WriteBlobFromFile(XML_WRITER* writer, SCHEMA_BASE_BLOB_FIELD* field) {
    if (SaveToTemporaryFile(field) < 0) return;
    BIN_CACHE input(temporaryFile->name, OpenRead, SCRATCH_READ_WINDOW_SIZE, nullptr, HALT_ON_FAILURE);
    uint8_t piece[XML_HEX_LINE_BYTES];
    for (;;) {
        const int32_t got = input.Read(piece, 1, XML_HEX_LINE_BYTES);
        if (got <= 0) break;
        WriteHex(writer, piece, got);
        if (got < XML_HEX_LINE_BYTES) break;
        writer->NewLine();
    }
}

int16_t MEM_DM_TO_XML_FIELD_WRITER::SaveToTemporaryFile(SCHEMA_BASE_BLOB_FIELD* field) {
    if (temporaryFile == nullptr) {
        POOL* pool = POOL::TryCreate(XML_SCRATCH_FILE_POOL_SIZE);
        if (pool == nullptr) return -1;
        temporaryFile = new (pool) TEMPORARY_FILE;
    }
    if (!temporaryFile->IsCreated()) return -1;
    return field->SaveToFile(temporaryFile->name);
}

void MEM_DM_TO_XML_FIELD_WRITER::WriteHex(XML_WRITER* writer, const uint8_t* bytes, int32_t count) {
    char line[XML_HEX_LINE_BYTES * 2 + 1];
    for (int32_t start = 0; start < count; start += XML_HEX_LINE_BYTES) {
        const int32_t end = count - start < XML_HEX_LINE_BYTES ? count : start + XML_HEX_LINE_BYTES;
        char* out = line;
        for (int32_t i = start; i < end; ++i) {
            *out++ = HEX_DIGITS[bytes[i] >> 4];
            *out++ = HEX_DIGITS[bytes[i] & 0x0F];
        }
        *out = '\0';
        if (start > 0) writer->NewLine();
        writer->WriteText(line);
    }
}

// ---------------------------------------------------------------- strategies

int16_t MEM_DM_TO_XML_PROPERTY_IGNORE::IsIgnored(SCHEMA_FIELD* field) {
    if (ignoreBlank == 0) return 0;
    const uint16_t type = field->GetInfo()->GetType();
    if (type == MDM_TABLE || type == MDM_UNION) return 0;
    return field->IsBlank() != 0 ? 1 : 0;
}

char* MEM_DM_TO_XML_PROPERTY_NAME::GetName(SCHEMA_FIELD* field, char* buffer) {
    const SCHEMA_FIELD_INFO* info = field->GetInfo();
    CopyBounded(buffer, info != nullptr ? info->Name() : "", XML_NAME_BUFFER_SIZE - 1);
    return buffer;
}

char* STANDARD_MEM_DM_TO_XML_PROPERTY_NAME::GetItemName(SCHEMA_FIELD*, char* buffer) {
    CopyBounded(buffer, "item", XML_NAME_BUFFER_SIZE - 1);
    return buffer;
}

char* STANDARD_MEM_DM_TO_XML_PROPERTY_NAME::GetElementName(SCHEMA_FIELD*, uint16_t index, char* buffer) {
    FormatBounded(buffer, XML_NAME_BUFFER_SIZE, "%s%hu", "elem", index);
    return buffer;
}

// ---------------------------------------------------------------- MEM_DM_TO_XML_WRITER

void MEM_DM_TO_XML_WRITER::Write(SCHEMA_FIELD* root) {
    if (root == nullptr || writer == nullptr || fieldWriter == nullptr || nameRule == nullptr) return;
    char name[XML_NAME_BUFFER_SIZE];
    WriteElement(nameRule->GetName(root, name), root, 1);
}

void MEM_DM_TO_XML_WRITER::WriteElement(const char* name, SCHEMA_FIELD* field, int16_t writeEmptyWhenIgnored) {
    if (IsIgnored(field)) {
        if (writeEmptyWhenIgnored == 1) writer->WriteEmptyTag(name);
        return;
    }
    writer->OpenStartTag(name);
    const uint16_t type = field->GetInfo()->GetType();
    if (IsScalarType(type))
        WriteLeaf(field);
    else if (type == MDM_ARRAY)
        WriteArray(static_cast<SCHEMA_ARRAY_FIELD*>(field));
    else if (type == MDM_LIST)
        WriteList(static_cast<SCHEMA_BASE_LIST_FIELD*>(field), 1);
    else if (type == MDM_LIST_ARRAY)
        WriteListArray(static_cast<SCHEMA_LIST_ARRAY_FIELD*>(field));
    else
        WriteMembers(static_cast<SCHEMA_FIELD_CONTAINER*>(field));
    writer->WriteEndTag(name);
}

void MEM_DM_TO_XML_WRITER::OpenContent() {
    writer->CloseStartTag(0);
    writer->NewLine();
}

void MEM_DM_TO_XML_WRITER::WriteLeaf(SCHEMA_FIELD* field) {
    fieldWriter->WriteField(writer, field);
}

void MEM_DM_TO_XML_WRITER::WriteMembers(SCHEMA_FIELD_CONTAINER* field) {
    OpenContent();
    const uint16_t members = field->GetInfo()->memberCount;
    char name[XML_NAME_BUFFER_SIZE];
    for (uint16_t i = 0; i < members; ++i) {
        SCHEMA_FIELD* child = field->GetChild(i);
        if (child != nullptr) WriteElement(nameRule->GetName(child, name), child, 0);
    }
}

// Packing: the non-blank elements are renumbered from elem0; the positions left over are written with the
// first blank element, which an ignore rule for blank fields turns into nothing.
void MEM_DM_TO_XML_WRITER::WriteArray(SCHEMA_ARRAY_FIELD* field) {
    OpenContent();
    const uint16_t dimension = field->GetInfo()->dimension;
    char name[XML_NAME_BUFFER_SIZE];
    if (field->GetInfo()->keepPositions != 0) {
        for (uint16_t i = 0; i < dimension; ++i) {
            SCHEMA_FIELD* element = field->GetElement(i);
            WriteElement(nameRule->GetElementName(element, i, name), element, 1);
        }
        return;
    }
    uint16_t written = 0;
    SCHEMA_FIELD* firstBlank = nullptr;
    for (uint16_t i = 0; i < dimension; ++i) {
        SCHEMA_FIELD* element = field->GetElement(i);
        if (element->IsBlank() == 0) {
            WriteElement(nameRule->GetElementName(element, written, name), element, 1);
            ++written;
        } else if (firstBlank == nullptr) {
            firstBlank = element;
        }
    }
    if (firstBlank == nullptr) return;
    for (uint16_t position = written; position < dimension; ++position)
        WriteElement(nameRule->GetElementName(firstBlank, position, name), firstBlank, 0);
}

void MEM_DM_TO_XML_WRITER::WriteListArray(SCHEMA_LIST_ARRAY_FIELD* field) {
    if (field->GetInfo()->keepPositions == 0) {
        WriteList(field, 0);
        return;
    }
    OpenContent();
    const uint16_t dimension = field->GetInfo()->dimension;
    char name[XML_NAME_BUFFER_SIZE];
    for (uint16_t i = 0; i < dimension; ++i) {
        SCHEMA_FIELD* element = field->GetElement(i);
        WriteElement(nameRule->GetElementName(element, i, name), element, 1);
    }
}

void MEM_DM_TO_XML_WRITER::WriteList(SCHEMA_BASE_LIST_FIELD* field, int16_t all) {
    writer->CloseStartTag(0);
    const int32_t remembered = field->GetCurrentIndex();
    char name[XML_NAME_BUFFER_SIZE];
    if (field->First() >= 0) {
        writer->NewLine();
        do {
            SCHEMA_FIELD* item = field->GetCurrent();
            if (all == 1 || item->IsBlank() == 0) WriteElement(nameRule->GetItemName(item, name), item, 1);
        } while (field->Next() >= 0);
    }
    if (remembered >= 0) field->GoTo(remembered);
}
