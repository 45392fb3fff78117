// The XML syntax checker: the facts of its generated tables, the grammar's verdicts on small documents, the
// exact error texts, the callbacks, and the text-mode input layer.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/messages/message_handler.h"
#include "foundation/xml_syntax/xml_document_handler.h"
#include "foundation/xml_syntax/xml_lexer.h"
#include "foundation/xml_syntax/xml_parse_manager.h"
#include "foundation/xml_syntax/xml_parser.h"
#include "foundation/xml_syntax/xml_quick_check.h"
#include "fuzz/syntax_checker_target.h"
#include "support/temp_dir.h"

namespace {

class CAPTURE_HANDLER : public BASE_MESSAGE_HANDLER {
public:
    void WriteText(const char* text) override { captured += text; }
    std::string captured;
};

struct CHECK {
    int16_t result;
    std::string messages;
};

// The check as the validation run makes it, over a text or over the file at a path.
CHECK Check(std::string textOrPath, bool isPath) {
    POOL pool(4096);
    CAPTURE_HANDLER handler;
    XML_PARSE_MANAGER manager(&handler);
    auto* document = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
    manager.documentHandler = document;
    const int16_t result = isPath ? manager.ParseFile(textOrPath.c_str()) : manager.ParseString(textOrPath.data());
    delete document;
    return {result, handler.captured};
}

CHECK CheckText(const std::string& text) {
    return Check(text, false);
}

CHECK CheckFile(const std::string& path) {
    return Check(path, true);
}

std::string SyntaxReport(int line, int offset, const std::string& token, const std::string& expected,
                         const std::string& name) {
    return "Error parsing file (line " + std::to_string(line) + ", offset " + std::to_string(offset) +
           "): Current token = " + token + "\n    Expected token type: " + expected + "\nError parsing " + name +
           " (Error code 16: SSYacc0105e: Error token failed, no valid token)\n";
}

TEST(SyntaxCheckerTablesTest, GrammarIsLalrOneWithoutConflictsInEightyThreeStates) {
    const LALR_TABLE& table = XML_PARSER::Table();
    EXPECT_EQ(table.ProductionCount(), 56);
    EXPECT_EQ(table.StateCount(), 83);
    EXPECT_EQ(table.ConflictCount(), 0);
    EXPECT_EQ(XML_LEXER::Table().ModeCount(), 7);
}

TEST(SyntaxCheckerTablesTest, TokenNames) {
    EXPECT_STREQ(XML_LEXER::TokenName(XmlCharData), "CharData");
    EXPECT_STREQ(XML_LEXER::TokenName(XmlTagOpen), "<");
    EXPECT_STREQ(XML_LEXER::TokenName(XmlCloseEmptyTag), "CloseEmptyTag");
    EXPECT_STREQ(XML_LEXER::TokenName(XmlTokenEof), "eof");
    EXPECT_STREQ(XML_LEXER::TokenName(XmlTokenError), "%error");
    for (int16_t dropped : {10, 17, 18, 28, 29, 32, 33, 0})
        EXPECT_STREQ(XML_LEXER::TokenName(dropped), "SSLexTokenNotFound") << dropped;
}

// The tokens the lexer gives for a text, as "name:text" pieces; a lexical error ends the list with "error".
std::vector<std::string> Tokens(const std::string& text) {
    STRING_LEXER_INPUT input(text.data(), static_cast<int32_t>(text.size()));
    XML_LEXER lexer(input);
    std::vector<std::string> tokens;
    try {
        for (XML_LEXEME lexeme;;) {
            lexer.Next(lexeme);
            if (lexeme.token == XmlTokenEof) break;
            tokens.push_back(std::string(XML_LEXER::TokenName(lexeme.token)) + ":" +
                             std::string(lexeme.text, static_cast<size_t>(lexeme.length)));
        }
    } catch (const XML_RUNTIME_ERROR&) {
        tokens.push_back("error");
    }
    return tokens;
}

TEST(SyntaxCheckerLexerTest, LongestMatchModesAndKeywords) {
    using V = std::vector<std::string>;
    // Blanks join the text they precede; alone before markup or a line end they are S.
    EXPECT_EQ(Tokens("  a b \n  <"), (V{"CharData:  a b ", "S:\n", "S:  ", "<:<"}));
    EXPECT_EQ(Tokens("x&amp;&"), (V{"CharData:x", "Reference:&amp;", "error"}));
    // The keyword wins a tie with Name, the longer Name wins otherwise; line ends are dropped in a doctype.
    EXPECT_EQ(Tokens("<!DOCTYPE SYSTEM\nSYSTEMS 'a b'>"),
              (V{"DocTypeStart:<!DOCTYPE", "System:SYSTEM", "Name:SYSTEMS", "SysLiteral:'a b'", ">:>"}));
    EXPECT_EQ(Tokens("<?xml version = \"1.0\"?>"),
              (V{"XmlPI:<?xml", "Version:version", "=:=", "PIValue:\"1.0\"", "PIClose:?>"}));
    // A comment text never ends in "-"; CDATA gives "]" on its own.
    EXPECT_EQ(Tokens("<!-- a-b -->"), (V{"StartComment:<!--", "CommentText: a-b ", "EndComment:-->"}));
    EXPECT_EQ(Tokens("<![CDATA[x]y\n]]>"),
              (V{"CDataStart:<![CDATA[", "CData:x", "CData:]", "CData:y", "CData:\n", "CDataEnd:]]>"}));
    EXPECT_EQ(Tokens("<a\tb='>\n'\n/></a >"), (V{"<:<", "Name:a", "Name:b", "=:=", "Value:'>\n'",
                                                  "CloseEmptyTag:/>", "OpenEndTag:</", "Name:a", ">:>"}));
    // An opener that stops short falls back to "<", and the rest fails in the start-tag mode.
    EXPECT_EQ(Tokens("<!DOCTYP"), (V{"<:<", "error"}));
}

struct DOCUMENT_CASE {
    const char* what;
    const char* text;
    int16_t result;
    const char* message;  // a piece of the messages, or nullptr
};

// Accepted documents cover every production; refused ones every way of failing.
const DOCUMENT_CASE DOCUMENT_CASES[] = {
    {"empty element", "<a/>", 0, nullptr},
    {"start and end tag", "<a></a>", 0, nullptr},
    {"attributes, quotes of both kinds", "<a x='1' y=\"2\"/>", 0, nullptr},
    {"same attribute twice", "<a x='1' x='1'/>", 0, nullptr},
    {"names are not compared", "<a>x</b>", 0, nullptr},
    {"content of every kind", "<a>t &amp; <b/><!--c--><![CDATA[d]]>\n <c></c></a>", 0, nullptr},
    {"empty comment and CDATA", "<a><!----><![CDATA[]]></a>", 0, nullptr},
    {"CDATA with brackets", "<a><![CDATA[x]y]]z]]]></a>", 0, nullptr},
    {"markup ends in text", "<a>-- > ]]></a>", 0, nullptr},
    {"value with > and a line end", "<a x='a>b\nc'/>", 0, nullptr},
    {"line ends and blanks in tags", "<a\n x\n=\n'1'\n/>", 0, nullptr},
    {"end tag with blanks", "<a></a\t >", 0, nullptr},
    {"declaration with version", "<?xml version='1.0'?><a/>", 0, nullptr},
    {"full declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><a/>", 0, nullptr},
    {"declaration, doctype SYSTEM, miscs", "<?xml version='1.0'?>\n<!-- c -->\n<!DOCTYPE a SYSTEM \"a.dtd\">\n<a/>", 0,
     nullptr},
    {"doctype PUBLIC", "<!DOCTYPE a PUBLIC 'p' 's'>\n<a/>", 0, nullptr},
    {"comments and blanks after the root", "<a/><!-- x -->\n  <!---->", 0, nullptr},
    {"comment over lines", "<a><!-- x\ny\n--></a>", 0, nullptr},

    {"empty input", "", -4, "Error parsing file: Unexpected EOF\n"},
    {"end inside content", "<a>", -4, "Error parsing file: Unexpected EOF\n"},
    {"end inside a start tag", "<a x='1'", -4, "Error parsing file: Unexpected EOF\n"},
    {"end inside a comment", "<a><!-- x", -4, "Error parsing file: Unexpected EOF\n"},

    {"numeric reference", "<a>&#65;</a>", -2, "(Error code 5: SSLex0105e: Invalid token, Line 1, Offset 3, &#)\n"},
    {"bare ampersand", "<a>& b</a>", -2, "(Error code 5: SSLex0105e: Invalid token, Line 1, Offset 3, & )\n"},
    {"< in a value", "<a x='<'/>", -2, "(Error code 5: SSLex0105e: Invalid token, Line 1, Offset 5, '<)\n"},
    {"-- in a comment", "<a><!-- a--b --></a>", -2, "Invalid token, Line 1, Offset 9, --b)\n"},
    {"comment text ending in - at a line end", "<a><!-- a-\n --></a>", -2, "Invalid token, Line 1, Offset 9, -\n)\n"},
    {"declaration over two lines", "<?xml version='1.0'\n?><a/>", -2, "Invalid token, Line 1, Offset 19, \n)\n"},
    {"processing instruction", "<?pi x?><a/>", -2, "Invalid token, Line 1, Offset 1, ?)\n"},
    {"markup declaration", "<!ELEMENT a><a/>", -2, "Invalid token, Line 1, Offset 1, !)\n"},
    {"internal subset", "<!DOCTYPE a [ ]><a/>", -2, "Invalid token, Line 1, Offset 12, [)\n"},
    {"line end in an end tag", "<a></a\n>", -2, "Invalid token, Line 1, Offset 6, \n)\n"},
    {"empty declaration value", "<?xml version=''?><a/>", -2, "Invalid token, Line 1, Offset 14, '')\n"},

    {"text first", "hello", -2, "Expected token type: [<], [DocTypeStart], [StartComment], [S], [XmlPI]\n"},
    {"encoding before version", "<?xml encoding='x' version='1'?><a/>", -2, "Expected token type: [Version]\n"},
    {"standalone before encoding", "<?xml version='1' standalone='yes' encoding='x'?><a/>", -2,
     "Current token = encoding\n    Expected token type: [PIClose]\n"},
    {"second root", "<a/><b/>", -2, "Current token = <\n    Expected token type: [eof], [S], [StartComment]\n"},
    {"text after the root", "<a/>x", -2, "Expected token type: [eof], [S], [StartComment]\n"},
    {"second declaration", "<?xml version='1'?><?xml version='1'?><a/>", -2,
     "Expected token type: [<], [DocTypeStart], [StartComment], [S]\n"},
    {"declaration after a comment", "<!-- c --><?xml version='1'?><a/>", -2,
     "Expected token type: [CharData], [Reference], [<], [OpenEndTag], [CDataStart], [DocTypeStart], "
     "[StartComment], [S], [eof]\n"},
    {"declaration in content", "<a><?xml version='1'?></a>", -2,
     "Expected token type: [CharData], [Reference], [<], [OpenEndTag], [CDataStart], [StartComment], [S]\n"},
    {"second doctype", "<!DOCTYPE a SYSTEM 'x'><!DOCTYPE a SYSTEM 'x'><a/>", -2,
     "Expected token type: [<], [StartComment], [S]\n"},
    {"doctype without external id", "<!DOCTYPE a><a/>", -2, "Expected token type: [Public], [System]\n"},
    {"keyword where a name belongs", "<!DOCTYPE SYSTEM SYSTEM 'x'><a/>", -2, "Expected token type: [Name]\n"},
    {"attribute without value", "<a x/>", -2, "Current token = />\n    Expected token type: [=]\n"},
    {"attribute in an end tag", "<a></a b='1'>", -2, "Current token = b\n    Expected token type: [>]\n"},
};

TEST(SyntaxCheckerGrammarTest, SmallDocuments) {
    for (const DOCUMENT_CASE& c : DOCUMENT_CASES) {
        const CHECK check = CheckText(c.text);
        EXPECT_EQ(check.result, c.result) << c.what << "\n" << check.messages;
        if (c.result == 0) {
            EXPECT_EQ(check.messages, "") << c.what;
        }
        if (c.message != nullptr) {
            EXPECT_NE(check.messages.find(c.message), std::string::npos) << c.what << "\n" << check.messages;
        }
    }
}

TEST(SyntaxCheckerGrammarTest, StringIsCutAfterItsLastCharacterAndNamedStr) {
    // Without the cut the CR after the root would be text there.
    EXPECT_EQ(CheckText("<a/>\r\n \r").result, 0);
    const CHECK check = CheckText("x \n");
    EXPECT_EQ(check.messages, SyntaxReport(1, 0, "x", "[<], [DocTypeStart], [StartComment], [S], [XmlPI]", "x"));
}

class SyntaxCheckerFileTest : public TempDirTest {};

TEST_F(SyntaxCheckerFileTest, FileStartingWithTextGivesTheReportByteForByte) {
    WriteFileBytes(File("text.xml"), "hello <a/>\r\n");
    const CHECK check = CheckFile(File("text.xml"));
    EXPECT_EQ(check.result, -2);
    EXPECT_EQ(check.messages, SyntaxReport(1, 0, "hello ", "[<], [DocTypeStart], [StartComment], [S], [XmlPI]",
                                           File("text.xml")));
}

// The blank line after the root is reduced away first (its state is shared with the prolog's, where "<" may
// follow), so the error is found where only the end of input may come.
TEST_F(SyntaxCheckerFileTest, ErrorFileOfTheValidationRunHasCrLfLines) {
    WriteFileBytes("in.xml", "<a>\r\n  <b/>\r\n</a>\r\n<c/>");
    POOL pool(8192);
    auto* handler = new (&pool) FILE_BASED_MESSAGE_HANDLER("errors.txt");
    auto* manager = new (&pool) XML_PARSE_MANAGER(handler);
    auto* document = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
    manager->documentHandler = document;
    EXPECT_EQ(manager->ParseFile("in.xml"), -2);
    delete document;
    delete manager;
    delete handler;
    EXPECT_EQ(ReadFileBytes("errors.txt"),
              "Error parsing file (line 4, offset 0): Current token = <\r\n"
              "    Expected token type: [eof]\r\n"
              "Error parsing in.xml (Error code 16: SSYacc0105e: Error token failed, no valid token)\r\n");
}

TEST_F(SyntaxCheckerFileTest, CutOffInsideAnElementIsUnexpectedEof) {
    WriteFileBytes("cut.xml", "<?xml version=\"1.0\"?>\r\n<VudeRecords VUDEVersion=\"1\">\r\n<Record>\r\n");
    const CHECK check = CheckFile("cut.xml");
    EXPECT_EQ(check.result, -4);
    EXPECT_EQ(check.messages, "Error parsing file: Unexpected EOF\n");
}

TEST_F(SyntaxCheckerFileTest, NumericReferenceIsLexicalErrorWithCodeFive) {
    WriteFileBytes("ref.xml", "<a>\r\n x&#65;</a>");
    const CHECK check = CheckFile("ref.xml");
    EXPECT_EQ(check.result, -2);
    EXPECT_EQ(check.messages,
              "Error parsing ref.xml (Error code 5: SSLex0105e: Invalid token, Line 2, Offset 2, &#)\n");
}

// Records every callback with the line the line-number handler was given last.
class RECORDER : public XML_DOCUMENT_HANDLER {
public:
    RECORDER() {
        content.owner = this;
        comments.owner = this;
        contentHandler = &content;
        commentHandler = &comments;
        lineNumberHandler = &lines;
    }
    void StartDocument(const char* name) override { Log("StartDocument", name); }
    void EndDocument(int16_t result) override { Log("EndDocument", std::to_string(result)); }
    void Version(const char* text) override { Log("Version", text); }
    void Encoding(const char* text) override { Log("Encoding", text); }
    void Standalone(const char* text) override { Log("Standalone", text); }

    void Log(const std::string& event, const std::string& argument) {
        events.push_back(std::to_string(lines.line) + " " + event + "(" + argument + ")");
    }

    struct CONTENT : XML_CONTENT_HANDLER {
        RECORDER* owner = nullptr;
        void StartElement(const char* name) override { owner->Log("StartElement", name); }
        void Attribute(const char* name, const char* value) override {
            owner->Log("Attribute", std::string(name) + "=" + value);
        }
        void EndElement(const char* name) override { owner->Log("EndElement", name); }
        void CharacterData(const char* text) override { owner->Log("CharacterData", text); }
        void Reference(const char* text) override { owner->Log("Reference", text); }
        void CData(const char* text) override { owner->Log("CData", text); }
        void Whitespace(const char* text) override { owner->Log("Whitespace", text); }
    };
    struct COMMENTS : XML_COMMENT_HANDLER {
        RECORDER* owner = nullptr;
        void StartComment() override { owner->Log("StartComment", ""); }
        void EndComment() override { owner->Log("EndComment", ""); }
        void CommentText(const char* text) override { owner->Log("CommentText", text); }
    };

    std::vector<std::string> events;
    CONTENT content;
    COMMENTS comments;
    STANDARD_XML_LINE_NUMBER_HANDLER lines;
};

TEST_F(SyntaxCheckerFileTest, HandlersReceiveTheConstructsWithTheirLines) {
    WriteFileBytes("doc.xml",
                   "<?xml version=\"1.0\" encoding='UTF-8' standalone='no'?>\r\n"
                   "<!-- one\r\n two -->\r\n"
                   "<root a=\"1\"\r\n b='x y'>t &amp; <e/><![CDATA[c]]></r>");
    RECORDER recorder;
    CAPTURE_HANDLER handler;
    XML_PARSE_MANAGER manager(&handler);
    manager.documentHandler = &recorder;
    EXPECT_EQ(manager.ParseFile("doc.xml"), 0);
    const std::vector<std::string> expected = {
        "0 StartDocument(doc.xml)", "1 Version(\"1.0\")", "1 Encoding('UTF-8')", "1 Standalone('no')",
        "2 StartComment()", "2 CommentText( one)", "2 CommentText(\n)", "3 CommentText( two )", "3 EndComment()",
        "4 StartElement(root)", "4 Attribute(a=\"1\")", "5 Attribute(b='x y')", "5 CharacterData(t )",
        "5 Reference(&amp;)", "5 Whitespace( )", "5 StartElement(e)", "5 EndElement(e)", "5 CData(c)",
        "5 EndElement(r)", "5 EndDocument(0)",
    };
    EXPECT_EQ(recorder.events, expected);
}

TEST_F(SyntaxCheckerFileTest, UnreadablePathsAreRefusedWithoutCallbacks) {
    const std::string longPath = Dir() + "/" + std::string(3000, 'n') + ".xml";
    ASSERT_EQ(mkfifo(File("pipe").c_str(), 0600), 0);  // opening it would wait for a writer
    for (const std::string& path : {File("missing.xml"), Dir(), longPath, File("pipe"), std::string("/dev/zero")}) {
        RECORDER recorder;
        CAPTURE_HANDLER handler;
        XML_PARSE_MANAGER manager(&handler);
        manager.documentHandler = &recorder;
        EXPECT_EQ(manager.ParseFile(path.c_str()), -1);
        EXPECT_EQ(handler.captured, "Unable to open file " + path + "\n");
        EXPECT_TRUE(recorder.events.empty());
    }
}

TEST_F(SyntaxCheckerFileTest, MissingHandlersAreRefused) {
    WriteFileBytes("a.xml", "<a/>");
    CAPTURE_HANDLER handler;
    XML_PARSE_MANAGER manager(&handler);
    EXPECT_EQ(manager.ParseFile("a.xml"), -1);
    RECORDER recorder;
    recorder.commentHandler = nullptr;
    manager.documentHandler = &recorder;
    EXPECT_EQ(manager.ParseFile("a.xml"), -1);
    char text[] = "<a/>";
    EXPECT_EQ(manager.ParseString(text), -1);
    EXPECT_EQ(handler.captured,
              "docHandler not set correctly\ndocHandler not set correctly\ndocHandler not set correctly\n");
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SyntaxCheckerFileTest, FailureOfAHandlerIsOtherFailure) {
    struct THROWING : RECORDER::CONTENT {
        void StartElement(const char*) override { throw std::runtime_error("handler failed"); }
    };
    WriteFileBytes("a.xml", "<a/>");
    RECORDER recorder;
    THROWING throwing;
    throwing.owner = &recorder;
    recorder.contentHandler = &throwing;
    CAPTURE_HANDLER handler;
    XML_PARSE_MANAGER manager(&handler);
    manager.documentHandler = &recorder;
    EXPECT_EQ(manager.ParseFile("a.xml"), -3);
    EXPECT_EQ(handler.captured, "");
    EXPECT_EQ(recorder.events.back(), "1 EndDocument(-3)");
}

TEST_F(SyntaxCheckerFileTest, CrLfFoldsAcrossReadBlocksAndLoneCrStays) {
    // The CR of a CR LF pair is the last byte of the first block the input layer reads.
    const size_t text = TEXT_MODE_LEXER_INPUT::BLOCK_SIZE - 4;
    WriteFileBytes("big.xml", "<a>" + std::string(text, 'x') + "\r\n" + "y\rz</a>");
    RECORDER recorder;
    CAPTURE_HANDLER handler;
    XML_PARSE_MANAGER manager(&handler);
    manager.documentHandler = &recorder;
    EXPECT_EQ(manager.ParseFile("big.xml"), 0) << handler.captured;
    ASSERT_EQ(recorder.events.size(), 7u);
    EXPECT_EQ(recorder.events[2], "1 CharacterData(" + std::string(text, 'x') + ")");
    EXPECT_EQ(recorder.events[3], "1 Whitespace(\n)");
    EXPECT_EQ(recorder.events[4], "2 CharacterData(y\rz)");
}

// The text-mode fold over every way of cutting the input: the source giving a few bytes at a time, and the
// reader asking for as little as one byte, so that a CR is met at the end of what was read with no room
// left behind it.
TEST(SyntaxCheckerInputTest, CrLfFoldsHoweverTheBytesArriveAndAreAskedFor) {
    const std::pair<std::string, std::string> cases[] = {
        {"a\r\nb", "a\nb"},         {"\r\r\n", "\r\n"},    {"\r", "\r"},
        {"a\r", "a\r"},             {"\r\rx\r", "\r\rx\r"}, {"\r\n\r\n\r", "\n\n\r"},
        {"x\r\ny\rz\r\r\n", "x\ny\rz\r\n"},
    };
    for (const auto& [bytes, folded] : cases) {
        for (int32_t piece : {1, 2, 3, 64}) {
            for (int32_t ask : {1, 2, 3, 64}) {
                syntax_checker_fuzz::CHUNKED_INPUT source(bytes, piece);
                TEXT_MODE_LEXER_INPUT text(source);
                std::string got;
                char block[64];
                for (int32_t n; (n = text.Read(block, ask)) > 0;) got.append(block, static_cast<size_t>(n));
                EXPECT_EQ(got, folded) << "piece " << piece << ", ask " << ask;
            }
        }
    }
    // A source that fails after some bytes: they are given, then the failure.
    class FAILING : public LEXER_INPUT {
    public:
        int32_t Read(char* out, int32_t room) override {
            if (given) return -1;
            given = true;
            const std::string bytes = "a\r\nb\r";
            const int32_t n = std::min(room, static_cast<int32_t>(bytes.size()));
            memcpy(out, bytes.data(), static_cast<size_t>(n));
            return n;
        }
        bool given = false;
    };
    FAILING failing;
    TEXT_MODE_LEXER_INPUT text(failing);
    std::string got;
    char block[64];
    int32_t n;
    while ((n = text.Read(block, sizeof block)) > 0) got.append(block, static_cast<size_t>(n));
    EXPECT_EQ(got, "a\nb\r");
    EXPECT_EQ(n, -1);
}

// The check with handlers that read every text, so that the lexer keeps every token whole: what the
// validation run's check, which reads none, must agree with.
CHECK CheckFileKeepingTexts(const std::string& path) {
    RECORDER recorder;
    CAPTURE_HANDLER handler;
    XML_PARSE_MANAGER manager(&handler);
    manager.documentHandler = &recorder;
    const int16_t result = manager.ParseFile(path.c_str());
    return {result, handler.captured};
}

const char* const FIRST_TOKENS = "[<], [DocTypeStart], [StartComment], [S], [XmlPI]";

// An error text quotes a token up to its first NUL, and at most QUOTE_LIMIT bytes of it, then "...": a
// token of any length can stand in a file, and its error text lands in the run's result file.
TEST_F(SyntaxCheckerFileTest, LongTokensAreQuotedCutWithAMark) {
    const size_t limit = XML_LEXER::QUOTE_LIMIT;
    const std::string cut = std::string(limit, 'w') + "...";
    const std::string longText(200000, 'w');
    struct CASE {
        std::string bytes;
        std::string messages;
    };
    const CASE cases[] = {
        {std::string(limit, 'w') + "<a/>", SyntaxReport(1, 0, std::string(limit, 'w'), FIRST_TOKENS, "f.xml")},
        {std::string(limit + 1, 'w') + "<a/>", SyntaxReport(1, 0, cut, FIRST_TOKENS, "f.xml")},
        {longText + "<a/>", SyntaxReport(1, 0, cut, FIRST_TOKENS, "f.xml")},
        {std::string("ab\0", 3) + longText + "<a/>", SyntaxReport(1, 0, "ab", FIRST_TOKENS, "f.xml")},
        {"<a>\r\n<b x='" + longText,
         "Error parsing f.xml (Error code 5: SSLex0105e: Invalid token, Line 2, Offset 5, '" +
             std::string(limit - 1, 'w') + "...)\n"},
    };
    for (const CASE& c : cases) {
        WriteFileBytes("f.xml", c.bytes);
        const CHECK check = CheckFile("f.xml");
        EXPECT_EQ(check.result, -2);
        EXPECT_EQ(check.messages, c.messages);
        const CHECK keeping = CheckFileKeepingTexts("f.xml");
        EXPECT_EQ(keeping.result, -2);
        EXPECT_EQ(keeping.messages, c.messages);
    }

    // What is not a token is not cut: a text checked in memory is named whole.
    const std::string document = "<a>" + longText + "</a>" + longText;
    const CHECK check = CheckText(document);
    EXPECT_EQ(check.result, -2);
    EXPECT_NE(check.messages.find("Error parsing " + document + " (Error code 16: "), std::string::npos);
}

// Tokens of half a megabyte and more, far longer than the lexer's window: the validation run's check gives
// up their texts as it reads, and its verdicts, lines and offsets stay those of a check that keeps them. Text
// and CDATA sections of a megabyte and more read the same; markup of that length is beyond the limit and is
// refused wherever it stands, whole texts kept or not.
TEST_F(SyntaxCheckerFileTest, LongTokensLeaveVerdictsLinesAndOffsetsUnchanged) {
    const std::string big(1 << 19, 'w');
    const std::string mega(1 << 20, 'w');
    // A value over 1,001 lines, the last line of it half a megabyte long; and one of over a megabyte.
    std::string lines;
    for (int i = 0; i < 1000; ++i) lines += std::string(499, 'v') + "\n";
    lines += "\n" + big;
    const std::string megaLines = lines + lines;
    const std::string beyond = "Error parsing file (line 1): markup longer than the limit of 1048576 bytes\n";
    struct CASE {
        const char* what;
        std::string bytes;
        int16_t result;
        std::string message;  // a piece of the messages, or empty for none at all
    };
    const CASE cases[] = {
        {"text", "<a>" + big + "</a>", 0, ""},
        {"comment", "<a><!--" + big + "--></a>", 0, ""},
        {"CDATA", "<a><![CDATA[" + big + "]]></a>", 0, ""},
        {"element name", "<" + big + " x='1'/>", 0, ""},
        {"attribute value", "<a x='" + big + "'/>", 0, ""},
        {"end tag name", "<a>\n</" + big + " >\n", 0, ""},
        {"value over lines, then a second root", "<a x='" + lines + "'/>\r\n<b/>", -2,
         "Error parsing file (line 1003, offset 0): Current token = <\n"},
        {"offset past a long value", "<a x='" + big + "' =/>", -2,
         "Error parsing file (line 1, offset " + std::to_string(big.size() + 8) + "): Current token = =\n"},
        {"text after a long text", "<a>\n" + big + "<b/></a>\n<c/>", -2,
         "Error parsing file (line 3, offset 0): Current token = <\n"},
        {"unterminated value over lines", "<a>\n <b x='" + lines, -2,
         "Invalid token, Line 2, Offset 6, '" + std::string(255, 'v') + "...)\n"},
        {"end inside a long text", "<a>" + big, -4, "Error parsing file: Unexpected EOF\n"},
        {"end inside a long comment", "<a><!--" + big, -4, "Error parsing file: Unexpected EOF\n"},
        {"long text first", big + "\n<a/>", -2, "Current token = " + std::string(256, 'w') + "...\n"},
        {"line after a long value", "<a x='" + lines + "' y='1'\n\n z/>", -2,
         "Error parsing file (line 1004, offset 2): Current token = />\n"},
        {"text of a megabyte", "<a>" + mega + "</a>", 0, ""},
        {"CDATA of a megabyte", "<a><![CDATA[" + mega + "]]></a>", 0, ""},
        {"comment of a megabyte", "<a><!--" + mega + "--></a>", -2, beyond},
        {"element name of a megabyte", "<" + mega + " x='1'/>", -2, beyond},
        {"attribute value of a megabyte", "<a x='" + mega + "'/>", -2, beyond},
        {"end tag name of a megabyte", "<a>\n</" + mega + " >\n",  -2,
         "Error parsing file (line 2): markup longer than the limit of 1048576 bytes\n"},
        {"value over lines of a megabyte", "<a x='" + megaLines + "'/>\r\n<b/>", -2, beyond},
        {"unterminated value over lines of a megabyte", "<a>\n <b x='" + megaLines, -2,
         "Error parsing file (line 2): markup longer than the limit of 1048576 bytes\n"},
        {"end inside a comment of a megabyte", "<a><!--" + mega, -2, beyond},
    };
    for (const CASE& c : cases) {
        WriteFileBytes("long.xml", c.bytes);
        const CHECK check = CheckFile("long.xml");
        EXPECT_EQ(check.result, c.result) << c.what << "\n" << check.messages.substr(0, 400);
        if (c.message.empty()) {
            EXPECT_EQ(check.messages, "") << c.what;
        } else {
            EXPECT_NE(check.messages.find(c.message), std::string::npos) << c.what << "\n"
                                                                         << check.messages.substr(0, 400);
        }
        const CHECK keeping = CheckFileKeepingTexts("long.xml");
        EXPECT_EQ(keeping.result, check.result) << c.what;
        EXPECT_EQ(keeping.messages, check.messages) << c.what;
    }
}

// ---------------------------------------------------------------- limits

// depth elements "e", each start and end tag on a line of its own, with inner on the line after the
// innermost start tag: the start tag at depth k stands on line k.
std::string Nested(int depth, const std::string& inner) {
    std::string document;
    for (int i = 0; i < depth; ++i) document += "<e>\n";
    document += inner;
    for (int i = 0; i < depth; ++i) document += "</e>\n";
    return document;
}

// A piece of markup of exactly `length` bytes: prefix, units repeated, blanks to make up the rest, suffix.
std::string Markup(const std::string& prefix, const std::string& unit, const std::string& suffix, int64_t length) {
    const size_t body = static_cast<size_t>(length) - prefix.size() - suffix.size();
    std::string markup = prefix;
    markup.reserve(static_cast<size_t>(length));
    while (markup.size() + unit.size() <= prefix.size() + body) markup += unit;
    markup.append(prefix.size() + body - markup.size(), ' ');
    return markup + suffix;
}

std::string NestingMessage(int line) {
    return "Error parsing file (line " + std::to_string(line) + "): nesting deeper than the limit of 1000 elements\n";
}

std::string MarkupMessage(int line) {
    return "Error parsing file (line " + std::to_string(line) + "): markup longer than the limit of 1048576 bytes\n";
}

// Elements open at once: up to the limit a document is checked as any other; one element more, empty or
// not, is refused with the message that names the limit and the line of that element's start tag. The
// same whether the quick pass takes the document or leaves it to the parser (a CDATA section sends it
// there), and whether the texts are kept or not.
TEST_F(SyntaxCheckerFileTest, NestingBeyondTheLimitIsRefusedWithTheLimitAndTheLine) {
    ASSERT_EQ(XML_PARSER::NESTING_LIMIT, 1000);
    const struct {
        const char* what;
        std::string document;
        std::string messages;  // empty: accepted
    } cases[] = {
        {"at the limit", Nested(1000, "x\n"), ""},
        {"at the limit, an empty element inside", Nested(999, "<f/>\n"), ""},
        {"one element more", Nested(1001, "x\n"), NestingMessage(1001)},
        {"one empty element more", Nested(1000, "<f/>\n"), NestingMessage(1001)},
        {"ten thousand", Nested(10000, ""), NestingMessage(1001)},
        {"one more after a shallow sibling", "<r>\n<a/>\n" + Nested(1000, "") + "</r>\n", NestingMessage(1002)},
    };
    for (const auto& c : cases) {
        for (const bool parserOnly : {false, true}) {
            std::string document = c.document;
            if (parserOnly) document.insert(document.find('>') + 1, "<![CDATA[]]>");
            WriteFileBytes("deep.xml", document);
            const std::string what = std::string(c.what) + (parserOnly ? ", parser" : ", quick pass first");
            int32_t line = 0;
            FILE_LEXER_INPUT file;
            ASSERT_EQ(file.Open("deep.xml"), 0);
            EXPECT_EQ(XmlQuickCheck(file, line), !parserOnly && c.messages.empty()) << what;
            const CHECK check = CheckFile("deep.xml");
            EXPECT_EQ(check.result, c.messages.empty() ? 0 : -2) << what;
            EXPECT_EQ(check.messages, c.messages) << what;
            const CHECK keeping = CheckFileKeepingTexts("deep.xml");
            EXPECT_EQ(keeping.result, check.result) << what;
            EXPECT_EQ(keeping.messages, check.messages) << what;
        }
    }
}

// One piece of markup of every kind at the limit's length is checked as any other, and one byte longer is
// refused with the message that names the limit and the line where the markup starts. Text and CDATA
// sections of any length are not markup. The quick pass never takes a document with markup beyond it.
TEST_F(SyntaxCheckerFileTest, MarkupLongerThanTheLimitIsRefusedWithTheLimitAndTheLine) {
    const int64_t limit = XML_LEXER::MARKUP_LIMIT;
    ASSERT_EQ(limit, 1 << 20);
    // Each kind: where it stands ("<r>\n" + markup + "\n</r>\n" in content, markup + "\n<r>\n</r>\n" before
    // the root), what comes before and after it there, the line it starts on, and how it is made up.
    const struct {
        const char* what;
        bool inContent;
        const char* before;
        const char* after;
        int line;
        const char* prefix;
        const char* unit;
        const char* suffix;
    } kinds[] = {
        {"attribute value", true, "", "", 2, "<a x='", "v", "'/>"},
        {"element name", true, "", "", 2, "<", "n", "/>"},
        {"attributes", true, "", "x</a>", 2, "<a", " b='1'", ">"},
        {"blanks and line ends in a tag", true, "", "", 2, "<a", "\n", "/>"},
        {"end tag", true, "<a>\n", "", 3, "</", "n", ">"},
        {"comment", true, "", "", 2, "<!--", "c", "-->"},
        {"reference", true, "", "", 2, "&", "x", ";"},
        {"comment before the root", false, "", "", 1, "<!--", "c", "-->"},
        {"declaration", false, "", "", 1, "<?xml version='", "1", "'?>"},
        {"document type", false, "", "", 1, "<!DOCTYPE r SYSTEM '", "s", "'>"},
    };
    for (const auto& kind : kinds) {
        for (const int64_t length : {limit, limit + 1}) {
            const std::string markup = std::string(kind.before) + Markup(kind.prefix, kind.unit, kind.suffix, length) +
                                       kind.after;
            const std::string document = kind.inContent ? "<r>\n" + markup + "\n</r>\n" : markup + "\n<r>\n</r>\n";
            WriteFileBytes("long.xml", document);
            const std::string what = std::string(kind.what) + (length > limit ? ", one byte over" : ", at the limit");
            FILE_LEXER_INPUT file;
            ASSERT_EQ(file.Open("long.xml"), 0);
            int32_t lastLine = 0;
            if (length > limit) {
                EXPECT_FALSE(XmlQuickCheck(file, lastLine)) << what;
                // Read in short pieces, as a host's input may give it.
                syntax_checker_fuzz::CHUNKED_INPUT chunks(document, 1000);
                TEXT_MODE_LEXER_INPUT pieces(chunks);
                EXPECT_FALSE(XmlQuickCheck(pieces, lastLine)) << what << ", in pieces";
            }
            const CHECK check = CheckFile("long.xml");
            EXPECT_EQ(check.result, length > limit ? -2 : 0) << what;
            EXPECT_EQ(check.messages, length > limit ? MarkupMessage(kind.line) : "") << what;
            // Handlers that read the texts keep the markup whole, which takes its size: the refusal only.
            if (length > limit) {
                const CHECK keeping = CheckFileKeepingTexts("long.xml");
                EXPECT_EQ(keeping.result, check.result) << what;
                EXPECT_EQ(keeping.messages, check.messages) << what;
            }
        }
    }
    // Not markup: text and CDATA sections, and tags that close, however many follow one another.
    std::string tags = "<r>";
    while (tags.size() <= static_cast<size_t>(limit)) tags += "<a x='1'/>";
    for (const std::string& document : {"<r>" + std::string(limit + 1, 't') + "</r>",
                                        "<r><![CDATA[" + std::string(limit + 1, 't') + "]]></r>", tags + "</r>"}) {
        WriteFileBytes("long.xml", document);
        const CHECK check = CheckFile("long.xml");
        EXPECT_EQ(check.result, 0) << document.substr(0, 20);
        EXPECT_EQ(check.messages, "") << document.substr(0, 20);
    }
    // The tags that close: the quick pass takes them, read in blocks of any size.
    tags += "</r>";
    syntax_checker_fuzz::CHUNKED_INPUT chunks(tags, 4096);
    TEXT_MODE_LEXER_INPUT text(chunks);
    int32_t lastLine = 0;
    EXPECT_TRUE(XmlQuickCheck(text, lastLine));
}

// The lexer's memory: without whole texts it reads a token of any length through its window; with them
// the token stands whole in its buffer. Markup is read up to the limit's length: beyond it the lexer stops
// at once, its buffer no larger than the limit allows, whole texts kept or not.
TEST(SyntaxCheckerLexerTest, WithoutWholeTextsTheWindowDoesNotGrow) {
    // What a scan keeps to fall back to its last match is a few bytes ("<![CDATA" after "<").
    EXPECT_GE(XML_LEXER::Table().LongestTailAfterMatch(), 0);
    EXPECT_LE(XML_LEXER::Table().LongestTailAfterMatch(), 16);

    const size_t limit = static_cast<size_t>(XML_LEXER::MARKUP_LIMIT);
    const std::string big(4 << 20, 'w');        // text: not limited
    const std::string nearLimit(limit - 8, 'w');  // markup within the limit
    std::string overLines;
    for (int i = 0; i < 1000; ++i) overLines += std::string(1000, 'v') + "\n";
    struct CASE {
        std::string text;
        int before;     // tokens before the long one
        int16_t token;  // the long one: textLength bytes from textStart
        size_t textStart;
        size_t textLength;
        int32_t lineAfter;  // the line of the token after it
    };
    const CASE cases[] = {
        {"<a>" + big + "<", 3, XmlCharData, 3, big.size(), 1},
        {"<a x='" + overLines + "'>", 4, XmlValue, 5, overLines.size() + 2, 1001},
        {"<!--" + nearLimit + "-->", 1, XmlCommentText, 4, nearLimit.size(), 1},
        {"<![CDATA[" + big + "]]>", 1, XmlCData, 9, big.size(), 1},
        {"<" + nearLimit + ">", 1, XmlName, 1, nearLimit.size(), 1},
    };
    for (bool whole : {false, true}) {
        for (const CASE& c : cases) {
            STRING_LEXER_INPUT input(c.text.data(), static_cast<int32_t>(c.text.size()));
            XML_LEXER lexer(input);
            lexer.KeepWholeTexts(whole);
            XML_LEXEME lexeme;
            for (int i = 0; i <= c.before; ++i) lexer.Next(lexeme);
            ASSERT_EQ(lexeme.token, c.token);
            EXPECT_EQ(lexeme.partial, !whole);
            const std::string text(lexeme.text, static_cast<size_t>(lexeme.length));
            EXPECT_EQ(text.size(), whole ? c.textLength : XML_LEXER::QUOTE_LIMIT + 1);
            EXPECT_EQ(text.substr(0, 300), c.text.substr(c.textStart, std::min<size_t>(text.size(), 300)));
            lexer.Next(lexeme);
            EXPECT_EQ(lexeme.line, c.lineAfter);
            if (whole) {
                EXPECT_GT(lexer.BufferSize(), c.textLength / 2);
            } else {
                EXPECT_EQ(lexer.BufferSize(), XML_LEXER::DEFAULT_WINDOW);
            }
        }
        // Markup of 4 MB, on its second line: refused where it starts, before the lexer has read it all.
        for (const std::string& markup : {"<!--\n" + big + "-->", "<a x='\n" + big + "'>", "<\n" + big + ">"}) {
            const std::string text = "<r>\n" + markup;
            STRING_LEXER_INPUT input(text.data(), static_cast<int32_t>(text.size()));
            XML_LEXER lexer(input);
            lexer.KeepWholeTexts(whole);
            XML_LEXEME lexeme;
            int32_t line = 0;
            try {
                for (int i = 0; i < 10; ++i) lexer.Next(lexeme);
            } catch (const XML_LIMIT_EXCEEDED& beyond) {
                EXPECT_EQ(beyond.kind, XmlLimitMarkup) << markup.substr(0, 8);
                line = beyond.line;
            }
            EXPECT_EQ(line, 2) << markup.substr(0, 8);
            EXPECT_LE(lexer.BufferSize(), whole ? 2 * (limit + XML_LEXER::DEFAULT_WINDOW) : XML_LEXER::DEFAULT_WINDOW)
                << markup.substr(0, 8);
        }
    }
}

}  // namespace
