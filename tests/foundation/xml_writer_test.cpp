// The markup and XML writers: the escaping of character data and attribute values, quoting, newline mode,
// comments, and a document that an independent parser (expat) accepts and reads back byte for byte.
#include <gtest/gtest.h>

#include <expat.h>

#include <functional>
#include <string>

#include "foundation/markup/xml_writer.h"
#include "support/temp_dir.h"

namespace {

class XmlWriterTest : public TempDirTest {
protected:
    // What the writer's file holds after actions ran on a writer made by make and the writer was deleted.
    template <typename MAKE, typename ACTIONS>
    std::string Output(MAKE make, ACTIONS actions) {
        BASE_ML_WRITER* writer = make("out.xml");
        actions(*writer);
        delete writer;
        EXPECT_EQ(pool.Used(), 0);
        return ReadFileBytes("out.xml");
    }

    std::string XmlOutput(int16_t escapeWhiteSpace, const std::function<void(BASE_ML_WRITER&)>& actions) {
        return Output([&](const char* path) { return new (&pool) XML_WRITER(path, escapeWhiteSpace); }, actions);
    }

    std::string BaseOutput(const std::function<void(BASE_ML_WRITER&)>& actions) {
        return Output([&](const char* path) { return new (&pool) BASE_ML_WRITER(path); }, actions);
    }

    POOL pool{4096};
};

TEST(XmlWriterFunctions, CharRefForClassifiesEveryKindOfByte) {
    struct CASE {
        uint8_t byte;
        int16_t escapeWhiteSpace;
        int16_t result;
        const char* out;  // checked when the result is not -1
    } cases[] = {
        {0xE9, 0, 0, "&#233;"}, {0x80, 0, 0, "&#128;"}, {0xFF, 1, 0, "&#255;"}, {'\t', 1, 0, "&#9;"},
        {'\n', 1, 0, "&#10;"},  {'\r', 1, 0, "&#13;"},  {'\n', 0, -1, ""},      {0x07, 0, 1, ""},
        {0x01, 1, 1, ""},       {0x1F, 0, 1, ""},       {' ', 1, -1, ""},       {0x7F, 1, -1, ""},
    };
    for (const CASE& c : cases) {
        char out[CHAR_REF_SIZE] = "x";
        EXPECT_EQ(CharRefFor(c.byte, out, c.escapeWhiteSpace), c.result) << static_cast<int>(c.byte);
        if (c.result >= 0) {
            EXPECT_STREQ(out, c.out) << static_cast<int>(c.byte);
        }
    }
    EXPECT_STREQ(XmlEntityFor('\''), "&apos;");
    EXPECT_EQ(EntityFor('\''), nullptr);
    EXPECT_STREQ(XmlEntityFor('&'), "&amp;");
}

TEST_F(XmlWriterTest, CharacterDataIsEscapedByTheWritersTable) {
    struct CASE {
        const char* text;
        const char* xml;   // through XML_WRITER
        const char* base;  // through BASE_ML_WRITER
    } cases[] = {
        {"a<b&c''d>e\"", "a&lt;b&amp;c&apos;&apos;d&gt;e&quot;", "a&lt;b&amp;c''d&gt;e&quot;"},
        {"caf\xE9", "caf&#233;", "caf\xE9"},
        {"\x80\xFF", "&#128;&#255;", "\x80\xFF"},
        {"bell\x07!", "bell!", "bell\x07!"},
        {"\x01\x1F\x7F", "\x7F", "\x01\x1F\x7F"},
        {"a\tb\nc\rd", "a\tb\r\nc\rd", "a\tb\r\nc\rd"},
        {"", "", ""},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(XmlOutput(0, [&](BASE_ML_WRITER& w) { w.WriteText(c.text); }), c.xml) << c.text;
        EXPECT_EQ(BaseOutput([&](BASE_ML_WRITER& w) { w.WriteText(c.text); }), c.base) << c.text;
    }
    EXPECT_EQ(XmlOutput(0, [](BASE_ML_WRITER& w) { w.WriteText(nullptr); }), "");
}

TEST_F(XmlWriterTest, AttributeValuesEscapeWhiteSpaceOnlyOnRequest) {
    struct CASE {
        const char* value;
        int16_t escapeWhiteSpace;
        const char* written;
    } cases[] = {
        {"a\nb", 1, " v='a&#10;b'"},
        {"a\nb", 0, " v='a\r\nb'"},
        {"\t\r", 1, " v='&#9;&#13;'"},
        {"\t\r", 0, " v='\t\r'"},
        {"it's <\xE9>\x02", 1, " v='it&apos;s &lt;&#233;&gt;'"},
        {"it's <\xE9>\x02", 0, " v='it&apos;s &lt;&#233;&gt;'"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(XmlOutput(c.escapeWhiteSpace, [&](BASE_ML_WRITER& w) { w.WriteAttribute("v", c.value, 1); }),
                  c.written)
            << c.value;
    }
    // The base writer escapes attribute values with its text escapes: no apostrophe entity, no references.
    EXPECT_EQ(BaseOutput([](BASE_ML_WRITER& w) { w.WriteAttribute("v", "'\n\xE9", 2); }), " v=\"'\r\n\xE9\"");
}

TEST_F(XmlWriterTest, QuoteKinds) {
    struct CASE {
        int16_t kind;
        const char* written;
    } cases[] = {
        {QUOTE_APOSTROPHE, " biu='1'"}, {QUOTE_DOUBLE, " biu=\"1\""}, {QUOTE_NONE, " biu=1"}, {7, " biu=1"},
    };
    for (const CASE& c : cases) {
        EXPECT_EQ(XmlOutput(0, [&](BASE_ML_WRITER& w) { w.WriteAttribute("biu", "1", c.kind); }), c.written);
    }
    EXPECT_EQ(XmlOutput(0, [](BASE_ML_WRITER& w) { w.WriteAttribute("n", "a&b", QUOTE_NONE); }), " n=a&amp;b");
    EXPECT_EQ(XmlOutput(0, [](BASE_ML_WRITER& w) { w.WriteAttribute("n", nullptr, QUOTE_DOUBLE); }), " n=\"\"");
}

// The same items with and without newline mode. Nothing is ever indented: nested elements start their lines
// at the left margin.
TEST_F(XmlWriterTest, NewlineModeEndsTagsButNeverIndents) {
    auto items = [](uint16_t mode) {
        return [mode](BASE_ML_WRITER& w) {
            w.newlineMode = mode;
            w.OpenStartTag("Root");
            w.CloseStartTag(0);
            w.OpenStartTag("Inner");
            w.WriteAttribute("a", "1", QUOTE_APOSTROPHE);
            w.CloseStartTag(0);
            w.WriteText("x");
            w.WriteEndTag("Inner");
            w.OpenStartTag("Gone");
            w.CloseStartTag(1);
            w.WriteEmptyTag("Empty");
            w.NewLine();
            w.WriteEndTag("Root");
        };
    };
    EXPECT_EQ(XmlOutput(0, items(0)), "<Root><Inner a='1'>x</Inner><Gone/><Empty/>\r\n</Root>");
    EXPECT_EQ(XmlOutput(0, items(1)), "<Root><Inner a='1'>x</Inner>\r\n<Gone/>\r\n<Empty/>\r\n\r\n</Root>\r\n");
}

TEST_F(XmlWriterTest, CommentsAreWrittenUnescaped) {
    EXPECT_EQ(XmlOutput(0, [](BASE_ML_WRITER& w) { w.WriteComment("a -- <b> & \xE9"); }),
              "<!-- a -- <b> & \xE9 -->\r\n");
    EXPECT_EQ(XmlOutput(0,
                        [](BASE_ML_WRITER& w) {
                            w.BeginComment();
                            w.WriteText("<x>");
                            w.EndComment();
                        }),
              "<!-- &lt;x&gt; -->\r\n");
}

TEST_F(XmlWriterTest, AnExistingFileIsEmptiedAndLongNamesAreNotCut) {
    WriteFileBytes("out.xml", std::string(2000, 'z'));
    const std::string name(600, 'n');
    EXPECT_EQ(XmlOutput(0, [&](BASE_ML_WRITER& w) { w.WriteEmptyTag(name.c_str()); }), "<" + name + "/>");
}

// What expat reports of a document: the text of one element and the attribute of another.
struct PARSED {
    std::string text;
    std::string attribute;
    std::string* current = nullptr;
};

void XMLCALL StartElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* parsed = static_cast<PARSED*>(data);
    parsed->current = std::string(name) == "Text" ? &parsed->text : nullptr;
    for (int i = 0; attributes[i] != nullptr; i += 2) parsed->attribute = attributes[i + 1];
}

void XMLCALL EndElement(void* data, const XML_Char*) {
    static_cast<PARSED*>(data)->current = nullptr;
}

void XMLCALL CharacterData(void* data, const XML_Char* text, int length) {
    auto* parsed = static_cast<PARSED*>(data);
    if (parsed->current != nullptr) parsed->current->append(text, static_cast<size_t>(length));
}

// Every byte from 1 to 255 as an ISO-8859-1 character, in UTF-8: what a parser makes of the references.
std::string Latin1AsUtf8(const std::string& bytes) {
    std::string utf8;
    for (unsigned char byte : bytes) {
        if (byte < 0x80) {
            utf8 += static_cast<char>(byte);
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

TEST_F(XmlWriterTest, EveryByteGivesAWellFormedDocumentThatReadsBack) {
    std::string all;
    for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
    const std::string document = XmlOutput(1, [&](BASE_ML_WRITER& w) {
        w.newlineMode = 1;
        w.OpenStartTag("Doc");
        w.CloseStartTag(0);
        w.NewLine();
        w.OpenStartTag("Attr");
        w.WriteAttribute("value", all.c_str(), QUOTE_APOSTROPHE);
        w.CloseStartTag(1);
        w.OpenStartTag("Text");
        w.CloseStartTag(0);
        w.WriteText(all.c_str());
        w.WriteEndTag("Text");
        w.WriteComment("every byte");
        w.WriteEndTag("Doc");
    });

    XML_Parser parser = XML_ParserCreate("US-ASCII");
    PARSED parsed;
    XML_SetUserData(parser, &parsed);
    XML_SetElementHandler(parser, StartElement, EndElement);
    XML_SetCharacterDataHandler(parser, CharacterData);
    const XML_Status status = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1);
    EXPECT_EQ(status, XML_STATUS_OK) << XML_ErrorString(XML_GetErrorCode(parser)) << " at line "
                                     << XML_GetCurrentLineNumber(parser);
    XML_ParserFree(parser);

    // Control bytes other than TAB, LF and CR are gone; the parser turns the raw CR LF of the text into LF
    // and a lone raw CR into LF too, while the references of the attribute keep TAB, LF and CR exactly.
    std::string kept;
    for (unsigned char byte : all) {
        if (byte >= 32 || byte == '\t' || byte == '\n' || byte == '\r') kept += static_cast<char>(byte);
    }
    std::string textExpected = kept;
    textExpected.replace(textExpected.find('\r'), 1, "\n");
    EXPECT_EQ(parsed.attribute, Latin1AsUtf8(kept));
    EXPECT_EQ(parsed.text, Latin1AsUtf8(textExpected));
}

TEST_F(XmlWriterTest, AFileThatCannotBeCreatedIsFatal) {
    EXPECT_EXIT(
        {
            new (&pool) XML_WRITER("no-such-directory/out.xml", 0);
        },
        ::testing::ExitedWithCode(1), "FATAL ERROR");
}

}  // namespace
