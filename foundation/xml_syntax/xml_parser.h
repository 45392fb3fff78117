// The parser of the XML syntax checker: an LALR(1) driver over tables generated once from the grammar held
// in xml_parser.cpp, passing what it reduces to the document handler and reporting the first syntax error
// through the message handler with the tokens the parser would have taken instead. It keeps only the texts
// that its handlers read.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/messages/message_handler.h"
#include "foundation/xml_syntax/lalr_generator.h"
#include "foundation/xml_syntax/xml_document_handler.h"
#include "foundation/xml_syntax/xml_lexer.h"

// The text "SSYacc0105e: ..." of the error a syntax error ends in, and its code.
constexpr uint32_t XML_SYNTAX_ERROR_CODE = 16;
constexpr uint32_t XML_LEXICAL_ERROR_CODE = 5;

class XML_PARSER {
public:
    // The handlers are the caller's; the document handler and its three sub-handlers must be set.
    XML_PARSER(XML_LEXER& lexer, MESSAGE_HANDLER* messageHandler, XML_DOCUMENT_HANDLER* documentHandler);
    XML_PARSER(const XML_PARSER&) = delete;
    XML_PARSER& operator=(const XML_PARSER&) = delete;

    // 0 when the input is a document; 1 when the input ended inside it (after its report). A token the
    // grammar does not allow is reported, then thrown as XML_RUNTIME_ERROR code 16; an element that would
    // open more than NESTING_LIMIT elements at once is thrown as XML_LIMIT_EXCEEDED; the lexer's errors
    // pass through.
    int16_t Parse();

    // The most elements open at once, the root counted (an empty element counts while it stands).
    static constexpr int32_t NESTING_LIMIT = RAVOK_XML_NESTING_LIMIT;

    // True when the handlers do nothing with what they are given (the do-nothing bases, or the basic
    // document handler with its own) and the line-number handler is the standard one, which only stores
    // the line: a parse then has nothing to show but its verdict, its messages and that last line.
    static bool ReadsNothing(const XML_DOCUMENT_HANDLER& handler);
    // The line-number handler when it is the standard one, else null.
    static STANDARD_XML_LINE_NUMBER_HANDLER* PlainLines(const XML_DOCUMENT_HANDLER& handler);

    // The grammar: 56 productions, production 0 accepting the document followed by the end of input.
    static const GRAMMAR& Grammar();
    // The tables, generated from the grammar on first use.
    static const LALR_TABLE& Table();

private:
    static constexpr size_t MOST_SYMBOLS = 64;

    // Where an element's text starts in texts (NUL-terminated there, when texts are kept) and its length.
    struct TEXT_SPAN {
        uint32_t text;
        uint32_t length;
    };

    // What the loop of Parse needs of a production with a handler action, gathered when the handlers are
    // known (the rest of what it needs is in the packed action word).
    struct REDUCTION {
        uint8_t handlerElement;  // the element whose line the line-number handler is given
        bool calls;              // its handler reads what it is given
        int8_t nesting;          // +1 an element opens, -1 one ends
    };

    // A handler of one of the do-nothing base classes reads nothing it is given: its calls are skipped,
    // and so are the texts only it would read. With none that reads, no text is kept at all and the lexer
    // may give up the texts of long tokens.
    void PrepareHandlers();
    // Reports the lookahead that state has no action for; 1 (stop) at the end of input, else 0.
    int16_t SyntaxError(uint16_t state, const XML_LEXEME& lexeme);
    void WriteExpectedTokens(uint16_t state);
    // The handler call of a reduction whose right side's elements start at stack position first.
    void CallHandler(uint16_t production, size_t first);
    // The result's text: the popped elements' texts are dropped, but for the one the result carries.
    TEXT_SPAN ReduceTexts(size_t first, size_t length, int8_t carry);
    uint32_t StoreText(const char* text, uint32_t length);
    const char* Text(size_t position) const { return keepTexts ? texts.data() + spans[position].text : ""; }
    // Doubles the room of the stack.
    void GrowStack();

    const LALR_TABLE& table;
    XML_LEXER& lexer;
    MESSAGE_HANDLER* messageHandler;
    XML_DOCUMENT_HANDLER* documentHandler;
    // The stack, one array per column, kept from parse to parse; Parse grows it as it needs. The spans are
    // used only when texts are kept.
    std::vector<uint16_t> states;
    std::vector<int32_t> lines;
    std::vector<TEXT_SPAN> spans;
    // The texts of the stack's elements, in stack order, so that popping elements pops their texts.
    std::vector<char> texts;
    bool keepTexts;
    bool storesText[MOST_SYMBOLS];          // by terminal index
    REDUCTION reductions[MOST_SYMBOLS];  // by production
    // The line-number handler when it is the standard one, whose SetLine only stores the line.
    STANDARD_XML_LINE_NUMBER_HANDLER* plainLines;
    int32_t depth;  // elements open
};

// Writes text (up to length bytes or its first NUL) into the message begun by the caller, in pieces that
// fit the handler's format buffer, so texts of any length arrive whole.
void WriteXmlMessageText(MESSAGE_HANDLER* handler, const char* text, size_t length);
