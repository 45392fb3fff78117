// The lexer of the XML syntax checker: seven modes (content, declaration, doctype, comment, CDATA, start
// tag, end tag) kept on a stack, longest match with keywords before names, tables generated once from the
// token rules held in xml_lexer.cpp. It only splits the input; whether the tokens form a document is the
// parser's business. Unless told to keep whole texts, it never holds more of the input than its window,
// however long a token is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/xml_syntax/lexer_generator.h"
#include "foundation/xml_syntax/lexer_input.h"
#include "include/ravok.h"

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

// The input goes beyond one of the checker's limits (include/ravok.h): a document that deep or with markup
// that long is refused, since the record reader's parser would hold all of it in memory.
enum XML_LIMIT_KIND : uint8_t { XmlLimitNesting, XmlLimitMarkup };
struct XML_LIMIT_EXCEEDED {
    XML_LIMIT_KIND kind;
    int32_t line;  // where the element or the markup starts
};

// One token. text/length stay valid until the next call of XML_LEXER::Next. line counts from 1, offset
// is the number of bytes before the token on its line. partial: text holds only the start of a token that
// was longer than the lexer's window (the lexer keeps whole texts only when told to).
struct XML_LEXEME {
    int16_t token;
    int32_t line;
    int32_t offset;
    const char* text;
    int32_t length;
    bool partial;
};

class XML_LEXER {
public:
    static constexpr uint8_t MODE_COUNT = 7;
    // An error text quotes at most this much of a token, up to its first NUL, and marks a text it cut.
    static constexpr size_t QUOTE_LIMIT = 256;
    static constexpr const char* QUOTE_CUT_MARK = "...";
    static constexpr size_t DEFAULT_WINDOW = 65536;
    // The longest piece of markup, in bytes of the input as the lexer reads it (a CR LF pair counts one):
    // from its "<" through its ">" (a tag with all its attributes, an end tag, a comment, the declaration,
    // the document type), or a reference from "&" through ";". Text and CDATA sections are not markup.
    static constexpr int64_t MARKUP_LIMIT = RAVOK_XML_MARKUP_LIMIT;

    // window: the buffer the input is read through. Without whole texts it never grows past that (but
    // for what the tables must keep to fall back to a match, a few bytes), however long a token is.
    explicit XML_LEXER(LEXER_INPUT& input, size_t window = DEFAULT_WINDOW);
    XML_LEXER(const XML_LEXER&) = delete;
    XML_LEXER& operator=(const XML_LEXER&) = delete;

    // Whole texts (the default): every lexeme carries its whole token, which takes memory of the token's
    // size. Without them, a token longer than the window arrives partial, cut to its first QUOTE_LIMIT + 1
    // bytes: enough for QuotedText, so the error texts stay the same.
    void KeepWholeTexts(bool keep) { wholeTexts = keep; }

    // The next token that reaches the parser (dropped tokens are skipped); XmlTokenEof at the end, and again
    // on every later call. Throws XML_RUNTIME_ERROR (code 5) for input that matches no token of the mode,
    // XML_INPUT_FAILURE when the input fails, XML_LIMIT_EXCEEDED for markup longer than MARKUP_LIMIT (as soon
    // as it has read that much of it).
    void Next(XML_LEXEME& lexeme);

    // The size of the buffer now: the memory the scan takes.
    size_t BufferSize() const { return buffer.size(); }

    // The name error texts give the token: "CharData", "<", ..., "eof", "%error"; "SSLexTokenNotFound"
    // for any other number.
    static const char* TokenName(int16_t token);
    // The tables, generated from the token rules on first use.
    static const LEXER_TABLE& Table();
    // A token's text as an error text quotes it: up to its first NUL, and when that is longer than
    // QUOTE_LIMIT bytes, the first QUOTE_LIMIT of them and QUOTE_CUT_MARK. A file can hold a token of any
    // length, and one of them must not make an error text (and the result file it lands in) as large.
    static std::string QuotedText(const char* text, size_t length);

private:
    // Makes room after the bytes read and reads more into it; false when the input has ended. The bytes
    // from keepFrom on are kept; those before it, from begin, are given up (the start of the token saved
    // in `kept`) unless whole texts are kept. Indices into the buffer move back by the returned shift.
    bool Refill(size_t keepFrom, size_t& shift);
    // Counts the line ends in [begin, to) and moves begin there.
    void Advance(size_t to);
    // The token's text from its start to `to`: in the buffer, or in `kept` when its start was given up.
    void TokenText(size_t tokenBegin, size_t to, const char*& text, int32_t& length, bool& partial) {
        if (givenUp == 0) {
            text = buffer.data() + tokenBegin;
            length = static_cast<int32_t>(to - tokenBegin);
            partial = false;
        } else {
            KeptText(to, text, length, partial);
        }
    }
    void KeptText(size_t to, const char*& text, int32_t& length, bool& partial);
    [[noreturn]] void LexicalError(size_t tokenBegin, size_t failedAt, int32_t startLine, int32_t startOffset);
    // Inside a tag, comment, declaration or document type, whose length counts from markupStart.
    bool InMarkup() const { return !modes.empty() && mode != cdataMode; }
    // The markup that ends at input position `to` (or has been read that far): refused when too long.
    void CheckMarkup(int64_t to) const {
        if (to - markupStart > MARKUP_LIMIT) throw XML_LIMIT_EXCEEDED{XmlLimitMarkup, markupLine};
    }
    void ApplyEffect(const LEXER_MATCH& match, int64_t tokenStart, int32_t startLine) {
        if (match.effect == LexerPush) {
            if (modes.empty()) {
                markupStart = tokenStart;
                markupLine = startLine;
            }
            modes.push_back(mode);
            mode = match.pushMode;
        } else if (match.effect == LexerPop && !modes.empty()) {
            mode = modes.back();
            modes.pop_back();
        }
    }

    const LEXER_TABLE& table;
    LEXER_INPUT& input;
    std::vector<char> buffer;
    size_t minimumRead;
    bool wholeTexts;
    size_t begin;        // the first byte not yet consumed: the token's start, unless that was given up
    size_t end;          // end of the bytes read
    int64_t bufferBase;  // input position of buffer[0]
    bool inputEnded;
    int32_t line;
    int64_t lineStart;  // input position of the first byte of the current line
    uint8_t mode;                // the current mode
    std::vector<uint8_t> modes;  // the modes it was pushed over
    uint8_t cdataMode;           // the mode of a CDATA section's text: not markup
    int64_t markupStart;         // input position of the markup the lexer is in, from its opening token
    int32_t markupLine;
    // The start of a token that outgrew the window: its first QUOTE_LIMIT + 1 bytes, and how many bytes
    // of it were given up.
    char kept[QUOTE_LIMIT + 1];
    size_t keptLength;
    int64_t givenUp;
};
