// The XML syntax checker's lexer: the token rules as data, the tables built from them once, and the scanner
// that runs them over a window of the input, giving up what it has passed unless whole texts are kept.
#include "foundation/xml_syntax/xml_lexer.h"

#include <algorithm>
#include <cstring>

#include "foundation/port/c_locale.h"

namespace {

enum XML_LEXER_MODE : uint8_t {
    ModeContent = 0,
    ModeDeclaration = 1,
    ModeDocType = 2,
    ModeComment = 3,
    ModeCData = 4,
    ModeStartTag = 5,
    ModeEndTag = 6,
};

#define NAME_START ":_A-Za-z"
#define NAME_CHAR "-.0-9:_A-Za-z"

const LEXER_RULE XML_LEXER_RULES[] = {
    {ModeContent, "[^\n&<]*[^\n&<\t ][^\n&<]*", XmlCharData, LexerKeep, 0},
    {ModeContent, "[\t ]+|\n", XmlSpace, LexerKeep, 0},
    {ModeContent, "&[A-Za-z]+;", XmlReference, LexerKeep, 0},
    {ModeContent, "<", XmlTagOpen, LexerPush, ModeStartTag},
    {ModeContent, "</", XmlOpenEndTag, LexerPush, ModeEndTag},
    {ModeContent, "<\\?xml", XmlPi, LexerPush, ModeDeclaration},
    {ModeContent, "<!--", XmlStartComment, LexerPush, ModeComment},
    {ModeContent, "<!DOCTYPE", XmlDocTypeStart, LexerPush, ModeDocType},
    {ModeContent, "<!\\[CDATA\\[", XmlCDataStart, LexerPush, ModeCData},

    {ModeDeclaration, "[\t ]+", 10, LexerDrop, 0},
    {ModeDeclaration, "version", XmlVersion, LexerKeep, 0},
    {ModeDeclaration, "encoding", XmlEncoding, LexerKeep, 0},
    {ModeDeclaration, "standalone", XmlStandAlone, LexerKeep, 0},
    {ModeDeclaration, "=", XmlEquals, LexerKeep, 0},
    {ModeDeclaration, "\"[" NAME_CHAR "]+\"|'[" NAME_CHAR "]+'", XmlPiValue, LexerKeep, 0},
    {ModeDeclaration, "\\?>", XmlPiClose, LexerPop, 0},

    {ModeDocType, "[\t ]+", 17, LexerDrop, 0},
    {ModeDocType, "\n", 18, LexerDrop, 0},
    {ModeDocType, "SYSTEM", XmlSystem, LexerKeep, 0},  // before Name: the keyword wins a tie
    {ModeDocType, "PUBLIC", XmlPublic, LexerKeep, 0},
    {ModeDocType, "[" NAME_START "][" NAME_CHAR "]*", XmlName, LexerKeep, 0},
    {ModeDocType, "\"[^\n\"]+\"|'[^\n']+'", XmlSysLiteral, LexerKeep, 0},
    {ModeDocType, ">", XmlTagClose, LexerPop, 0},

    {ModeComment, "([^-\n]|-[^-\n])+|\n", XmlCommentText, LexerKeep, 0},
    {ModeComment, "-->", XmlEndComment, LexerPop, 0},

    {ModeCData, "[^\n\\]]+|\n|\\]", XmlCData, LexerKeep, 0},
    {ModeCData, "\\]\\]>", XmlCDataEnd, LexerPop, 0},

    {ModeStartTag, "[\t ]+", 28, LexerDrop, 0},
    {ModeStartTag, "\n", 29, LexerDrop, 0},
    {ModeStartTag, "[" NAME_START "][" NAME_CHAR "]*", XmlName, LexerKeep, 0},
    {ModeStartTag, "=", XmlEquals, LexerKeep, 0},
    {ModeStartTag, "\"[^\"<]*\"|'[^'<]*'", XmlValue, LexerKeep, 0},
    {ModeStartTag, "/>", XmlCloseEmptyTag, LexerPop, 0},
    {ModeStartTag, ">", XmlTagClose, LexerPop, 0},

    {ModeEndTag, "[\t ]+", 32, LexerDrop, 0},
    {ModeEndTag, "[" NAME_START "][" NAME_CHAR "]*", XmlName, LexerKeep, 0},
    {ModeEndTag, ">", XmlTagClose, LexerPop, 0},
};

#undef NAME_START
#undef NAME_CHAR

struct TOKEN_NAME {
    int16_t token;
    const char* name;
};

const TOKEN_NAME XML_TOKEN_NAMES[] = {
    {XmlCharData, "CharData"},   {XmlReference, "Reference"},     {XmlPi, "XmlPI"},
    {XmlTagOpen, "<"},           {XmlOpenEndTag, "OpenEndTag"},   {XmlCDataStart, "CDataStart"},
    {XmlDocTypeStart, "DocTypeStart"}, {XmlStartComment, "StartComment"}, {XmlSpace, "S"},
    {XmlVersion, "Version"},     {XmlEncoding, "Encoding"},       {XmlStandAlone, "StandAlone"},
    {XmlPiClose, "PIClose"},     {XmlEquals, "="},                {XmlPiValue, "PIValue"},
    {XmlName, "Name"},           {XmlSystem, "System"},           {XmlPublic, "Public"},
    {XmlSysLiteral, "SysLiteral"}, {XmlTagClose, ">"},            {XmlEndComment, "EndComment"},
    {XmlCommentText, "CommentText"}, {XmlCData, "CData"},         {XmlCDataEnd, "CDataEnd"},
    {XmlValue, "Value"},         {XmlCloseEmptyTag, "CloseEmptyTag"}, {XmlTokenEof, "eof"},
    {XmlTokenError, "%error"},
};

// Room below which the window is refilled rather than read into a sliver.
constexpr size_t MINIMUM_READ = 4096;
constexpr size_t SMALLEST_WINDOW = 4;

}  // namespace

const char* XML_LEXER::TokenName(int16_t token) {
    for (const TOKEN_NAME& entry : XML_TOKEN_NAMES) {
        if (entry.token == token) return entry.name;
    }
    return "SSLexTokenNotFound";
}

const LEXER_TABLE& XML_LEXER::Table() {
    static const LEXER_TABLE table(XML_LEXER_RULES, sizeof XML_LEXER_RULES / sizeof XML_LEXER_RULES[0], MODE_COUNT);
    return table;
}

std::string XML_LEXER::QuotedText(const char* text, size_t length) {
    const size_t shown = strnlen(text, length);
    if (shown <= QUOTE_LIMIT) return std::string(text, shown);
    return std::string(text, QUOTE_LIMIT) + QUOTE_CUT_MARK;
}

XML_LEXER::XML_LEXER(LEXER_INPUT& input, size_t window)
    : table(Table()),
      input(input),
      buffer(window < SMALLEST_WINDOW ? SMALLEST_WINDOW : window),
      minimumRead(std::min(MINIMUM_READ, buffer.size() / 4)),
      wholeTexts(true),
      begin(0),
      end(0),
      bufferBase(0),
      inputEnded(false),
      line(1),
      lineStart(0),
      mode(ModeContent),
      modes(),
      cdataMode(ModeCData),
      markupStart(0),
      markupLine(1),
      kept(),
      keptLength(0),
      givenUp(0) {}

bool XML_LEXER::Refill(size_t keepFrom, size_t& shift) {
    shift = 0;
    if (inputEnded) return false;
    if (!wholeTexts && keepFrom > begin) {
        // The scan has passed these bytes for good: either it matched beyond them or nothing that starts
        // with them can match. Only their line ends and the token's first bytes for an error text remain.
        const size_t take = std::min(keepFrom - begin, sizeof kept - keptLength);
        memcpy(kept + keptLength, buffer.data() + begin, take);
        keptLength += take;
        givenUp += static_cast<int64_t>(keepFrom - begin);
        Advance(keepFrom);
    }
    if (begin > 0) {
        memmove(buffer.data(), buffer.data() + begin, end - begin);
        bufferBase += static_cast<int64_t>(begin);
        end -= begin;
        shift = begin;
        begin = 0;
    }
    // Whole texts grow with their token; otherwise only a fall-back longer than the window could need this.
    if (buffer.size() - end < minimumRead) buffer.resize(buffer.size() * 2);
    const size_t room = buffer.size() - end;
    const int32_t n = input.Read(buffer.data() + end, room > INT32_MAX ? INT32_MAX : static_cast<int32_t>(room));
    if (n < 0) throw XML_INPUT_FAILURE{};
    if (n == 0) {
        inputEnded = true;
        return false;
    }
    end += static_cast<size_t>(n);
    return true;
}

void XML_LEXER::Advance(size_t to) {
    const char* p = buffer.data() + begin;
    const char* stop = buffer.data() + to;
    while (const char* lf = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(stop - p)))) {
        ++line;
        lineStart = bufferBase + (lf + 1 - buffer.data());
        p = lf + 1;
    }
    begin = to;
}

void XML_LEXER::KeptText(size_t to, const char*& text, int32_t& length, bool& partial) {
    const size_t take = std::min(to - begin, sizeof kept - keptLength);
    memcpy(kept + keptLength, buffer.data() + begin, take);
    keptLength += take;
    text = kept;
    length = static_cast<int32_t>(keptLength);
    partial = givenUp + static_cast<int64_t>(to - begin) > static_cast<int64_t>(keptLength);
}

void XML_LEXER::LexicalError(size_t tokenBegin, size_t failedAt, int32_t startLine, int32_t startOffset) {
    // The offending text runs from the token start through the byte no rule could take.
    const size_t textEnd = failedAt < end ? failedAt + 1 : end;
    const char* text;
    int32_t length;
    bool partial;
    TokenText(tokenBegin, textEnd, text, length, partial);
    char prefix[96];
    FormatBounded(prefix, sizeof prefix, "SSLex0105e: Invalid token, Line %ld, Offset %ld, ",
                  static_cast<long>(startLine), static_cast<long>(startOffset));
    throw XML_RUNTIME_ERROR{5, prefix + QuotedText(text, static_cast<size_t>(length))};
}

void XML_LEXER::Next(XML_LEXEME& lexeme) {
    const int32_t* rows = table.ScanRows();
    const LEXER_MATCH* matches = table.Matches();
    for (;;) {
        size_t shift;
        if (begin == end && !Refill(begin, shift)) {
            lexeme = {XmlTokenEof, line, static_cast<int32_t>(bufferBase + static_cast<int64_t>(begin) - lineStart),
                      "", 0, false};
            return;
        }
        keptLength = 0;
        givenUp = 0;
        const int32_t startLine = line;
        const int64_t tokenStart = bufferBase + static_cast<int64_t>(begin);
        const int32_t startOffset = static_cast<int32_t>(tokenStart - lineStart);
        size_t tokenBegin = begin;
        // Longest match: run the mode's DFA as far as it goes and remember the last accepting point.
        intptr_t row = table.StartState(mode) * 256;
        intptr_t acceptedRow = -1;  // the row of the state of the last match
        size_t acceptedEnd = begin;
        size_t scanned = begin;
        for (;;) {
            const unsigned char* base = reinterpret_cast<const unsigned char*>(buffer.data());
            const unsigned char* p = base + scanned;
            const unsigned char* stop = base + end;
            const unsigned char* acceptedAt = base + acceptedEnd;
            while (p < stop) {
                const intptr_t next = rows[row + *p];
                if (next < 0) break;
                ++p;
                row = next & ~intptr_t{1};
                // Most bytes of a text, a name or a value leave the state as it is.
                while (p < stop && rows[row + *p] == next) ++p;
                if ((next & 1) != 0) {
                    acceptedRow = row;
                    acceptedAt = p;
                }
            }
            acceptedEnd = static_cast<size_t>(acceptedAt - base);
            scanned = static_cast<size_t>(p - base);
            if (p < stop) break;
            // Markup already too long is refused before any more of it is read.
            if (InMarkup()) CheckMarkup(bufferBase + static_cast<int64_t>(scanned));
            // Out of bytes: a fall-back can only go to the last match, and without one the token fails
            // wherever the scan stops.
            const bool more = Refill(acceptedRow >= 0 ? acceptedEnd : scanned, shift);
            scanned -= shift;
            if (acceptedRow >= 0) acceptedEnd -= shift;
            tokenBegin = givenUp == 0 ? tokenBegin - shift : begin;
            if (!more) break;
        }
        if (acceptedRow < 0) LexicalError(tokenBegin, scanned, startLine, startOffset);
        const LEXER_MATCH& match = matches[acceptedRow >> 8];
        const int64_t tokenEnd = bufferBase + static_cast<int64_t>(acceptedEnd);
        if (InMarkup()) {
            CheckMarkup(tokenEnd);
        } else if (match.token == XmlReference && tokenEnd - tokenStart > MARKUP_LIMIT) {
            throw XML_LIMIT_EXCEEDED{XmlLimitMarkup, startLine};
        }
        if (match.effect != LexerDrop) {
            lexeme.token = match.token;
            lexeme.line = startLine;
            lexeme.offset = startOffset;
            TokenText(tokenBegin, acceptedEnd, lexeme.text, lexeme.length, lexeme.partial);
        }
        if (match.lineEnd != 0) {
            Advance(acceptedEnd);
        } else {
            begin = acceptedEnd;
        }
        if (match.effect == LexerDrop) continue;
        ApplyEffect(match, tokenStart, startLine);
        return;
    }
}
