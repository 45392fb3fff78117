// The lexer of the XML syntax checker: seven modes (content, declaration, doctype, comment, CDATA, start
// tag, end tag) kept on a stack, longest match with keywords before names, tables generated once from the
// token rules held in xml_lexer.cpp. It only splits the input; whether the tokens form a document is the
// parser's business.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/xml_syntax/lexer_generator.h"
#include "foundation/xml_syntax/lexer_input.h"

// Token numbers; the numbers and their names are fixed, since error texts show the names.
enum XML_TOKEN : int16_t {
    XmlTokenError = -2,
    XmlTokenEof = -1,
    XmlCharData = 1,
    XmlReference = 2,
    XmlPi = 3,
    XmlTagOpen = 4,  // "<"
    XmlOpenEndTag = 5,
    XmlCDataStart = 6,
    XmlDocTypeStart = 7,
    XmlStartComment = 8,
    XmlSpace = 9,  // S
    XmlVersion = 11,
    XmlEncoding = 12,
    XmlStandAlone = 13,
    XmlPiClose = 14,
    XmlEquals = 15,
    XmlPiValue = 16,
    XmlName = 19,
    XmlSystem = 20,
    XmlPublic = 21,
    XmlSysLiteral = 22,
    XmlTagClose = 23,  // ">"
    XmlEndComment = 24,
    XmlCommentText = 25,
    XmlCData = 26,
    XmlCDataEnd = 27,
    XmlValue = 30,
    XmlCloseEmptyTag = 31,
};

// An error of the parser runtime: a numeric code and its text (code 5 lexical, code 16 syntax).
struct XML_RUNTIME_ERROR {
    uint32_t code;
    std::string text;
};

// The input could not be read to its end.
struct XML_INPUT_FAILURE {};

// One token. text/length stay valid until the next call of XML_LEXER::Next. line counts from 1, offset
// is the number of bytes before the token on its line.
struct XML_LEXEME {
    int16_t token;
    int32_t line;
    int32_t offset;
    const char* text;
    int32_t length;
};

class XML_LEXER {
public:
    static constexpr uint8_t MODE_COUNT = 7;

    explicit XML_LEXER(LEXER_INPUT& input);
    XML_LEXER(const XML_LEXER&) = delete;
    XML_LEXER& operator=(const XML_LEXER&) = delete;

    // The next token that reaches the parser (dropped tokens are skipped); XmlTokenEof at the end, and again
    // on every later call. Throws XML_RUNTIME_ERROR (code 5) for input that matches no token of the mode,
    // XML_INPUT_FAILURE when the input fails.
    void Next(XML_LEXEME& lexeme);

    // The name error texts give the token: "CharData", "<", ..., "eof", "%error"; "SSLexTokenNotFound"
    // for any other number.
    static const char* TokenName(int16_t token);
    // The tables, generated from the token rules on first use.
    static const LEXER_TABLE& Table();

private:
    // Keeps the bytes from the token start and appends more input; false when the input has ended.
    bool Refill();
    void Advance(size_t end);
    [[noreturn]] void LexicalError(size_t failedAt);
    void ApplyEffect(const LEXER_RULE& rule);

    const LEXER_TABLE& table;
    LEXER_INPUT& input;
    std::vector<char> buffer;
    size_t begin;        // start of the token being scanned
    size_t end;          // end of the bytes read
    int64_t bufferBase;  // input position of buffer[0]
    bool inputEnded;
    int32_t line;
    int64_t lineStart;  // input position of the first byte of the current line
    std::vector<uint8_t> modes;  // the stack; back() is the current mode
};
