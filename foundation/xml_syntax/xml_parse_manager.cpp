// The syntax checker's entry points: opening the input, running lexer and parser over it, and turning the
// runtime's errors into messages and results.
#include "foundation/xml_syntax/xml_parse_manager.h"

#include <cstring>
#include <new>

#include "foundation/xml_syntax/xml_lexer.h"
#include "foundation/xml_syntax/xml_parser.h"
#include "foundation/xml_syntax/xml_quick_check.h"

// Initialising the two table references calls XML_LEXER::Table and XML_PARSER::Table, whose
// function-local statics build the tables on their first call, so that cost falls on the first
// manager constructed and not on its first parse. documentHandler starts null and must be set
// before ParseFile or ParseString.
XML_PARSE_MANAGER::XML_PARSE_MANAGER(MESSAGE_HANDLER* messageHandler)
    : documentHandler(nullptr),
      lexerTable(XML_LEXER::Table()),
      parserTable(XML_PARSER::Table()),
      messageHandler(messageHandler),
      currentParser(nullptr) {}

// Run and the parser call through all four pointers without checking them, so a null one refuses
// the parse before it starts.
bool XML_PARSE_MANAGER::HandlersSet() const {
    return documentHandler != nullptr && documentHandler->contentHandler != nullptr &&
           documentHandler->commentHandler != nullptr && documentHandler->lineNumberHandler != nullptr;
}

int16_t XML_PARSE_MANAGER::ParseFile(const char* path) {
    // Opening is the readability test, so a directory or a file we may not read is refused here.
    FILE_LEXER_INPUT file;
    // The open failure is reported before the handler check, so a bad path is named even when the
    // handlers are unset; a null path gives the message without a name.
    if (file.Open(path) != 0) {
        messageHandler->BeginMessage(KIND_ERROR);
        MessageText(messageHandler, "Unable to open file ");
        if (path != nullptr) WriteXmlMessageText(messageHandler, path, strlen(path));
        MessageText(messageHandler, "\n");
        messageHandler->EndMessage();
        return XmlParseRefused;
    }
    if (!HandlersSet()) {
        MessageError(messageHandler, "docHandler not set correctly\n");
        return XmlParseRefused;
    }
    TEXT_MODE_LEXER_INPUT text(file);
    // The path is both the name StartDocument receives and the name in a runtime-error message.
    return Run(text, path, path);
}

int16_t XML_PARSE_MANAGER::ParseString(char* text) {
    if (!HandlersSet()) {
        MessageError(messageHandler, "docHandler not set correctly\n");
        return XmlParseRefused;
    }
    char empty[1] = {'\0'};
    if (text == nullptr) text = empty;
    size_t length = strlen(text);
    // Trailing CR, LF and space are cut in the caller's buffer: "<a/>\r\n " becomes "<a/>" with
    // length 4, and an all-blank text ends empty.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = '\0';
    STRING_LEXER_INPUT input(text, length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length));
    // StartDocument gets "STR", while a runtime-error message names the trimmed text itself.
    return Run(input, "STR", text);
}

void XML_PARSE_MANAGER::WriteLimitMessage(const XML_LIMIT_EXCEEDED& beyond) {
    if (beyond.kind == XmlLimitNesting) {
        MessageError(messageHandler, "Error parsing file (line %ld): nesting deeper than the limit of %ld elements\n",
                     static_cast<long>(beyond.line), static_cast<long>(XML_PARSER::NESTING_LIMIT));
    } else {
        MessageError(messageHandler, "Error parsing file (line %ld): markup longer than the limit of %ld bytes\n",
                     static_cast<long>(beyond.line), static_cast<long>(XML_LEXER::MARKUP_LIMIT));
    }
}

bool XML_PARSE_MANAGER::QuickCheck(LEXER_INPUT& input) {
    // Handlers that read something must see the whole parse.
    if (!XML_PARSER::ReadsNothing(*documentHandler)) return false;
    int32_t lastLine = 0;
    if (XmlQuickCheck(input, lastLine)) {
        // A plain line handler ends holding lastLine, as a full parse would leave it, so callers
        // see the same state either way.
        XML_PARSER::PlainLines(*documentHandler)->line = lastLine;
        return true;
    }
    // When the quick pass does not accept, the parser must read from the start again; a failed
    // rewind surfaces in Run as XmlParseOtherFailure.
    if (input.Rewind() != 0) throw XML_INPUT_FAILURE{};
    return false;
}

int16_t XML_PARSE_MANAGER::Run(LEXER_INPUT& input, const char* documentName, const char* errorName) {
    int16_t result;
    try {
        documentHandler->StartDocument(documentName);
        if (QuickCheck(input)) {
            result = XmlParseAccepted;
        } else {
            XML_LEXER lexer(input);
            XML_PARSER parser(lexer, messageHandler, documentHandler);
            currentParser = &parser;
            // Parse returns nonzero only after an unexpected end of input. A syntax error at a
            // real token writes its own message and then throws the runtime error caught below,
            // which adds a second message.
            result = parser.Parse() == 0 ? XmlParseAccepted : XmlParseUnexpectedEof;
        }
    } catch (const XML_RUNTIME_ERROR& error) {
        messageHandler->BeginMessage(KIND_ERROR);
        MessageText(messageHandler, "Error parsing ");
        WriteXmlMessageText(messageHandler, errorName, strlen(errorName));
        MessageText(messageHandler, " (Error code %lu: ", static_cast<unsigned long>(error.code));
        WriteXmlMessageText(messageHandler, error.text.c_str(), error.text.size());
        MessageText(messageHandler, ")\n");
        messageHandler->EndMessage();
        result = XmlParseRuntimeError;
    } catch (const XML_LIMIT_EXCEEDED& beyond) {
        WriteLimitMessage(beyond);
        result = XmlParseRuntimeError;
    } catch (const std::bad_alloc&) {
        throw;  // memory that cannot be had says nothing about the document
    } catch (...) {
        // This also takes XML_INPUT_FAILURE and whatever a handler throws.
        result = XmlParseOtherFailure;
    }
    // The parser was a local of the try block, so the pointer to it is cleared before EndDocument
    // gets the result.
    currentParser = nullptr;
    documentHandler->EndDocument(result);
    return result;
}
