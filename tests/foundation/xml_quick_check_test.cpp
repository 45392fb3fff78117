// The quick pass in front of the syntax checker's parser: it accepts only what the parser accepts, with the
// line the parser leaves in the line-number handler, and leaves every other shape to the parser; a manager
// whose handlers read nothing gives the same verdict, messages and last line with it as the parser alone.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "foundation/messages/message_handler.h"
#include "foundation/xml_syntax/lexer_input.h"
#include "foundation/xml_syntax/xml_document_handler.h"
#include "foundation/xml_syntax/xml_lexer.h"
#include "foundation/xml_syntax/xml_parse_manager.h"
#include "foundation/xml_syntax/xml_parser.h"
#include "foundation/xml_syntax/xml_quick_check.h"
#include "fuzz/syntax_checker_target.h"
#include "support/data_sets.h"
#include "support/temp_dir.h"

namespace {

using namespace std::string_literals;

struct OUTCOME {
    std::string verdict;   // "parse 0" (accepted), "parse 1" (ended inside) or "error CODE TEXT"
    std::string messages;  // what it reported
    int32_t lastLine;      // what it left in the line-number handler
    bool Accepted() const { return verdict == "parse 0" && messages.empty(); }
};

// The parser alone over the text (read in text mode unless told otherwise), with the validation run's
// do-nothing handlers.
OUTCOME ParserOutcome(const std::string& bytes, bool textMode = true) {
    POOL pool(4096);
    auto* document = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
    STRING_LEXER_INPUT raw(bytes.data(), static_cast<int32_t>(bytes.size()));
    TEXT_MODE_LEXER_INPUT text(raw);
    syntax_checker_fuzz::CAPTURE messages;
    OUTCOME outcome;
    try {
        XML_LEXER lexer(textMode ? static_cast<LEXER_INPUT&>(text) : raw);
        XML_PARSER parser(lexer, &messages, document);
        outcome.verdict = "parse " + std::to_string(parser.Parse());
    } catch (const XML_RUNTIME_ERROR& error) {
        outcome.verdict = "error " + std::to_string(error.code) + " " + error.text;
    } catch (const XML_LIMIT_EXCEEDED& beyond) {
        outcome.verdict = "limit " + std::to_string(beyond.kind) + " line " + std::to_string(beyond.line);
    }
    outcome.messages = messages.log;
    outcome.lastLine = XML_PARSER::PlainLines(*document)->line;
    delete document;
    return outcome;
}

struct QUICK {
    bool accepted;
    int32_t lastLine;
};

// The quick pass over the text read in text mode, handed over chunk bytes at a time.
QUICK QuickOutcome(const std::string& bytes, int32_t chunk = INT32_MAX) {
    syntax_checker_fuzz::CHUNKED_INPUT raw(bytes, chunk);
    TEXT_MODE_LEXER_INPUT text(raw);
    int32_t line = -1;
    const bool accepted = XmlQuickCheck(text, line);
    return {accepted, line};
}

const char DECLARATION[] = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n";

TEST(XmlQuickCheckTest, TheCommonShapesAreAcceptedWithTheParsersLastLine) {
    const std::vector<std::string> documents = {
        std::string(DECLARATION) + "<VudeRecords VUDEVersion=\"2012.1.5\">\n<VudeRecord><Age>44</Age></VudeRecord>\n"
                                   "</VudeRecords>\n",
        "<a>text</a>",
        "<?xmlversion=\"1.0\"encoding=\"x\"standalone=\"yes\"?><a></a>",
        "<?xml \t version = \"1.0\" \t standalone = 'no' ?>\n\n \t<a></a>\n \n",
        "<a\n  b = \"1\"\n c='x\ny' d=\"\"e=\"2\"\n><b/><c\tx='1'/></a>",
        "<a>&amp;&lt;x&Ab; y</a>",
        "<root:x _y-z.1=\"v\"><n.a-b_c:d>1</n.a-b_c:d \t></root:x>",
        "<a><b>\n\n<c>1</c>\n</b></a>\r\n\r\n",
        "<a>\r\n<b>x\ry</b>\r\n</a>",
        "<a>one</b>",  // the grammar does not pair names
        "<a>\x01\x7f\xff\t \x00 text</a>"s,
        "\n\n<a>\n<b>\n</b></a>",
        "<a></ a>",
        "<!-- c --><a></a>",
        "<?xml version=\"1.0\"?>\n<!-- c -->\n<!---->\n<a><!-- a-b -> c --><b/><!--\n-x\n--></a>",
        "<a><!--<b>&</b>--></a>",
    };
    for (const std::string& document : documents) {
        const OUTCOME parser = ParserOutcome(document);
        EXPECT_TRUE(parser.Accepted()) << document;
        for (int32_t chunk : {INT32_MAX, 1, 3}) {
            const QUICK quick = QuickOutcome(document, chunk);
            EXPECT_TRUE(quick.accepted) << document << " in chunks of " << chunk;
            EXPECT_EQ(quick.lastLine, parser.lastLine) << document << " in chunks of " << chunk;
        }
    }
}

TEST(XmlQuickCheckTest, OtherShapesAndBadInputAreLeftToTheParser) {
    const std::vector<std::string> documents = {
        // Documents of shapes it does not take.
        "<a/>",
        "<a x='1'\n/>",
        "<a><![CDATA[x]]></a>",
        "<!DOCTYPE a SYSTEM \"a.dtd\"><a></a>",
        "< a></a>",
        "<a></a><!-- c -->",
        // Input the parser rejects.
        "",
        "   ",
        "text<a></a>",
        "<a>",
        "<a></a>x",
        "<a></a><b></b>",
        "<a>&amp</a>",
        "<a>& b;</a>",
        "<a>&am p;</a>",
        "<a>&a1;</a>",
        "<a b></a>",
        "<a b=1></a>",
        "<a b=\"<\"></a>",
        "<a b='1></a>",
        "<a></a\n>",
        "<a></a \n>",
        "<a></\na>",
        "<a><?x?></a>",
        "<a><!-- a--b --></a>",
        "<a><!-- a-\n --></a>",
        "<a><!-- a ---></a>",
        "<a><!- x --></a>",
        "<a><!-- x -- ></a>",
        "<a><!-- x </a>",
        "<!-- x --><?xml version=\"1.0\"?><a></a>",
        "<a><1/></a>",
        " <?xml version=\"1.0\"?><a></a>",
        "<?xml version=\"1.0\"\n?><a></a>",
        "<?xml encoding=\"x\" version=\"1.0\"?><a></a>",
        "<?xml version=\"\"?><a></a>",
        "<?xml version=\"1 0\"?><a></a>",
        "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"x\"?><a></a>",
        "<?xml version=\"1.0\"><a></a>",
        "<?xml version=\"1.0\"?><?xml version=\"1.0\"?><a></a>",
        "<?xmlx version=\"1.0\"?><a></a>",
    };
    for (const std::string& document : documents) {
        EXPECT_FALSE(QuickOutcome(document).accepted) << document;
        EXPECT_FALSE(QuickOutcome(document, 1).accepted) << document;
    }
}

// Random changes to documents of the common shape: whatever the quick pass accepts, the parser accepts,
// leaving the same last line; and the manager gives what the parser alone gives, messages included.
TEST(XmlQuickCheckTest, ItNeverAcceptsWhatTheParserRejects) {
    const std::vector<std::string> seeds = {
        std::string(DECLARATION) + "<VudeRecords VUDEVersion=\"2012.1.5\">\n<VudeRecord><FacilityId>F1</FacilityId>"
                                   "<Age>44</Age><Note a='1' b=\"x\">a &amp; b</Note></VudeRecord>\n</VudeRecords>\n",
        "<?xml version='1.0' standalone='no'?>\n<a>\n <b c=\"d\"\n e='f'>t</b>\n <g/>\n</a>\n",
    };
    const std::string alphabet = "<>/?!=\"'&;: \t\n\r-_.abxAZ09[]\x01\xff";
    std::mt19937 random(20261215);
    int quickAccepted = 0;
    int leftToParser = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string document = seeds[static_cast<size_t>(round) % seeds.size()];
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int c = 0; c < changes && !document.empty(); ++c) {
            const size_t at = random() % document.size();
            const char byte = alphabet[random() % alphabet.size()];
            switch (random() % 3) {
            case 0: document[at] = byte; break;
            case 1: document.insert(at, 1, byte); break;
            default: document.erase(at, 1); break;
            }
        }
        const OUTCOME parser = ParserOutcome(document);
        const QUICK quick = QuickOutcome(document, 1 + static_cast<int32_t>(random() % 7));
        if (quick.accepted) {
            ++quickAccepted;
            ASSERT_TRUE(parser.Accepted()) << document;
            ASSERT_EQ(quick.lastLine, parser.lastLine) << document;
        } else {
            ++leftToParser;
        }

        // Through the manager, as the validation run checks a file.
        syntax_checker_fuzz::CAPTURE messages;
        XML_PARSE_MANAGER manager(&messages);
        POOL pool(4096);
        auto* basic = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
        manager.documentHandler = basic;
        std::string text = document.substr(0, strnlen(document.c_str(), document.size()));
        const int16_t result = manager.ParseString(text.data());
        const int32_t managerLine = XML_PARSER::PlainLines(*basic)->line;
        delete basic;
        std::string cut = document.substr(0, strnlen(document.c_str(), document.size()));
        while (!cut.empty() && (cut.back() == '\r' || cut.back() == '\n' || cut.back() == ' ')) cut.pop_back();
        const OUTCOME alone = ParserOutcome(cut, false);
        ASSERT_EQ(result == XmlParseAccepted, alone.Accepted()) << document;
        ASSERT_EQ(messages.log.rfind(alone.messages, 0), 0u) << document;
        if (result == XmlParseAccepted) {
            ASSERT_EQ(managerLine, alone.lastLine) << document;
        }
    }
    // Both ways are taken often enough to mean something.
    EXPECT_GT(quickAccepted, 400);
    EXPECT_GT(leftToParser, 400);
}

TEST(XmlQuickCheckTest, EveryDataSetsSampleTakesTheQuickWay) {
    for (const char* edition : {"2009.1.1", "2010.1.5", "2011.1.3", "2012.1.1", "2012.1.5"}) {
        const std::string path = DataSetDir(edition) + "/SAMPLE.XML";
        FILE_LEXER_INPUT file;
        ASSERT_EQ(file.Open(path.c_str()), 0) << path;
        TEXT_MODE_LEXER_INPUT text(file);
        int32_t line = 0;
        EXPECT_TRUE(XmlQuickCheck(text, line)) << path;
        const OUTCOME parser = ParserOutcome(ReadFileBytes(path));
        EXPECT_TRUE(parser.Accepted());
        EXPECT_EQ(line, parser.lastLine) << path;
    }
}

// Rewinding a text-mode input forgets a CR held back and reads the same bytes again.
TEST(XmlQuickCheckTest, ATextModeInputRewindsToItsFirstByte) {
    const std::string bytes = "a\r\nb\r";
    STRING_LEXER_INPUT source(bytes.data(), static_cast<int32_t>(bytes.size()));
    TEXT_MODE_LEXER_INPUT text(source);
    auto readAll = [&text]() {
        std::string out;
        char byte;
        while (text.Read(&byte, 1) > 0) out += byte;
        return out;
    };
    char some[2];
    ASSERT_GT(text.Read(some, 2), 0);  // "a", with the CR after it held back
    ASSERT_EQ(text.Rewind(), 0);
    EXPECT_EQ(readAll(), "a\nb\r");
    ASSERT_EQ(text.Rewind(), 0);
    EXPECT_EQ(readAll(), "a\nb\r");
    // An input that cannot start again says so.
    syntax_checker_fuzz::CHUNKED_INPUT once(bytes, 2);
    EXPECT_EQ(once.Rewind(), -1);
}

}  // namespace
