// The fuzz target of the XML syntax checker, shared by the libFuzzer program, the plain replay driver and the
// corpus test: runs one input through the checker in every way that must agree, and finds any disagreement
// or a result the checker must never give for text it could read.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "foundation/memory/pool.h"
#include "foundation/messages/message_handler.h"
#include "foundation/xml_syntax/lexer_input.h"
#include "foundation/xml_syntax/xml_document_handler.h"
#include "foundation/xml_syntax/xml_lexer.h"
#include "foundation/xml_syntax/xml_parse_manager.h"
#include "foundation/xml_syntax/xml_parser.h"
#include "foundation/xml_syntax/xml_quick_check.h"

namespace syntax_checker_fuzz {

class CAPTURE : public BASE_MESSAGE_HANDLER {
public:
    void WriteText(const char* text) override { log += text; }
    std::string log;
};

// Writes every callback with its line into one log, so two parses can be compared whole.
class RECORDER : public XML_DOCUMENT_HANDLER, XML_CONTENT_HANDLER, XML_COMMENT_HANDLER, XML_LINE_NUMBER_HANDLER {
public:
    RECORDER() {
        contentHandler = this;
        commentHandler = this;
        lineNumberHandler = this;
    }
    void SetLine(int32_t line) override { log += std::to_string(line) + ":"; }
    void Version(const char* t) override { Add("V", t); }
    void Encoding(const char* t) override { Add("E", t); }
    void Standalone(const char* t) override { Add("A", t); }
    void StartElement(const char* t) override { Add("<", t); }
    void Attribute(const char* n, const char* v) override { Add("@", std::string(n) + "=" + v); }
    void EndElement(const char* t) override { Add(">", t); }
    void CharacterData(const char* t) override { Add("T", t); }
    void Reference(const char* t) override { Add("&", t); }
    void CData(const char* t) override { Add("C", t); }
    void Whitespace(const char* t) override { Add("S", t); }
    void StartComment() override { Add("!", ""); }
    void EndComment() override { Add("/", ""); }
    void CommentText(const char* t) override { Add("-", t); }

    void Add(const char* kind, const std::string& text) { log += std::string(kind) + text + "\n"; }
    std::string log;
};

// Hands the bytes over at most chunk at a time, so tokens straddle every kind of refill.
class CHUNKED_INPUT : public LEXER_INPUT {
public:
    CHUNKED_INPUT(const std::string& bytes, int32_t chunk) : bytes(bytes), chunk(chunk) {}
    int32_t Read(char* out, int32_t room) override {
        int32_t n = static_cast<int32_t>(bytes.size() - position);
        if (n > room) n = room;
        if (n > chunk) n = chunk;
        memcpy(out, bytes.data() + position, static_cast<size_t>(n));
        position += static_cast<size_t>(n);
        return n;
    }

private:
    const std::string& bytes;
    int32_t chunk;
    size_t position = 0;
};

// Lexer (reading through a window of the given size) and parser over input: the outcome and the messages.
inline std::string Verdict(LEXER_INPUT& input, XML_DOCUMENT_HANDLER* document, size_t window) {
    CAPTURE messages;
    std::string outcome;
    try {
        XML_LEXER lexer(input, window);
        XML_PARSER parser(lexer, &messages, document);
        outcome = "parse " + std::to_string(parser.Parse());
    } catch (const XML_RUNTIME_ERROR& error) {
        outcome = "error " + std::to_string(error.code) + " " + error.text;
    } catch (const XML_LIMIT_EXCEEDED& beyond) {
        outcome = "limit " + std::to_string(beyond.kind) + " line " + std::to_string(beyond.line);
    }
    return outcome + "\n" + messages.log;
}

// The outcome, the messages and every callback; the handlers read every text, so the lexer keeps them whole.
inline std::string Outcome(LEXER_INPUT& input) {
    RECORDER recorder;
    const std::string verdict = Verdict(input, &recorder, XML_LEXER::DEFAULT_WINDOW);
    return verdict + recorder.log;
}

// False when the checker failed one of its promises on the input.
inline bool CheckInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    // The whole checker over the text as a string: only a verdict, never a refusal or another failure.
    std::string text = bytes.substr(0, strnlen(bytes.c_str(), bytes.size()));
    POOL pool(4096);
    CAPTURE messages;
    XML_PARSE_MANAGER manager(&messages);
    auto* document = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
    manager.documentHandler = document;
    const int16_t result = manager.ParseString(text.data());
    delete document;
    if (result != XmlParseAccepted && result != XmlParseRuntimeError && result != XmlParseUnexpectedEof) return false;

    // Read in one piece or in chunks, folded in text mode or folded beforehand: the same everything.
    std::string folded;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        folded += bytes[i];
    }
    STRING_LEXER_INPUT plain(folded.data(), static_cast<int32_t>(folded.size()));
    const std::string expected = Outcome(plain);
    CHUNKED_INPUT whole(bytes, INT32_MAX);
    TEXT_MODE_LEXER_INPUT wholeText(whole);
    if (Outcome(wholeText) != expected) return false;
    const int32_t chunk = size > 0 ? data[0] % 7 + 1 : 1;
    CHUNKED_INPUT pieces(bytes, chunk);
    TEXT_MODE_LEXER_INPUT piecesText(pieces);
    if (Outcome(piecesText) != expected) return false;

    // Handlers that read nothing, as in the validation run: the lexer gives up the texts of tokens longer
    // than its window (here a few bytes, so that most tokens outgrow it), and the verdict and the error
    // texts stay what they are with whole texts.
    RECORDER recorder;
    STRING_LEXER_INPUT plainAgain(folded.data(), static_cast<int32_t>(folded.size()));
    const std::string verdict = Verdict(plainAgain, &recorder, XML_LEXER::DEFAULT_WINDOW);
    auto* basic = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
    CHUNKED_INPUT windowed(bytes, chunk);
    TEXT_MODE_LEXER_INPUT windowedText(windowed);
    const std::string windowedVerdict = Verdict(windowedText, basic, size > 1 ? data[1] % 13 + 4 : 4);
    const int32_t parserLine = XML_PARSER::PlainLines(*basic)->line;
    delete basic;
    if (windowedVerdict != verdict) return false;

    // The quick pass in front of the parser accepts nothing the parser rejects, and leaves the same line.
    CHUNKED_INPUT quickPieces(bytes, chunk);
    TEXT_MODE_LEXER_INPUT quickText(quickPieces);
    int32_t quickLine = 0;
    if (XmlQuickCheck(quickText, quickLine)) return verdict == "parse 0\n" && quickLine == parserLine;
    return true;
}

}  // namespace syntax_checker_fuzz
