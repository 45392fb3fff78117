// The record reader. The parse is suspended at the root's start tag and at every record's end tag; expat
// keeps the unparsed rest of the block, which the next call resumes from before reading on. The root is
// recognised only as the document's top element and its end only by depth, so an element of that name
// inside a record is an ordinary (unknown) element of the record and never ends the file.
#include "validator/record_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "editions/edition.h"
#include "foundation/files/cache.h"
#include "foundation/files/file_layer.h"
#include "foundation/memory/counted_heap.h"
#include "foundation/memory/exception_boundary.h"
#include "schema/pax2_defined_mem_dm_schema.h"
#include "validator/populater.h"
#include "validator/schema_message_handler.h"
#include "validator/validator_processor.h"
#include "validator/version_note.h"

namespace {

// Names and values from the file are cut to this in the reader's texts.
constexpr int NAME_LIMIT = LOAD_MESSAGE_NAME_LIMIT;

bool IsVersionAttribute(const char* name) {
    for (size_t i = 0; i < VERSION_ATTRIBUTE_MATCH; ++i) {
        const char a = name[i];
        const char b = VERSION_ATTRIBUTE[i];
        const char lowerA = (a >= 'A' && a <= 'Z') ? static_cast<char>(a - 'A' + 'a') : a;
        const char lowerB = (b >= 'A' && b <= 'Z') ? static_cast<char>(b - 'A' + 'a') : b;
        if (lowerA != lowerB) return false;  // also at the end of a shorter name
    }
    return true;
}

long LineOf(XML_Parser parser) {
    return static_cast<long>(XML_GetCurrentLineNumber(parser));
}

// expat's memory, counted against the budget. The count is of every parser the reader makes (one per run,
// one run at a time).
struct PARSER_BUDGET {
    static size_t Limit() { return KAV_XML_TO_MANY_MEM_DMS::parserMemoryLimit; }
};
using PARSER_MEMORY = COUNTED_HEAP<PARSER_BUDGET>;
const XML_Memory_Handling_Suite PARSER_MEMORY_SUITE = {PARSER_MEMORY::Allocate, PARSER_MEMORY::Reallocate,
                                                       PARSER_MEMORY::Free};

// The text of an XML error that ends the reading, as the result file shows it.
void ReportXmlError(MESSAGE_HANDLER* handler, long line, XML_Error code) {
    MessageError(handler, "Error parsing XML(line %ld): [%ld] %s\n", line, static_cast<long>(code),
                 XML_ErrorString(code));
}

XML_Parsing StatusOf(XML_Parser parser) {
    XML_ParsingStatus status;
    XML_GetParsingStatus(parser, &status);
    return status.parsing;
}

}  // namespace

// ---------------------------------------------------------------- construction

KAV_BASE_XML_TO_MEM_DM_HANDLER::KAV_BASE_XML_TO_MEM_DM_HANDLER() : parser(nullptr), populater(nullptr) {}

KAV_BASE_XML_TO_MEM_DM_HANDLER::~KAV_BASE_XML_TO_MEM_DM_HANDLER() {
    if (parser != nullptr) XML_ParserFree(parser);
    parser = nullptr;
    delete populater;
    populater = nullptr;
}

KAV_XML_TO_MANY_MEM_DMS::KAV_XML_TO_MANY_MEM_DMS(KAV_VALIDATOR_PROCESSOR* owner, MESSAGE_HANDLER* handler)
    : block{}, processor(owner), input(nullptr), depth(0), rootSeen(0), recordsEnded(0), recordDone(0),
      recordCount(0), stopped(0), failed(0), fed(0), parses(0), documentType(0) {
    populater = new (PoolOf()) KAV_MEM_DM_POPULATER(handler);
    populater->root = processor->record->GetRootField();
    parser = XML_ParserCreate_MM(READER_ENCODING, &PARSER_MEMORY_SUITE, nullptr);
    BindParser();
}

KAV_XML_TO_MANY_MEM_DMS::~KAV_XML_TO_MANY_MEM_DMS() {
    CloseInput();
}

void KAV_XML_TO_MANY_MEM_DMS::BindParser() {
    if (parser == nullptr) return;
    // The encoding is set apart from the reset: the reset copies its name without telling whether it
    // could, and a parser without it would take the file's own declaration (UTF-8) in its place.
    XML_ParserReset(parser, nullptr);
    if (XML_SetEncoding(parser, READER_ENCODING) != XML_STATUS_OK) OutOfMemory();
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, OnStartElement, OnEndElement);
    XML_SetCharacterDataHandler(parser, OnCharacterData);
    XML_SetSkippedEntityHandler(parser, OnSkippedEntity);
    XML_SetStartDoctypeDeclHandler(parser, OnStartDocumentType);
}

void KAV_XML_TO_MANY_MEM_DMS::CloseInput() {
    DestroyInPool(input);
    input = nullptr;
}

// ---------------------------------------------------------------- reading

int16_t KAV_XML_TO_MANY_MEM_DMS::Open(const char* xmlPath) {
    depth = 0;
    recordCount = 0;
    rootSeen = 0;
    recordsEnded = 0;
    recordDone = 0;
    stopped = 0;
    failed = 0;
    fed = 0;
    parses = 0;
    documentType = 0;
    PARSER_MEMORY::Reset();
    CloseInput();
    BindParser();
    if (parser == nullptr || xmlPath == nullptr || ScratchPool == nullptr) {
        failed = 1;
        return -1;
    }
    // The file may have gone since the first pass: that is the run's failure, not the host's end.
    input = new (ScratchPool) BIN_CACHE(xmlPath, OpenRead, READER_INPUT_WINDOW, nullptr, HALT_NEVER);
    if (!input->IsOpen()) {
        MessageError(populater->handler, "Unable to open file %.*s\n", NAME_LIMIT, xmlPath);
        CloseInput();
        failed = 1;
        return -1;
    }
    ParseOn();
    return rootSeen != 0 ? 0 : -1;
}

int16_t KAV_XML_TO_MANY_MEM_DMS::ReadNextRecord() {
    if (input == nullptr || recordsEnded != 0 || failed != 0 || stopped != 0) return -1;
    populater->Reset();
    recordDone = 0;
    // The rest of the last block first: it may complete the next record or meet the root's end.
    if (StatusOf(parser) == XML_SUSPENDED) {
        const XML_Status resumed = XML_ResumeParser(parser);
        if (resumed == XML_STATUS_ERROR) return ParseFailed();
        if (recordDone != 0) return 0;
    }
    const int16_t result = ParseOn();
    return recordDone != 0 && result == 0 ? 0 : -1;
}

int16_t KAV_XML_TO_MANY_MEM_DMS::ParseOn() {
    for (;;) {
        // A final parse that ran to its end leaves nothing to parse.
        if (StatusOf(parser) == XML_FINISHED) return -1;
        // expat scans a token it has not seen the end of again from its start with every block it is given,
        // so a tag or comment of megabytes would be scanned once per block. While such a token is pending,
        // the next read is as long as what is pending and goes straight into expat's buffer: the read sizes
        // double, and a token of any length is scanned a bounded number of times.
        const int64_t pending = fed - static_cast<int64_t>(XML_GetCurrentByteIndex(parser));
        char* into = block;
        int32_t size = READER_BLOCK_SIZE;
        if (pending > READER_BLOCK_SIZE) {
            size = static_cast<int32_t>(pending < READER_LONGEST_READ ? pending : READER_LONGEST_READ);
            into = static_cast<char*>(XML_GetBuffer(parser, size));
            if (into == nullptr) return ParseFailed();
        }
        const int32_t n = input->Read(into, 1, size);
        if (n < 0) {
            MessageError(populater->handler, "error reading data from file\n");
            XML_StopParser(parser, XML_FALSE);
            failed = 1;
            return -1;
        }
        fed += n;
        ++parses;
        const XML_Bool final = n == 0 ? XML_TRUE : XML_FALSE;
        const XML_Status status = into == block ? XML_Parse(parser, block, n, final) : XML_ParseBuffer(parser, n, final);
        if (status == XML_STATUS_ERROR) return ParseFailed();
        // Suspended: at the root's start tag or at a record's end tag.
        if (status == XML_STATUS_SUSPENDED) return 0;
        if (n == 0) return -1;
    }
}

int16_t KAV_XML_TO_MANY_MEM_DMS::ParseFailed() {
    const XML_Error code = XML_GetErrorCode(parser);
    // expat without memory says nothing about the file: read on as a document that breaks off, the run
    // would answer fewer records as if the file ended there. But a file that needs more than the parser's
    // budget is the file's fault, and its reading ends there as at an XML error.
    if (code == XML_ERROR_NO_MEMORY && !PARSER_MEMORY::refused) OutOfMemory();
    if (stopped == 0) {
        ReportXmlError(populater->handler, LineOf(parser), code);
        failed = 1;
    }
    return -1;
}

void KAV_XML_TO_MANY_MEM_DMS::Stop() {
    stopped = 1;
    XML_StopParser(parser, XML_FALSE);
}

void KAV_XML_TO_MANY_MEM_DMS::Abandon() {
    Stop();
    failed = 1;
}

// ---------------------------------------------------------------- element events

// expat is C: no exception may pass through it, so each callback ends in the boundary. One that is not an
// allocation failure leaves the file unreadable from here, as a read error would.
void XMLCALL KAV_XML_TO_MANY_MEM_DMS::OnStartElement(void* reader, const XML_Char* name,
                                                     const XML_Char** attributes) try {
    static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader)->StartElement(name, attributes);
} RAVOK_EXCEPTION_BOUNDARY(static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader)->Abandon())

void XMLCALL KAV_XML_TO_MANY_MEM_DMS::OnEndElement(void* reader, const XML_Char* name) try {
    static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader)->EndElement(name);
} RAVOK_EXCEPTION_BOUNDARY(static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader)->Abandon())

void XMLCALL KAV_XML_TO_MANY_MEM_DMS::OnCharacterData(void* reader, const XML_Char* text, int length) try {
    auto* self = static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader);
    if (self->stopped == 0) self->populater->Characters(text, length);
} RAVOK_EXCEPTION_BOUNDARY(static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader)->Abandon())

// A document that names a document type (an external one: no other passes the first pass) is parsed without
// it, and a reference to an entity that is not one of the five predefined ones is then let through as one
// the document type might declare. In text expat reports it as skipped; in an attribute value it drops it
// without a word. Either would change a value silently, so it is given the outcome it has without a
// document type: the XML error of an undefined entity, on the reference's line.
void XMLCALL KAV_XML_TO_MANY_MEM_DMS::OnSkippedEntity(void* reader, const XML_Char*, int) try {
    auto* self = static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader);
    self->UndefinedEntity(LineOf(self->parser));
} RAVOK_EXCEPTION_BOUNDARY(static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader)->Abandon())

void XMLCALL KAV_XML_TO_MANY_MEM_DMS::OnStartDocumentType(void* reader, const XML_Char*, const XML_Char*,
                                                          const XML_Char*, int) {
    static_cast<KAV_XML_TO_MANY_MEM_DMS*>(reader)->documentType = 1;
}

void KAV_XML_TO_MANY_MEM_DMS::UndefinedEntity(long line) {
    if (stopped != 0) return;
    ReportXmlError(populater->handler, line, XML_ERROR_UNDEFINED_ENTITY);
    Abandon();
}

bool KAV_XML_TO_MANY_MEM_DMS::SkippedAttributeReference() const {
    // The tag's own bytes: expat holds a whole tag in its buffer while it reports it.
    int offset = 0;
    int size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(parser);
    if (context == nullptr || count <= 0 || offset < 0 || offset + count > size) return false;
    const char* p = context + offset;
    const char* const end = p + count;
    // In a tag "&" stands only in attribute values, where expat has checked every reference's form.
    while ((p = static_cast<const char*>(memchr(p, '&', static_cast<size_t>(end - p)))) != nullptr) {
        const char* const name = ++p;
        const char* const semicolon = static_cast<const char*>(memchr(name, ';', static_cast<size_t>(end - name)));
        if (semicolon == nullptr) break;
        const size_t length = static_cast<size_t>(semicolon - name);
        bool expanded = length > 0 && name[0] == '#';
        for (const char* predefined : {"amp", "lt", "gt", "quot", "apos"})
            expanded = expanded || (length == strlen(predefined) && memcmp(name, predefined, length) == 0);
        if (!expanded) return true;
        p = semicolon + 1;
    }
    return false;
}

void KAV_XML_TO_MANY_MEM_DMS::StartElement(const XML_Char* name, const XML_Char** attributes) {
    // expat still delivers the rest of a token after a stop (the end of an empty element).
    if (stopped != 0) return;
    // expat places the error of a reference in an attribute value on the tag's line.
    if (documentType != 0 && SkippedAttributeReference()) {
        UndefinedEntity(LineOf(parser));
        return;
    }
    ++depth;
    if (depth == 1) {
        // Only the top element can be the root; a document with another one has no records to read.
        if (strcmp(name, SUBMISSION_ROOT) != 0) {
            Stop();
            return;
        }
        rootSeen = 1;
        XML_StopParser(parser, XML_TRUE);
        SaveFileVersion(attributes);
        return;
    }
    if (populater->StartElement(name) < 0) {
        MessageError(populater->handler, "Error (line %ld): Error starting field %.*s\n", LineOf(parser), NAME_LIMIT,
                     name);
        return;
    }
    for (const XML_Char** attribute = attributes; attribute[0] != nullptr; attribute += 2) {
        if (populater->Attribute(attribute[0], attribute[1]) < 0)
            MessageWarning(populater->handler, "Warning (line %ld): Unknown attribute/value (%.*s=%.*s) - ignored\n",
                           LineOf(parser), NAME_LIMIT, attribute[0], NAME_LIMIT, attribute[1]);
    }
}

void KAV_XML_TO_MANY_MEM_DMS::EndElement(const XML_Char* name) {
    if (stopped != 0 || depth == 0) return;
    if (depth == 1) {
        // The root's own end tag: nothing after it is read.
        recordsEnded = 1;
        Stop();
        return;
    }
    --depth;
    if (depth == 1) {
        // A record has ended: its checks run before the populater closes the record element.
        ++recordCount;
        processor->ProcessRecord(recordCount);
        recordDone = 1;
        XML_StopParser(parser, XML_TRUE);
    }
    if (populater->EndElement(name) < 0)
        MessageError(populater->handler, "Error (line %ld): Error ending field (field = %.*s)\n", LineOf(parser),
                     NAME_LIMIT, name);
}

// ---------------------------------------------------------------- the file version

void KAV_XML_TO_MANY_MEM_DMS::SaveFileVersion(const XML_Char** attributes) {
    const XML_Char* version = nullptr;
    for (const XML_Char** attribute = attributes; attribute[0] != nullptr; attribute += 2)
        if (IsVersionAttribute(attribute[0])) {
            version = attribute[1];
            break;
        }
    if (version != nullptr) WriteVersionNote(PoolOf(), version);
}
