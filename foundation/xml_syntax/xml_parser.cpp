// The XML syntax checker's grammar as data, the tables made from it, and the LALR(1) driver with the
// actions its reductions take.
#include "foundation/xml_syntax/xml_parser.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace {

// What a reduction tells the handlers; element is the right-side position whose text and line it uses.
enum XML_REDUCE_KIND : uint8_t {
    NoCall,
    CallVersion,
    CallEncoding,
    CallStandalone,
    CallStartComment,
    CallEndComment,
    CallCommentText,
    CallCData,
    CallStartElement,
    CallEndElement,
    CallAttribute,  // name is element, value element + 2
    CallCharacterData,
    CallReference,
    CallWhitespace,
};

// One grammar rule with what its reduction does. Example: "tagOpen" is "< Name" with element 1 and
// carry 1, so StartElement gets the Name's text and line. The result then carries that name
// upward: emptyElement carries its element 0, and "element" from "emptyElement" passes its element
// 0 to EndElement.
struct XML_PRODUCTION {
    GRAMMAR_PRODUCTION rule;
    XML_REDUCE_KIND kind;
    int8_t element;
    int8_t carry;  // the element whose lexeme the result carries upward (the element name), or -1
};

// An entry's index is its production number: the grammar copies the rules in this order, and
// PACKED_TABLES and reductions[] look entries up by the number the table gives. The first rule is
// the start rule, ending in eof.
const XML_PRODUCTION XML_PRODUCTIONS[] = {
    {{"start", "document eof"}, NoCall, 0, -1},
    {{"document", "prolog element miscs"}, NoCall, 0, -1},
    {{"prolog", "xmlDeclOpt miscs doctypeOpt"}, NoCall, 0, -1},
    {{"xmlDeclOpt", ""}, NoCall, 0, -1},
    {{"xmlDeclOpt", "XmlPI versionInfo encodingOpt standaloneOpt PIClose"}, NoCall, 0, -1},
    {{"versionInfo", "Version = PIValue"}, CallVersion, 2, -1},
    {{"encodingOpt", "Encoding = PIValue"}, CallEncoding, 2, -1},
    {{"encodingOpt", ""}, NoCall, 0, -1},
    {{"standaloneOpt", "StandAlone = PIValue"}, CallStandalone, 2, -1},
    {{"standaloneOpt", ""}, NoCall, 0, -1},
    {{"doctypeOpt", ""}, NoCall, 0, -1},
    {{"doctypeOpt", "doctypeDecl miscs"}, NoCall, 0, -1},
    {{"doctypeDecl", "DocTypeStart Name externalId >"}, NoCall, 0, -1},
    {{"externalId", "System SysLiteral"}, NoCall, 0, -1},
    {{"externalId", "Public SysLiteral SysLiteral"}, NoCall, 0, -1},
    {{"comment", "commentOpen commentBody commentClose"}, NoCall, 0, -1},
    {{"commentOpen", "StartComment"}, CallStartComment, 0, -1},
    {{"commentClose", "EndComment"}, CallEndComment, 0, -1},
    {{"commentBody", ""}, NoCall, 0, -1},
    {{"commentBody", "commentTexts"}, NoCall, 0, -1},
    {{"commentTexts", "CommentText"}, CallCommentText, 0, -1},
    {{"commentTexts", "commentTexts CommentText"}, CallCommentText, 1, -1},
    {{"cdataSection", "cdataOpen cdataBody cdataClose"}, NoCall, 0, -1},
    {{"cdataOpen", "CDataStart"}, NoCall, 0, -1},
    {{"cdataClose", "CDataEnd"}, NoCall, 0, -1},
    {{"cdataBody", ""}, NoCall, 0, -1},
    {{"cdataBody", "cdataTexts"}, NoCall, 0, -1},
    {{"cdataTexts", "CData"}, CallCData, 0, -1},
    {{"cdataTexts", "cdataTexts CData"}, CallCData, 1, -1},
    {{"element", "emptyElement"}, CallEndElement, 0, -1},
    {{"element", "startTag contentOpt endTag"}, NoCall, 0, -1},
    {{"emptyElement", "tagOpen attributesOpt CloseEmptyTag"}, NoCall, 0, 0},
    {{"startTag", "tagOpen attributesOpt >"}, NoCall, 0, -1},
    {{"endTag", "OpenEndTag Name >"}, CallEndElement, 1, -1},
    {{"tagOpen", "< Name"}, CallStartElement, 1, 1},
    {{"attributesOpt", ""}, NoCall, 0, -1},
    {{"attributesOpt", "attributeList"}, NoCall, 0, -1},
    {{"attributeList", "attribute"}, NoCall, 0, -1},
    {{"attributeList", "attributeList attribute"}, NoCall, 0, -1},
    {{"attribute", "Name = Value"}, CallAttribute, 0, -1},
    {{"contentOpt", ""}, NoCall, 0, -1},
    {{"contentOpt", "contentList"}, NoCall, 0, -1},
    {{"contentList", "contentItem"}, NoCall, 0, -1},
    {{"contentList", "contentList contentItem"}, NoCall, 0, -1},
    {{"contentItem", "element"}, NoCall, 0, -1},
    {{"contentItem", "comment"}, NoCall, 0, -1},
    {{"contentItem", "cdataSection"}, NoCall, 0, -1},
    {{"contentItem", "CharData"}, CallCharacterData, 0, -1},
    {{"contentItem", "Reference"}, CallReference, 0, -1},
    {{"contentItem", "S"}, CallWhitespace, 0, -1},
    {{"miscs", ""}, NoCall, 0, -1},
    {{"miscs", "miscList"}, NoCall, 0, -1},
    {{"miscList", "misc"}, NoCall, 0, -1},
    {{"miscList", "miscList misc"}, NoCall, 0, -1},
    {{"misc", "comment"}, NoCall, 0, -1},
    {{"misc", "S"}, NoCall, 0, -1},
};

constexpr uint16_t XML_PRODUCTION_COUNT = sizeof XML_PRODUCTIONS / sizeof XML_PRODUCTIONS[0];

// The tokens that reach the parser.
const int16_t XML_TERMINAL_TOKENS[] = {
    XmlCharData,     XmlReference, XmlPi,          XmlTagOpen,    XmlOpenEndTag, XmlCDataStart,  XmlDocTypeStart,
    XmlStartComment, XmlSpace,     XmlVersion,     XmlEncoding,   XmlStandAlone, XmlPiClose,     XmlEquals,
    XmlPiValue,      XmlName,      XmlSystem,      XmlPublic,     XmlSysLiteral, XmlTagClose,    XmlEndComment,
    XmlCommentText,  XmlCData,     XmlCDataEnd,    XmlValue,      XmlCloseEmptyTag, XmlTokenEof,
};

constexpr uint16_t XML_TERMINAL_COUNT = sizeof XML_TERMINAL_TOKENS / sizeof XML_TERMINAL_TOKENS[0];

// The handler each kind of reduction calls.
enum XML_HANDLER_KIND : uint8_t { NoHandler, DocumentHandler, CommentHandler, ContentHandler };

// NoCall maps to NoHandler, whose reads entry is always false. Every other kind not listed, from
// CData to Whitespace, goes to the content handler.
XML_HANDLER_KIND HandlerOf(XML_REDUCE_KIND kind) {
    switch (kind) {
    case CallVersion:
    case CallEncoding:
    case CallStandalone: return DocumentHandler;
    case CallStartComment:
    case CallEndComment:
    case CallCommentText: return CommentHandler;
    case NoCall: return NoHandler;
    default: return ContentHandler;
    }
}

// The handler that reads the text of a token: declaration values, comment texts, the rest content.
XML_HANDLER_KIND ReaderOf(int16_t token) {
    // Tokens mapped to NoHandler are shifted with an empty stored text, since no handler call
    // reads them.
    switch (token) {
    case XmlPiValue: return DocumentHandler;
    case XmlCommentText: return CommentHandler;
    case XmlCharData:
    case XmlReference:
    case XmlSpace:
    case XmlCData:
    case XmlName:
    case XmlValue: return ContentHandler;
    default: return NoHandler;
    }
}

// The terminal names are the lexer's token names, so expected-token messages show "CharData", "<"
// and the like. grammar points into this struct's own arrays, so it is only valid while the struct
// lives; Grammar keeps it in a static.
struct XML_GRAMMAR_DATA {
    GRAMMAR_TERMINAL terminals[XML_TERMINAL_COUNT];
    GRAMMAR_PRODUCTION productions[XML_PRODUCTION_COUNT];
    GRAMMAR grammar;

    XML_GRAMMAR_DATA() {
        for (uint16_t t = 0; t < XML_TERMINAL_COUNT; ++t)
            terminals[t] = {XML_TERMINAL_TOKENS[t], XML_LEXER::TokenName(XML_TERMINAL_TOKENS[t])};
        for (uint16_t p = 0; p < XML_PRODUCTION_COUNT; ++p) productions[p] = XML_PRODUCTIONS[p].rule;
        grammar = {terminals, XML_TERMINAL_COUNT, productions, XML_PRODUCTION_COUNT, XmlTokenEof};
    }
};

// Pieces small enough for the handler's format buffer.
constexpr size_t MESSAGE_PIECE = 256;

// The tables in the form the loop of Parse reads: one word per action, with what a reduction needs in it,
// and a column of errors for every token the grammar does not know.
//   bits 0-1    the kind (LALR_ACTION_KIND)
//   bits 16-31  the state a shift goes to, or the production a reduction reduces by
//   bits 2-4    a reduction's length
//   bits 5-6    the element whose line its result takes
//   bit 7       it has a handler action
//   bits 8-15   its left side's nonterminal index
constexpr uint32_t PACKED_KIND = 3;
// Set for every production whose kind is not NoCall: only those reductions touch the nesting
// depth, the line handler or a handler call in Parse.
constexpr uint32_t PACKED_SETS_LINE = 1u << 7;
// One column per terminal, plus one column for all token numbers the grammar has no terminal for.
constexpr size_t ACTION_COLUMNS = XML_TERMINAL_COUNT + 1;
constexpr size_t UNKNOWN_COLUMN = XML_TERMINAL_COUNT;
// Token numbers run from -2 through 31, so columns has 34 entries.
constexpr int16_t LOWEST_TOKEN = XmlTokenError;
constexpr int16_t HIGHEST_TOKEN = XmlCloseEmptyTag;

struct PACKED_TABLES {
    std::vector<uint32_t> actions;  // by state and column
    std::vector<uint16_t> gotos;    // by state and nonterminal
    size_t nonterminals = 0;
    uint8_t columns[HIGHEST_TOKEN - LOWEST_TOKEN + 1] = {};  // by token number

    explicit PACKED_TABLES(const LALR_TABLE& table) {
        // The goto rows are as wide as the highest left-side index plus one.
        for (uint16_t p = 0; p < table.ProductionCount(); ++p)
            nonterminals = std::max<size_t>(nonterminals, table.RuleLeft(p) + 1u);
        for (int16_t token = LOWEST_TOKEN; token <= HIGHEST_TOKEN; ++token) {
            const int16_t terminal = table.TerminalIndex(token);
            // Numbers without a terminal, such as the dropped-space tokens 10 and 17, map to the
            // unknown column.
            columns[token - LOWEST_TOKEN] = static_cast<uint8_t>(terminal >= 0 ? terminal : UNKNOWN_COLUMN);
        }
        // Every word starts as an error; the loop below fills only terminal columns, so the
        // unknown column stays all errors.
        actions.assign(size_t{table.StateCount()} * ACTION_COLUMNS, LalrError);
        gotos.resize(size_t{table.StateCount()} * nonterminals);
        for (uint16_t state = 0; state < table.StateCount(); ++state) {
            for (int16_t t = 0; t < static_cast<int16_t>(XML_TERMINAL_COUNT); ++t) {
                const LALR_ACTION action = table.Action(state, t);
                uint32_t word = action.kind | uint32_t{action.value} << 16;
                if (action.kind == LalrReduce) {
                    const XML_PRODUCTION& production = XML_PRODUCTIONS[action.value];
                    // Three bits hold lengths 0 to 7; the longest right side here has five
                    // symbols.
                    word |= uint32_t{table.RuleLength(action.value)} << 2;
                    // Two bits hold carry 0 to 3; with no carry they hold 0, so the result takes
                    // the line of its first element.
                    word |= uint32_t(production.carry >= 0 ? production.carry : 0) << 5;
                    if (production.kind != NoCall) word |= PACKED_SETS_LINE;
                    // Eight bits: the left-side index must stay below 256.
                    word |= uint32_t{table.RuleLeft(action.value)} << 8;
                }
                actions[state * ACTION_COLUMNS + static_cast<size_t>(t)] = word;
            }
            for (size_t n = 0; n < nonterminals; ++n)
                gotos[state * nonterminals + n] = table.GotoOn(state, static_cast<uint16_t>(n));
        }
    }

    size_t Column(int16_t token) const {
        return token >= LOWEST_TOKEN && token <= HIGHEST_TOKEN ? columns[token - LOWEST_TOKEN] : UNKNOWN_COLUMN;
    }
};

// Built on the first Parse from the shared LALR table, then reused by every parser.
const PACKED_TABLES& Packed() {
    static const PACKED_TABLES tables(XML_PARSER::Table());
    return tables;
}

}  // namespace

// Text stops at its first NUL and goes out in pieces of at most 256 bytes: 600 bytes become pieces
// of 256, 256 and 88.
void WriteXmlMessageText(MESSAGE_HANDLER* handler, const char* text, size_t length) {
    length = strnlen(text, length);
    for (size_t done = 0; done < length; done += MESSAGE_PIECE) {
        const size_t piece = length - done < MESSAGE_PIECE ? length - done : MESSAGE_PIECE;
        MessageText(handler, "%.*s", static_cast<int>(piece), text + done);
    }
}

// Table below builds from this grammar, so its first call also builds this data.
const GRAMMAR& XML_PARSER::Grammar() {
    static const XML_GRAMMAR_DATA data;
    return data.grammar;
}

const LALR_TABLE& XML_PARSER::Table() {
    static const LALR_TABLE table(Grammar());
    return table;
}

// keepTexts and the reduction data are only provisional here; Parse sets them from the handlers on
// each run.
XML_PARSER::XML_PARSER(XML_LEXER& lexer, MESSAGE_HANDLER* messageHandler, XML_DOCUMENT_HANDLER* documentHandler)
    : table(Table()),
      lexer(lexer),
      messageHandler(messageHandler),
      documentHandler(documentHandler),
      keepTexts(true),
      storesText(),
      reductions(),
      plainLines(nullptr),
      depth(0) {}

namespace {

// Which of the handlers reads what it is given, by XML_HANDLER_KIND. Only a class derived from a base can do
// something with it; the basic document handler adds nothing to its base but the sub-handlers it owns.
void FindReaders(const XML_DOCUMENT_HANDLER& handler, bool (&reads)[4]) {
    // typeid compares dynamic types: any derived class counts as a reader, even one that overrides
    // nothing. The sub-handler pointers must be non-null here.
    const std::type_info& document = typeid(handler);
    reads[NoHandler] = false;
    reads[DocumentHandler] = document != typeid(XML_DOCUMENT_HANDLER) && document != typeid(BASIC_XML_DOCUMENT_HANDLER);
    reads[CommentHandler] = typeid(*handler.commentHandler) != typeid(XML_COMMENT_HANDLER);
    reads[ContentHandler] = typeid(*handler.contentHandler) != typeid(XML_CONTENT_HANDLER);
}

}  // namespace

// Only the exact standard type qualifies; a class derived from it gets null, so its SetLine
// override is called.
STANDARD_XML_LINE_NUMBER_HANDLER* XML_PARSER::PlainLines(const XML_DOCUMENT_HANDLER& handler) {
    XML_LINE_NUMBER_HANDLER* lines = handler.lineNumberHandler;
    return typeid(*lines) == typeid(STANDARD_XML_LINE_NUMBER_HANDLER)
               ? static_cast<STANDARD_XML_LINE_NUMBER_HANDLER*>(lines)
               : nullptr;
}

// The quick check is allowed only for handlers that would see nothing but the line.
bool XML_PARSER::ReadsNothing(const XML_DOCUMENT_HANDLER& handler) {
    bool reads[4];
    FindReaders(handler, reads);
    return !reads[DocumentHandler] && !reads[CommentHandler] && !reads[ContentHandler] &&
           PlainLines(handler) != nullptr;
}

void XML_PARSER::PrepareHandlers() {
    // reductions and storesText are indexed by production number and terminal index, so both
    // counts must fit MOST_SYMBOLS.
    static_assert(XML_PRODUCTION_COUNT <= MOST_SYMBOLS && XML_TERMINAL_COUNT <= MOST_SYMBOLS);
    bool reads[4];
    FindReaders(*documentHandler, reads);
    for (uint16_t p = 0; p < XML_PRODUCTION_COUNT; ++p) {
        const XML_PRODUCTION& production = XML_PRODUCTIONS[p];
        // StartElement adds one level and EndElement removes it: "<a/>" reduces tagOpen (+1) and
        // then element from emptyElement (-1), back to 0.
        const int8_t nesting = production.kind == CallStartElement ? 1 : production.kind == CallEndElement ? -1 : 0;
        reductions[p] = {static_cast<uint8_t>(production.element), reads[HandlerOf(production.kind)], nesting};
    }
    for (uint16_t t = 0; t < XML_TERMINAL_COUNT; ++t) {
        const int16_t terminal = table.TerminalIndex(XML_TERMINAL_TOKENS[t]);
        // Indexed by terminal index, which is the column Parse looks the token up with.
        storesText[terminal] = reads[ReaderOf(XML_TERMINAL_TOKENS[t])];
    }
    // When no handler reads a text, no texts are stored at all, and the lexer may give up the
    // bytes of long tokens.
    keepTexts = reads[DocumentHandler] || reads[CommentHandler] || reads[ContentHandler];
    plainLines = PlainLines(*documentHandler);
}

// The offset is returned rather than a pointer, since later inserts may reallocate texts.
uint32_t XML_PARSER::StoreText(const char* text, uint32_t length) {
    const uint32_t start = static_cast<uint32_t>(texts.size());
    texts.insert(texts.end(), text, text + length);
    texts.push_back('\0');
    return start;
}

// States and lines always grow together; spans only exist while texts are kept.
void XML_PARSER::GrowStack() {
    const size_t room = states.size() * 2;
    states.resize(room);
    lines.resize(room);
    if (keepTexts) spans.resize(room);
}

int16_t XML_PARSER::Parse() {
    PrepareHandlers();
    lexer.KeepWholeTexts(keepTexts);
    texts.clear();
    depth = 0;
    const PACKED_TABLES& packed = Packed();
    const uint32_t* const actions = packed.actions.data();
    const uint16_t* const gotos = packed.gotos.data();
    const size_t nonterminals = packed.nonterminals;
    const uint16_t acceptState = table.AcceptState();
    // The stack as bare arrays and the state on top in a register: the loop takes one or two reductions
    // and a shift for every token.
    if (states.size() < 64) {
        states.resize(64);
        lines.resize(64);
    }
    if (keepTexts && spans.size() < states.size()) spans.resize(states.size());
    uint16_t* stateStack = states.data();
    int32_t* lineStack = lines.data();
    size_t room = states.size();
    size_t top = 0;  // the entry on top
    uint16_t state = 0;
    stateStack[0] = 0;
    lineStack[0] = 0;
    if (keepTexts) spans[0] = {StoreText("", 0), 0};
    XML_LEXEME lookahead;
    lexer.Next(lookahead);
    size_t column = packed.Column(lookahead.token);
    for (;;) {
        const uint32_t action = actions[state * ACTION_COLUMNS + column];
        const uint32_t kind = action & PACKED_KIND;
        if (kind == LalrReduce) {
            // The result takes the place of the popped elements.
            const size_t length = action >> 2 & 7;
            // Example: "attribute" from "Name = Value" with top 7 gives first 5. An empty rule
            // gives first top + 1, so its result is pushed above the top.
            const size_t first = top + 1 - length;
            const uint16_t production = static_cast<uint16_t>(action >> 16);
            if ((action & PACKED_SETS_LINE) != 0) {
                const REDUCTION& reduction = reductions[production];
                // Only elements open and end: the stack and the record reader's parser grow with the depth.
                depth += reduction.nesting;
                // Checked after the +1, so an element one level deeper than NESTING_LIMIT is
                // refused, with the line of the reduction's first element.
                if (depth > NESTING_LIMIT) throw XML_LIMIT_EXCEEDED{XmlLimitNesting, lineStack[first]};
                // With a plain line handler and no reader, only the line is stored, with no
                // virtual call.
                if (plainLines != nullptr && !reduction.calls) {
                    plainLines->line = lineStack[first + reduction.handlerElement];
                } else {
                    CallHandler(production, first);
                }
            }
            const int32_t line = length > 0 ? lineStack[first + (action >> 5 & 3)] : 0;
            // The texts are reduced before the goto, since ReduceTexts overwrites the popped
            // entries' texts from the first one's offset.
            const TEXT_SPAN span = keepTexts ? ReduceTexts(first, length, XML_PRODUCTIONS[production].carry)
                                             : TEXT_SPAN{0, 0};
            // Only an empty rule at a full stack reaches this: its first is one past the top.
            if (first == room) {
                GrowStack();
                stateStack = states.data();
                lineStack = lines.data();
                room = states.size();
            }
            // The goto is looked up from the state left under the popped entries.
            state = gotos[stateStack[first - 1] * nonterminals + (action >> 8 & 0xff)];
            stateStack[first] = state;
            lineStack[first] = line;
            if (keepTexts) spans[first] = span;
            top = first;
        } else if (kind == LalrShift) {
            // The stack grows before the new top entry is written.
            if (++top == room) {
                GrowStack();
                stateStack = states.data();
                lineStack = lines.data();
                room = states.size();
            }
            state = static_cast<uint16_t>(action >> 16);
            stateStack[top] = state;
            lineStack[top] = lookahead.line;
            if (keepTexts) {
                // Text no handler reads is stored empty, so each entry still has its own span and
                // ReduceTexts can cut at it.
                const uint32_t length = storesText[column] ? static_cast<uint32_t>(lookahead.length) : 0;
                spans[top] = {StoreText(lookahead.text, length), length};
            }
            // Accepting returns at once, without asking the lexer for anything past eof.
            if (state == acceptState) return 0;
            lexer.Next(lookahead);
            column = packed.Column(lookahead.token);
        } else {
            // SyntaxError returns nonzero only at eof, which becomes XmlParseUnexpectedEof; for
            // any other token its message is written and the throw below ends the parse.
            if (SyntaxError(state, lookahead) != 0) return 1;
            // Without error productions the runtime's recovery can only give up.
            throw XML_RUNTIME_ERROR{XML_SYNTAX_ERROR_CODE, "SSYacc0105e: Error token failed, no valid token"};
        }
    }
}

// texts works as a stack: the popped entries' texts lie from spans[first].text on. The result
// reuses that offset, moves the carried text down to it and cuts everything after. Example for "<
// Name": "<" stored empty at 10 and "a" at 11 leave "a" at 10, with texts resized to 12.
XML_PARSER::TEXT_SPAN XML_PARSER::ReduceTexts(size_t first, size_t length, int8_t carry) {
    // An empty rule has no popped text, so its mark is the end of texts and it appends an empty
    // string.
    const uint32_t textMark = length > 0 ? spans[first].text : static_cast<uint32_t>(texts.size());
    TEXT_SPAN result{textMark, 0};
    if (carry >= 0) {
        const TEXT_SPAN& carried = spans[first + static_cast<size_t>(carry)];
        // The carried text lies at or after the mark, so the ranges can overlap; hence memmove.
        memmove(texts.data() + textMark, texts.data() + carried.text, carried.length + 1);
        result.length = carried.length;
    }
    texts.resize(textMark + result.length + 1);
    texts[textMark + result.length] = '\0';
    return result;
}

void XML_PARSER::CallHandler(uint16_t production, size_t first) {
    const XML_PRODUCTION& entry = XML_PRODUCTIONS[production];
    const size_t element = first + static_cast<size_t>(entry.element);
    // The line is set before the handler call, so the handler sees the line of the construct it is
    // given.
    if (plainLines != nullptr) {
        plainLines->line = lines[element];
    } else {
        documentHandler->lineNumberHandler->SetLine(lines[element]);
    }
    // Without a reader only the line is set; this is the path for handlers that are not plain.
    if (!reductions[production].calls) return;
    XML_CONTENT_HANDLER* content = documentHandler->contentHandler;
    XML_COMMENT_HANDLER* comments = documentHandler->commentHandler;
    switch (entry.kind) {
    case CallVersion: documentHandler->Version(Text(element)); break;
    case CallEncoding: documentHandler->Encoding(Text(element)); break;
    case CallStandalone: documentHandler->Standalone(Text(element)); break;
    case CallStartComment: comments->StartComment(); break;
    case CallEndComment: comments->EndComment(); break;
    case CallCommentText: comments->CommentText(Text(element)); break;
    case CallCData: content->CData(Text(element)); break;
    case CallStartElement: content->StartElement(Text(element)); break;
    case CallEndElement: content->EndElement(Text(element)); break;
    // An attribute's name is its element 0 and its value element 2, after the "=".
    case CallAttribute: content->Attribute(Text(element), Text(element + 2)); break;
    case CallCharacterData: content->CharacterData(Text(element)); break;
    case CallReference: content->Reference(Text(element)); break;
    case CallWhitespace: content->Whitespace(Text(element)); break;
    case NoCall: break;
    }
}

int16_t XML_PARSER::SyntaxError(uint16_t state, const XML_LEXEME& lexeme) {
    // Eof gives one message and returns 1 without a token text; other tokens return 0 after a
    // message, and Parse then throws.
    if (lexeme.token == XmlTokenEof) {
        MessageError(messageHandler, "Error parsing file: Unexpected EOF\n");
        return 1;
    }
    messageHandler->BeginMessage(KIND_ERROR);
    MessageText(messageHandler, "Error parsing file (line %lu, offset %lu): Current token = ",
                static_cast<unsigned long>(lexeme.line), static_cast<unsigned long>(lexeme.offset));
    // The token is quoted up to its first NUL, and cut to 256 bytes and "..." when longer.
    const std::string quoted = XML_LEXER::QuotedText(lexeme.text, static_cast<size_t>(lexeme.length));
    WriteXmlMessageText(messageHandler, quoted.data(), quoted.size());
    MessageText(messageHandler, "\n");
    MessageText(messageHandler, "    Expected token type: ");
    WriteExpectedTokens(state);
    MessageText(messageHandler, "\n");
    messageHandler->EndMessage();
    return 0;
}

void XML_PARSER::WriteExpectedTokens(uint16_t state) {
    std::vector<int16_t> tokens;
    table.ExpectedTokens(state, tokens);
    bool first = true;
    for (int16_t token : tokens) {
        const char* name = XML_LEXER::TokenName(token);
        // The error token and nameless tokens are skipped, and the rest are written as "[Name],
        // [=]".
        if (token == XmlTokenError || *name == '\0') continue;
        MessageText(messageHandler, first ? "[%s]" : ", [%s]", name);
        first = false;
    }
}
