// The XML syntax checker's grammar as data, the tables made from it, and the LALR(1) driver with the
// actions its reductions take.
#include "foundation/xml_syntax/xml_parser.h"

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

struct XML_PRODUCTION {
    GRAMMAR_PRODUCTION rule;
    XML_REDUCE_KIND kind;
    int8_t element;
    int8_t carry;  // the element whose lexeme the result carries upward (the element name), or -1
};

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

}  // namespace

void WriteXmlMessageText(MESSAGE_HANDLER* handler, const char* text, size_t length) {
    length = strnlen(text, length);
    for (size_t done = 0; done < length; done += MESSAGE_PIECE) {
        const size_t piece = length - done < MESSAGE_PIECE ? length - done : MESSAGE_PIECE;
        MessageText(handler, "%.*s", static_cast<int>(piece), text + done);
    }
}

const GRAMMAR& XML_PARSER::Grammar() {
    static const XML_GRAMMAR_DATA data;
    return data.grammar;
}

const LALR_TABLE& XML_PARSER::Table() {
    static const LALR_TABLE table(Grammar());
    return table;
}

XML_PARSER::XML_PARSER(XML_LEXER& lexer, MESSAGE_HANDLER* messageHandler, XML_DOCUMENT_HANDLER* documentHandler)
    : table(Table()),
      lexer(lexer),
      messageHandler(messageHandler),
      documentHandler(documentHandler),
      keepTexts(true),
      storesText(),
      reductions(),
      plainLines(nullptr) {}

void XML_PARSER::PrepareHandlers() {
    static_assert(XML_PRODUCTION_COUNT <= MOST_SYMBOLS && XML_TERMINAL_COUNT <= MOST_SYMBOLS);
    // Only a class derived from a base can do something with what it is given; the basic document
    // handler adds nothing to its base but the sub-handlers it owns.
    const std::type_info& document = typeid(*documentHandler);
    bool reads[4] = {false, false, false, false};
    reads[DocumentHandler] = document != typeid(XML_DOCUMENT_HANDLER) && document != typeid(BASIC_XML_DOCUMENT_HANDLER);
    reads[CommentHandler] = typeid(*documentHandler->commentHandler) != typeid(XML_COMMENT_HANDLER);
    reads[ContentHandler] = typeid(*documentHandler->contentHandler) != typeid(XML_CONTENT_HANDLER);
    for (uint16_t p = 0; p < XML_PRODUCTION_COUNT; ++p) {
        const XML_PRODUCTION& production = XML_PRODUCTIONS[p];
        reductions[p] = {table.RuleLength(p),
                         static_cast<uint8_t>(production.carry >= 0 ? production.carry : 0),
                         static_cast<uint8_t>(production.element),
                         production.kind != NoCall,
                         reads[HandlerOf(production.kind)],
                         table.RuleLeft(p)};
    }
    for (uint16_t t = 0; t < XML_TERMINAL_COUNT; ++t) {
        const int16_t terminal = table.TerminalIndex(XML_TERMINAL_TOKENS[t]);
        storesText[terminal] = reads[ReaderOf(XML_TERMINAL_TOKENS[t])];
    }
    keepTexts = reads[DocumentHandler] || reads[CommentHandler] || reads[ContentHandler];
    XML_LINE_NUMBER_HANDLER* lines = documentHandler->lineNumberHandler;
    plainLines = typeid(*lines) == typeid(STANDARD_XML_LINE_NUMBER_HANDLER)
                     ? static_cast<STANDARD_XML_LINE_NUMBER_HANDLER*>(lines)
                     : nullptr;
}

uint32_t XML_PARSER::StoreText(const char* text, uint32_t length) {
    const uint32_t start = static_cast<uint32_t>(texts.size());
    texts.insert(texts.end(), text, text + length);
    texts.push_back('\0');
    return start;
}

int16_t XML_PARSER::Parse() {
    PrepareHandlers();
    lexer.KeepWholeTexts(keepTexts);
    texts.clear();
    // The stack as a bare array: the loop takes one or two reductions and a shift for every token.
    if (stack.size() < 64) stack.resize(64);
    STACK_ENTRY* base = stack.data();
    size_t room = stack.size();
    size_t top = 0;  // the entry on top
    base[0] = {0, 0, keepTexts ? StoreText("", 0) : 0, 0};
    const uint16_t acceptState = table.AcceptState();
    XML_LEXEME lookahead;
    lexer.Next(lookahead);
    int16_t terminal = table.TerminalIndex(lookahead.token);
    for (;;) {
        const uint16_t state = base[top].state;
        const LALR_ACTION action = terminal < 0 ? LALR_ACTION{LalrError, 0} : table.Action(state, terminal);
        if (action.kind == LalrReduce) {
            // The result takes the place of the popped elements.
            const uint16_t production = action.value;
            const REDUCTION& reduction = reductions[production];
            const size_t first = top + 1 - reduction.length;
            if (reduction.setsLine) {
                if (plainLines != nullptr && !reduction.calls) {
                    plainLines->line = base[first + reduction.handlerElement].line;
                } else {
                    CallHandler(production, base + first);
                }
            }
            STACK_ENTRY result{0, reduction.length > 0 ? base[first + reduction.resultElement].line : 0, 0, 0};
            if (keepTexts) ReduceTexts(base + first, reduction.length, XML_PRODUCTIONS[production].carry, result);
            if (first == room) {
                stack.resize(room * 2);
                base = stack.data();
                room = stack.size();
            }
            result.state = table.GotoOn(base[first - 1].state, reduction.left);
            base[first] = result;
            top = first;
        } else if (action.kind == LalrShift) {
            if (++top == room) {
                stack.resize(room * 2);
                base = stack.data();
                room = stack.size();
            }
            STACK_ENTRY& entry = base[top];
            entry = {action.value, lookahead.line, 0, 0};
            if (keepTexts) {
                entry.length = storesText[terminal] ? static_cast<uint32_t>(lookahead.length) : 0;
                entry.text = StoreText(lookahead.text, entry.length);
            }
            if (action.value == acceptState) return 0;
            lexer.Next(lookahead);
            terminal = table.TerminalIndex(lookahead.token);
        } else {
            if (SyntaxError(state, lookahead) != 0) return 1;
            // Without error productions the runtime's recovery can only give up.
            throw XML_RUNTIME_ERROR{XML_SYNTAX_ERROR_CODE, "SSYacc0105e: Error token failed, no valid token"};
        }
    }
}

void XML_PARSER::ReduceTexts(const STACK_ENTRY* elements, size_t length, int8_t carry, STACK_ENTRY& result) {
    const uint32_t textMark = length > 0 ? elements[0].text : static_cast<uint32_t>(texts.size());
    result.text = textMark;
    if (carry >= 0) {
        const STACK_ENTRY& carried = elements[carry];
        memmove(texts.data() + textMark, texts.data() + carried.text, carried.length + 1);
        result.length = carried.length;
    }
    texts.resize(textMark + result.length + 1);
    texts[textMark + result.length] = '\0';
}

void XML_PARSER::CallHandler(uint16_t production, const STACK_ENTRY* elements) {
    const XML_PRODUCTION& entry = XML_PRODUCTIONS[production];
    const STACK_ENTRY& element = elements[entry.element];
    if (plainLines != nullptr) {
        plainLines->line = element.line;
    } else {
        documentHandler->lineNumberHandler->SetLine(element.line);
    }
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
    case CallAttribute: content->Attribute(Text(element), Text(elements[entry.element + 2])); break;
    case CallCharacterData: content->CharacterData(Text(element)); break;
    case CallReference: content->Reference(Text(element)); break;
    case CallWhitespace: content->Whitespace(Text(element)); break;
    case NoCall: break;
    }
}

int16_t XML_PARSER::SyntaxError(uint16_t state, const XML_LEXEME& lexeme) {
    if (lexeme.token == XmlTokenEof) {
        MessageError(messageHandler, "Error parsing file: Unexpected EOF\n");
        return 1;
    }
    messageHandler->BeginMessage(KIND_ERROR);
    MessageText(messageHandler, "Error parsing file (line %lu, offset %lu): Current token = ",
                static_cast<unsigned long>(lexeme.line), static_cast<unsigned long>(lexeme.offset));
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
        if (token == XmlTokenError || *name == '\0') continue;
        MessageText(messageHandler, first ? "[%s]" : ", [%s]", name);
        first = false;
    }
}
