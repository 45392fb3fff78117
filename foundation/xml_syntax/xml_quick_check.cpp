// The quick pass: an automaton over bytes whose states follow the checker's lexer modes for the shapes it
// takes (declaration, start tag, attribute value, content, reference, end tag), with three events the loop
// acts on (a start tag closed, an end tag closed, an empty element closed) and one state that gives up.
#include "foundation/xml_syntax/xml_quick_check.h"

#include <cstring>
#include <vector>

#include "include/ravok.h"

namespace {

// States from 252 on are not states the automaton stays in: the loop acts on them.
constexpr uint8_t FIRST_EVENT = 252;
constexpr uint8_t EVENT_EMPTY_CLOSED = 252;  // "/>": an empty element ends
constexpr uint8_t EVENT_START_CLOSED = 253;  // ">" of a start tag: an element opens
constexpr uint8_t EVENT_END_CLOSED = 254;    // ">" of an end tag: an element ends
constexpr uint8_t GIVE_UP = 255;

constexpr const char* SPACE = "\t ";
constexpr const char* SPACE_OR_LINE_END = "\t \n";
constexpr const char* LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr const char* NAME_START = ":_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr const char* NAME_CHAR = "-.0123456789:_ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

constexpr size_t BLOCK_SIZE = 65536;

// Limits (include/ravok.h) are left to the parser, which reports them: the pass gives up on a document that
// may go beyond one. Nesting it counts; markup it does not measure, which would cost a step per tag, but the
// markup open at the end of a read is no longer than the bytes read since the read in which a tag last
// closed (that one included). While those and one more read of at most BLOCK_SIZE bytes stay within the
// limit, a piece of markup that closes in the next read is within it too; beyond that the pass gives up.
// Reads of any size count alike: a document read a byte at a time is judged as one read in blocks.
constexpr int64_t NESTING_LIMIT = RAVOK_XML_NESTING_LIMIT;
constexpr int64_t MARKUP_LIMIT = RAVOK_XML_MARKUP_LIMIT;
static_assert(MARKUP_LIMIT >= 2 * static_cast<int64_t>(BLOCK_SIZE), "the markup limit must span reads");

class QUICK_AUTOMATON {
public:
    QUICK_AUTOMATON() {
        begin = Add();
        const uint8_t beginOpen = Add();
        const uint8_t prolog = Add();
        const uint8_t prologOpen = Add();
        const uint8_t startTagName = Add();
        const uint8_t startTag = Add();
        const uint8_t emptyClose = Add();
        const uint8_t attributeName = Add();
        const uint8_t attributeEquals = Add();
        const uint8_t attributeValue = Add();
        const uint8_t doubleQuoted = Add();
        const uint8_t singleQuoted = Add();
        content = Add();
        const uint8_t contentOpen = Add();
        const uint8_t reference = Add();
        const uint8_t referenceName = Add();
        const uint8_t endTagStart = Add();
        const uint8_t endTagName = Add();
        const uint8_t endTagAfter = Add();
        epilog = Add();
        for (uint8_t state : {begin, prolog, content, epilog}) outsideMarkup[state] = true;

        // Before the root element: the declaration only as the very first bytes, then white space and
        // comments.
        On(begin, "<", beginOpen);
        On(begin, SPACE_OR_LINE_END, prolog);
        On(beginOpen, NAME_START, startTagName);
        Comment(beginOpen, prolog);
        Declaration(Literal(beginOpen, "?xml"), prolog);
        On(prolog, SPACE_OR_LINE_END, prolog);
        On(prolog, "<", prologOpen);
        On(prologOpen, NAME_START, startTagName);
        Comment(prologOpen, prolog);

        // A start tag: the name, then attributes (white space and line ends between the tokens) up to ">"
        // or "/>". A value may hold line ends but no "<".
        On(startTagName, NAME_CHAR, startTagName);
        On(startTagName, SPACE_OR_LINE_END, startTag);
        On(startTagName, ">", EVENT_START_CLOSED);
        On(startTagName, "/", emptyClose);
        On(startTag, SPACE_OR_LINE_END, startTag);
        On(startTag, ">", EVENT_START_CLOSED);
        On(startTag, "/", emptyClose);
        On(startTag, NAME_START, attributeName);
        On(emptyClose, ">", EVENT_EMPTY_CLOSED);
        On(attributeName, NAME_CHAR, attributeName);
        On(attributeName, SPACE_OR_LINE_END, attributeEquals);
        On(attributeName, "=", attributeValue);
        On(attributeEquals, SPACE_OR_LINE_END, attributeEquals);
        On(attributeEquals, "=", attributeValue);
        On(attributeValue, SPACE_OR_LINE_END, attributeValue);
        On(attributeValue, "\"", doubleQuoted);
        On(attributeValue, "'", singleQuoted);
        AllBut(doubleQuoted, "\"<", doubleQuoted);
        On(doubleQuoted, "\"", startTag);
        AllBut(singleQuoted, "'<", singleQuoted);
        On(singleQuoted, "'", startTag);

        // Content: any text, references of letters, and tags; "<" followed by anything else gives up.
        AllBut(content, "<&", content);
        On(content, "<", contentOpen);
        On(content, "&", reference);
        On(reference, LETTERS, referenceName);
        On(referenceName, LETTERS, referenceName);
        On(referenceName, ";", content);
        On(contentOpen, NAME_START, startTagName);
        On(contentOpen, "/", endTagStart);
        Comment(contentOpen, content);

        // An end tag holds no line end.
        On(endTagStart, SPACE, endTagStart);
        On(endTagStart, NAME_START, endTagName);
        On(endTagName, NAME_CHAR, endTagName);
        On(endTagName, SPACE, endTagAfter);
        On(endTagName, ">", EVENT_END_CLOSED);
        On(endTagAfter, SPACE, endTagAfter);
        On(endTagAfter, ">", EVENT_END_CLOSED);

        // After the root element: white space up to the end (a comment there would tell the line-number
        // handler a later line).
        On(epilog, SPACE_OR_LINE_END, epilog);
    }

    uint8_t next[FIRST_EVENT][256];
    bool outsideMarkup[FIRST_EVENT] = {};
    uint8_t begin = 0;
    uint8_t content = 0;
    uint8_t epilog = 0;

private:
    uint8_t Add() {
        memset(next[count], GIVE_UP, sizeof next[count]);
        return count++;
    }
    void On(uint8_t from, const char* bytes, uint8_t to) {
        for (const char* b = bytes; *b != '\0'; ++b) next[from][static_cast<unsigned char>(*b)] = to;
    }
    void AllBut(uint8_t from, const char* bytes, uint8_t to) {
        memset(next[from], to, sizeof next[from]);
        for (const char* b = bytes; *b != '\0'; ++b) next[from][static_cast<unsigned char>(*b)] = GIVE_UP;
    }
    // A chain of new states that reads text from `from`; the state after its last byte.
    uint8_t Literal(uint8_t from, const char* text) {
        for (const char* b = text; *b != '\0'; ++b) {
            const uint8_t to = Add();
            next[from][static_cast<unsigned char>(*b)] = to;
            from = to;
        }
        return from;
    }
    // A comment from after its "<", back to `after` at its end. Its text is made of single bytes other than
    // "-" and a line end, pairs of "-" and such a byte, and line ends; "--" must be followed by ">", and a
    // "-" by something other than a line end.
    void Comment(uint8_t open, uint8_t after) {
        const uint8_t text = Literal(open, "!--");
        const uint8_t dash = Add();
        const uint8_t dashes = Add();
        AllBut(text, "-", text);
        On(text, "-", dash);
        AllBut(dash, "-\n", text);
        On(dash, "-", dashes);
        On(dashes, ">", after);
    }
    // The declaration after "<?xml": blanks (not line ends) between its tokens, version, then optionally
    // encoding and standalone, each "= value" with a value of name characters in quotes, then "?>".
    void Declaration(uint8_t afterOpen, uint8_t after) {
        const uint8_t afterVersion = Add();
        const uint8_t afterEncoding = Add();
        const uint8_t afterStandalone = Add();
        const uint8_t close = Add();
        On(afterOpen, SPACE, afterOpen);
        Item(afterOpen, "version", afterVersion);
        Item(afterVersion, "encoding", afterEncoding);
        Item(afterVersion, "standalone", afterStandalone);
        Item(afterEncoding, "standalone", afterStandalone);
        for (uint8_t state : {afterVersion, afterEncoding, afterStandalone}) {
            On(state, SPACE, state);
            On(state, "?", close);
        }
        On(close, ">", after);
    }
    // keyword = "value" from `from` (whose blanks are its own business) to `to`.
    void Item(uint8_t from, const char* keyword, uint8_t to) {
        const uint8_t equals = Literal(from, keyword);
        const uint8_t value = Add();
        On(equals, SPACE, equals);
        On(equals, "=", value);
        On(value, SPACE, value);
        for (const char* quote : {"\"", "'"}) {
            const uint8_t first = Add();
            const uint8_t rest = Add();
            On(value, quote, first);
            On(first, NAME_CHAR, rest);
            On(rest, NAME_CHAR, rest);
            On(rest, quote, to);
        }
    }

    uint8_t count = 0;
};

const QUICK_AUTOMATON& Automaton() {
    static const QUICK_AUTOMATON automaton;
    return automaton;
}

int64_t LineEnds(const unsigned char* from, const unsigned char* to) {
    int64_t count = 0;
    while (from < to) {
        const void* found = memchr(from, '\n', static_cast<size_t>(to - from));
        if (found == nullptr) break;
        ++count;
        from = static_cast<const unsigned char*>(found) + 1;
    }
    return count;
}

}  // namespace

bool XmlQuickCheck(LEXER_INPUT& input, int32_t& lastLine) {
    const QUICK_AUTOMATON& automaton = Automaton();
    const uint8_t (*next)[256] = automaton.next;
    std::vector<unsigned char> block(BLOCK_SIZE);
    unsigned char* const start = block.data();
    uint8_t state = automaton.begin;
    int64_t depth = 0;        // elements open
    int64_t linesBefore = 0;  // line ends before the block, until the root element has ended
    int64_t markupBytes = 0;  // bytes read since the read in which a tag last closed, while inside markup
    bool tagClosed = false;   // in the current read
    for (;;) {
        const int32_t n = input.Read(reinterpret_cast<char*>(start), static_cast<int32_t>(BLOCK_SIZE));
        if (n < 0) return false;
        if (n == 0) break;
        const unsigned char* p = start;
        const unsigned char* const stop = start + n;
        while (p < stop) {
            const uint8_t to = next[state][*p++];
            if (to < FIRST_EVENT) {
                // Most bytes of a text, a name or a value leave the state as it is.
                state = to;
                while (p < stop && next[state][*p] == state) ++p;
                continue;
            }
            switch (to) {
            case EVENT_START_CLOSED:
                if (++depth > NESTING_LIMIT) return false;
                tagClosed = true;
                state = automaton.content;
                break;
            case EVENT_END_CLOSED:
                if (--depth == 0) {
                    // An end tag holds no line end, so its name is on this line.
                    lastLine = static_cast<int32_t>(1 + linesBefore + LineEnds(start, p));
                    state = automaton.epilog;
                } else {
                    state = automaton.content;
                }
                tagClosed = true;
                break;
            case EVENT_EMPTY_CLOSED:
                // An empty root element is left to the parser: its name may lie lines before the "/>".
                if (depth == 0 || depth >= NESTING_LIMIT) return false;
                tagClosed = true;
                state = automaton.content;
                break;
            default: return false;
            }
        }
        if (state != automaton.epilog) linesBefore += LineEnds(start, stop);
        if (automaton.outsideMarkup[state]) {
            markupBytes = 0;
        } else {
            markupBytes = (tagClosed ? 0 : markupBytes) + n;
            if (markupBytes > MARKUP_LIMIT - static_cast<int64_t>(BLOCK_SIZE)) return false;
        }
        tagClosed = false;
    }
    return state == automaton.epilog;
}
