// The streaming record reader: reads a submission file with expat in blocks of 4096 bytes and hands over one
// record per call. It stops at the root's start tag, then each ReadNextRecord passes the element events of
// the next record to the populater, runs the record checks at the record's end tag and suspends the parser
// until the next call. The file is never held in memory, and nothing a file holds can end the host: a
// file that cannot be opened or read, or a document that breaks off, is a -1 for the run.
#pragma once

#include <expat.h>

#include <cstdint>

#include "foundation/memory/pool.h"
#include "foundation/messages/message_handler.h"
#include "include/ravok.h"

class BIN_CACHE;
class KAV_MEM_DM_POPULATER;
class KAV_VALIDATOR_PROCESSOR;

// The root element of a submission file (case counts) and the attribute that carries the file version:
// any name whose first VERSION_ATTRIBUTE_MATCH characters match, ignoring case.
constexpr const char* SUBMISSION_ROOT = "VudeRecords";
constexpr const char* VERSION_ATTRIBUTE = "VUDEVersion";
constexpr size_t VERSION_ATTRIBUTE_MATCH = 10;
// The file is parsed in blocks of this many bytes, and in longer reads (at most READER_LONGEST_READ) only
// while a token longer than a block is pending; a delivery of character data is never longer than a read.
constexpr int32_t READER_BLOCK_SIZE = 4096;
constexpr int32_t READER_LONGEST_READ = 1 << 30;
// The input is read through a window of this many bytes.
constexpr uint16_t READER_INPUT_WINDOW = 512;
// The parser takes this encoding in place of the file's own declaration: bytes above 127 are errors.
constexpr const char* READER_ENCODING = "US-ASCII";

// An expat parser and the populater its element events go to.
class KAV_BASE_XML_TO_MEM_DM_HANDLER : public NEW_VIA_POOL {
public:
    // The populater is made by the derived reader, which knows the record it fills.
    KAV_BASE_XML_TO_MEM_DM_HANDLER();
    virtual ~KAV_BASE_XML_TO_MEM_DM_HANDLER();
    KAV_BASE_XML_TO_MEM_DM_HANDLER(const KAV_BASE_XML_TO_MEM_DM_HANDLER&) = delete;
    KAV_BASE_XML_TO_MEM_DM_HANDLER& operator=(const KAV_BASE_XML_TO_MEM_DM_HANDLER&) = delete;

    XML_Parser parser;                // null when expat could not make one: every Open then fails
    KAV_MEM_DM_POPULATER* populater;  // owned
};

// Reads the records of one submission file into the processor's record, one per ReadNextRecord.
class KAV_XML_TO_MANY_MEM_DMS : public KAV_BASE_XML_TO_MEM_DM_HANDLER {
public:
    // The populater (from this reader's pool, right after it) fills the processor's record and writes its
    // load messages to handler.
    KAV_XML_TO_MANY_MEM_DMS(KAV_VALIDATOR_PROCESSOR* processor, MESSAGE_HANDLER* handler);
    // Closes the input if the owner has not.
    ~KAV_XML_TO_MANY_MEM_DMS() override;

    // Opens the file and parses up to the root's start tag. 0, or -1 when the file cannot be opened or
    // read, is not well formed before the root, or its top element is not the root; the caller decides by
    // rootSeen.
    int16_t Open(const char* xmlPath);
    // 0: one more record was read and checked. -1: no record, either because the root's end tag was met
    // (recordsEnded) or because the file could not be read on or broke off; every later call answers -1 too.
    int16_t ReadNextRecord();
    // Closes and releases the input (from ScratchPool).
    void CloseInput();

    // The most memory the XML parser may take (include/ravok.h); a file that needs more ends its reading
    // where the parser was refused, as at an XML error. Tests lower it.
    static inline size_t parserMemoryLimit = RAVOK_XML_PARSER_MEMORY_LIMIT;

    // The expat callbacks; user data is the reader.
    static void XMLCALL OnStartElement(void* reader, const XML_Char* name, const XML_Char** attributes);
    static void XMLCALL OnEndElement(void* reader, const XML_Char* name);
    static void XMLCALL OnCharacterData(void* reader, const XML_Char* text, int length);
    static void XMLCALL OnSkippedEntity(void* reader, const XML_Char* name, int isParameterEntity);
    static void XMLCALL OnStartDocumentType(void* reader, const XML_Char* name, const XML_Char* systemId,
                                            const XML_Char* publicId, int hasInternalSubset);

    // A fresh parser state with this reader's callbacks.
    void BindParser();
    // The version attribute of the root, if any, into "VUDEFVR.NTS" of the current directory.
    void SaveFileVersion(const XML_Char** attributes);

    char block[READER_BLOCK_SIZE];
    KAV_VALIDATOR_PROCESSOR* processor;  // not owned
    BIN_CACHE* input;
    uint32_t depth;  // open elements, the root counted; wide enough that no nesting can wrap it
    uint16_t rootSeen;
    uint16_t recordsEnded;
    uint16_t recordDone;
    int32_t recordCount;
    uint16_t stopped;  // the reader ended the parse itself (root end, a top element that is not the root)
    uint16_t failed;   // the file could not be read on or broke off
    int64_t fed;       // bytes given to the parser since Open
    uint32_t parses;   // parse calls since Open
    uint16_t documentType;  // the file names a document type, which the parser does not read

private:
    void StartElement(const XML_Char* name, const XML_Char** attributes);
    void EndElement(const XML_Char* name);
    // Parses block after block until a record is done, the root starts (before it is seen), or the parse
    // ends: 0 for a record done or the root reached, else -1.
    int16_t ParseOn();
    // After a parse that ended in an error: -1, with the error's text unless the reader stopped it.
    int16_t ParseFailed();
    // Ends the parse for good; later callbacks of the same token are ignored.
    void Stop();
    // Ends the parse for good as a file that cannot be read on.
    void Abandon();
    // A reference to an entity that is not expanded, at this line: the XML error the same reference is
    // without a document type, which ends the reading there.
    void UndefinedEntity(long line);
    // The start tag being reported holds a reference in an attribute value that was not expanded.
    bool SkippedAttributeReference() const;
};
