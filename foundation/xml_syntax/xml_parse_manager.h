// The XML syntax checker: decides whether a file (or a text) is a well-formed document by the checker's own
// grammar and writes the first error, if any, to a message handler. It never stops the process: every
// outcome, bad input or unreadable file included, is an XML_PARSE_RESULT.
#pragma once

#include <cstdint>

#include "foundation/memory/pool.h"
#include "foundation/messages/message_handler.h"
#include "foundation/xml_syntax/lalr_generator.h"
#include "foundation/xml_syntax/lexer_generator.h"
#include "foundation/xml_syntax/lexer_input.h"
#include "foundation/xml_syntax/xml_document_handler.h"
#include "foundation/xml_syntax/xml_lexer.h"

class XML_PARSER;

enum XML_PARSE_RESULT : int16_t {
    XmlParseAccepted = 0,
    XmlParseRefused = -1,        // unreadable file, handlers missing, or no acceptance
    XmlParseRuntimeError = -2,   // a lexical error, a syntax error after its report, or a limit passed
    XmlParseOtherFailure = -3,   // anything else that failed during the parse (a read failure, no memory)
    XmlParseUnexpectedEof = -4,  // the input ended inside the document
};

class XML_PARSE_MANAGER : public VIRTUAL_NEW_VIA_POOL {
public:
    // The tables are generated on the first construction and shared by every manager after it.
    explicit XML_PARSE_MANAGER(MESSAGE_HANDLER* messageHandler);

    // path: a regular file readable by us, read as text (CR LF as LF).
    virtual int16_t ParseFile(const char* path);
    // text: cut in place after its last character other than CR, LF and space, then parsed as it is.
    virtual int16_t ParseString(char* text);

    // Set by the caller before a parse; not owned.
    XML_DOCUMENT_HANDLER* documentHandler;

private:
    bool HandlersSet() const;
    // With handlers that read nothing, the quick pass decides a document of the common shape: true when it
    // accepted the input (the line-number handler then holds the line a parse leaves in it). Otherwise
    // the input is rewound for the parser; throws XML_INPUT_FAILURE when it cannot be.
    bool QuickCheck(LEXER_INPUT& input);
    // The one message of a document beyond a limit: which limit, and the line where the document passes it.
    void WriteLimitMessage(const XML_LIMIT_EXCEEDED& beyond);
    // Steps common to both parses: name goes to StartDocument and into the runtime-error text.
    int16_t Run(LEXER_INPUT& input, const char* documentName, const char* errorName);

    const LEXER_TABLE& lexerTable;
    const LALR_TABLE& parserTable;
    MESSAGE_HANDLER* messageHandler;
    XML_PARSER* currentParser;  // only during a parse
};
