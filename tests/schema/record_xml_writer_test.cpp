// The record-to-XML writer over record trees built from schema text: which elements are written and under
// which names, leaf content of every kind, memos and blobs in memory and through the scratch file, list
// cursors left in place, and a document that expat accepts.
#include <gtest/gtest.h>

#include <expat.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "foundation/files/temporary_file.h"
#include "repeating_test_support.h"
#include "schema/record_xml_writer.h"

namespace {

// A record like one of the data set, with a field of every kind and the cases the writer treats apart.
const char RECORD_TEXT[] = R"(
[0]
table Record
    string Name length=40 biu
    string Missing length=10 biu
    string NotApplicable length=10 biu
    string NotKnown length=10 biu
    masked Phone mask="(999) 999-9999" biu
    filename Picture length=64
    dirname Folder length=64
    bool Alive biu
    byte Score biu
    short Delta biu
    long Count biu
    float Weight decimals=2 biu
    fixed Height decimals=1 biu
    date Born biu
    time Arrived biu
    datetime Left biu
    memo Notes size=30000
    memo UnknownNotes size=100
    blob Photo size=30000
    blob NoPhoto size=100
    array Slots dimension=4
        long Slot biu
    array KeptSlots dimension=4 keep-positions
        long Slot biu
    list Codes
        string Code length=8 biu
    list Injuries
        aggregate Injury
            string Code length=8
            short Severity biu
    list NoItems
        long Item
    listarray Procedures dimension=5
        string Procedure length=10
    listarray KeptProcedures dimension=3 keep-positions
        string Procedure length=10
    aggregate Address
        string Street length=30
        string Zip length=5
    aggregate Unused
        string Note length=5
)";

// Adds to the record-tree fixture a scratch directory, "tmp" inside the test's directory, which
// becomes the temporary directory so that the scratch files an export makes can be counted, and a
// pool for the writer objects of each export.
class RecordXmlWriterTest : public RecordTreeTest {
protected:
    void SetUp() override {
        RecordTreeTest::SetUp();
        // The directory has to exist before it is made the temporary directory, and before
        // ScratchFiles lists it, since std::filesystem::directory_iterator throws on a missing
        // path.
        std::filesystem::create_directory(ScratchDirectory());
        SetTempDirectory(ScratchDirectory().c_str());
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: the temporary-directory setting is handed
        // nullptr before the base fixture's TearDown runs.
        SetTempDirectory(nullptr);
        RecordTreeTest::TearDown();
    }

    std::string ScratchDirectory() const { return File("tmp"); }
    size_t ScratchFiles() const {
        size_t files = 0;
        // Every entry counts, subdirectories included; the entry itself is never read, only
        // counted.
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(ScratchDirectory())) ++files;
        return files;
    }

    // The record exported with the standard strategies, as the file holds it. scratchFilesAtEnd receives the
    // number of scratch files that existed just before the field writer was deleted.
    std::string Export(uint16_t ignoreBlank, size_t* scratchFilesAtEnd = nullptr) {
        // All five writer objects come from the objects pool, so the Used() check after their
        // deletion shows whether any of them kept pool memory.
        auto* xml = new (&objects) XML_WRITER("out.xml", 0);
        // Under this mode every expected document in these tests ends its lines with CR LF.
        xml->newlineMode = 1;
        auto* fieldWriter = new (&objects) MEM_DM_TO_XML_FIELD_WRITER;
        // ignoreBlank 1 leaves blank fields out, and a blank record comes out as its root element
        // alone; 0 writes every field, as WithoutIgnoringBlanksEveryPositionIsWritten shows.
        auto* ignore = new (&objects) MEM_DM_TO_XML_PROPERTY_IGNORE(ignoreBlank);
        auto* names = new (&objects) STANDARD_MEM_DM_TO_XML_PROPERTY_NAME;
        auto* walker = new (&objects) MEM_DM_TO_XML_WRITER;
        walker->writer = xml;
        walker->fieldWriter = fieldWriter;
        walker->ignoreRule = ignore;
        walker->nameRule = names;
        walker->Write(root);
        // Counted before the deletes, because the scratch file is expected to live exactly as long
        // as the field writer.
        if (scratchFilesAtEnd != nullptr) *scratchFilesAtEnd = ScratchFiles();
        // Deleted in reverse order of creation; the walker goes first because it holds pointers to
        // the other four.
        delete walker;
        delete names;
        delete ignore;
        delete fieldWriter;
        delete xml;
        // Every object of this export must have given its memory back, or the next export in the
        // same test starts from a partly used pool.
        EXPECT_EQ(objects.Used(), 0);
        EXPECT_EQ(ScratchFiles(), 0u) << "a scratch file outlived the export";
        // Read relative to the current directory, the same one Dir() lists at the end of the
        // large-value test.
        return ReadFileBytes("out.xml");
    }

    // An ASSERT here ends only this helper; the test goes on, but its failure is recorded as
    // fatal.
    static void Set(SCHEMA_FIELD* field, const char* text) { ASSERT_EQ(field->SetText(text), 0) << text; }

    static void AppendText(SCHEMA_BASE_LIST_FIELD* list, const char* text) {
        ASSERT_EQ(list->AppendItem(), 0);
        // With nullptr the item stays blank, and it is still stored, because Commit stores a blank
        // item where AppendItem alone would not.
        if (text != nullptr) Set(list->GetCurrent(), text);
        ASSERT_EQ(list->Commit(), 0);
    }

    // 8192 bytes for the writer objects of one export; the pool must be empty again after each
    // export.
    POOL objects{8192};
};

// Parses a document with expat; empty when it is well formed, else the parser's complaint.
std::string WellFormednessError(const std::string& document) {
    // The input is declared US-ASCII, so the check also covers the writer's escaping of bytes
    // above 0x7F.
    XML_Parser parser = XML_ParserCreate("US-ASCII");
    std::string error;
    // isFinal is 1: the whole document goes in one call, so an element that was never closed is
    // reported too.
    if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1) != XML_STATUS_OK) {
        error = std::string(XML_ErrorString(XML_GetErrorCode(parser))) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
    }
    // The parser is freed on both paths, after the error text has been copied out of it.
    XML_ParserFree(parser);
    return error;
}

std::string HexOf(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char byte : bytes) {
        // Uppercase, high nibble first: the byte 0xB0 gives "B0".
        hex += digits[byte >> 4];
        hex += digits[byte & 0x0F];
    }
    return hex;
}

// The bytes from..to - 1.
std::string CountingBytes(int from, int to) {
    std::string bytes;
    // CountingBytes(0xB0, 0xB3) gives the bytes B0 B1 B2; when from is not below to the result is
    // empty.
    for (int byte = from; byte < to; ++byte) bytes += static_cast<char>(byte);
    return bytes;
}

std::string HexOfCountingBytes(int from, int to) {
    return HexOf(CountingBytes(from, to));
}

TEST_F(RecordXmlWriterTest, RecordOfEveryKindIsWrittenAsTheRulesSay) {
    Build(RECORD_TEXT);
    // Quote, ampersand and angle brackets come out as entities, 0xE9 as &#233;, and the 0x07
    // control byte is left out of the expected text.
    Set(Field("Name"), "O'Brien & <Sons> caf\xE9\x07");
    // An inappropriate field is written as biu='1' and an unknown one as biu='2', with empty
    // content, even though blanks are ignored.
    ASSERT_EQ(Field("NotApplicable")->SetInappropriate(), 0);
    ASSERT_EQ(Field("NotKnown")->SetUnknown(), 0);
    // The masked field is written as the digits it holds, without the mask's punctuation.
    Set(Field("Phone"), "5551234567");
    Set(Field("Picture"), "c:\\pics\\a.jpg");
    Set(Field("Folder"), "/data");
    ASSERT_EQ(Field("Alive")->SetBool(1), 0);
    ASSERT_EQ(Field("Score")->SetLong(7), 0);
    ASSERT_EQ(Field("Delta")->SetLong(-3), 0);
    ASSERT_EQ(Field("Count")->SetLong(123456), 0);
    // decimals=2 makes 72.5 come out as 72.50; Height, with one decimal, as 180.3.
    ASSERT_EQ(Field("Weight")->SetDouble(72.5), 0);
    ASSERT_EQ(Field("Height")->SetDouble(180.3), 0);
    // Dates and times come out as bare digits: 1970-05-17 gives 19700517.
    Set(Field("Born"), "1970-05-17");
    Set(Field("Arrived"), "13:45:00");
    Set(Field("Left"), "2012-01-02T08:30:00");
    // Each line feed comes out as one CR LF and the other CRs are dropped: "two\r\r\n" gives
    // "two\r\n", and the final lone CR disappears.
    Set(Field("Notes"), "line one\r\nline two\r\r\nend\r");
    ASSERT_EQ(Field("UnknownNotes")->SetUnknown(), 0);
    // 81 bytes give hex lines of 40, 40 and 1 bytes, joined by CR LF with none after the last.
    ASSERT_EQ(Blob("Photo")->Write(CountingBytes(0xB0, 0xB0 + 81).data(), 81), 0);
    // Without keep-positions only the nonblank elements 1 and 3 are written, packed to elem0 and
    // elem1.
    ASSERT_EQ(Array("Slots")->GetElement(1)->SetLong(10), 0);
    ASSERT_EQ(Array("Slots")->GetElement(3)->SetInappropriate(), 0);
    // With keep-positions every position up to the last nonblank one is written, a blank one as an
    // empty element such as <elem0/>.
    ASSERT_EQ(Array("KeptSlots")->GetElement(1)->SetLong(10), 0);
    ASSERT_EQ(Array("KeptSlots")->GetElement(3)->SetUnknown(), 0);
    AppendText(List("Codes"), "A1");
    // A blank list item is still written, as <item/>, so the items keep their places.
    AppendText(List("Codes"), nullptr);
    AppendText(List("Codes"), "C3");
    // The cursor is left on the blank item so that the checks after the export can see it was put
    // back.
    ASSERT_EQ(List("Codes")->GoTo(1), 0);
    SCHEMA_LIST_FIELD* injuries = List("Injuries");
    ASSERT_EQ(injuries->AppendItem(), 0);
    Set(Child(injuries->GetCurrent(), 0), "S06");
    ASSERT_EQ(Child(injuries->GetCurrent(), 1)->SetUnknown(), 0);
    ASSERT_EQ(injuries->Commit(), 0);
    ASSERT_EQ(injuries->AppendItem(), 0);
    Set(Child(injuries->GetCurrent(), 0), "T01");
    ASSERT_EQ(Child(injuries->GetCurrent(), 1)->SetLong(2), 0);
    ASSERT_EQ(injuries->Commit(), 0);
    ASSERT_EQ(injuries->GoTo(0), 0);
    AppendText(ListArray("Procedures"), "P1");
    // The list-array's blank item is not written: only P1 and P3 come out.
    AppendText(ListArray("Procedures"), nullptr);
    AppendText(ListArray("Procedures"), "P3");
    Set(ListArray("KeptProcedures")->GetElement(0), "K1");
    Set(ListArray("KeptProcedures")->GetElement(2), "K3");
    // Zip stays blank and is left out; Unused, Missing and NoItems hold nothing and are not
    // written at all.
    Set(Child(Field("Address"), 0), "1 Main St");

    const std::string document = Export(1);

    const std::string expected = std::string() +
        "<Record>\r\n"
        "<Name>O&apos;Brien &amp; &lt;Sons&gt; caf&#233;</Name>\r\n"
        "<NotApplicable biu='1'></NotApplicable>\r\n"
        "<NotKnown biu='2'></NotKnown>\r\n"
        "<Phone>5551234567</Phone>\r\n"
        "<Picture>c:\\pics\\a.jpg</Picture>\r\n"
        "<Folder>/data</Folder>\r\n"
        "<Alive>True</Alive>\r\n"
        "<Score>7</Score>\r\n"
        "<Delta>-3</Delta>\r\n"
        "<Count>123456</Count>\r\n"
        "<Weight>72.50</Weight>\r\n"
        "<Height>180.3</Height>\r\n"
        "<Born>19700517</Born>\r\n"
        "<Arrived>134500</Arrived>\r\n"
        "<Left>20120102083000</Left>\r\n"
        "<Notes>line one\r\nline two\r\nend</Notes>\r\n"
        "<UnknownNotes biu='2'></UnknownNotes>\r\n"
        "<Photo>" + HexOfCountingBytes(0xB0, 0xB0 + 40) + "\r\n" + HexOfCountingBytes(0xB0 + 40, 0xB0 + 80) +
        "\r\n" + HexOfCountingBytes(0xB0 + 80, 0xB0 + 81) + "</Photo>\r\n"
        "<Slots>\r\n<elem0>10</elem0>\r\n<elem1 biu='1'></elem1>\r\n</Slots>\r\n"
        "<KeptSlots>\r\n<elem0/>\r\n<elem1>10</elem1>\r\n<elem2/>\r\n<elem3 biu='2'></elem3>\r\n</KeptSlots>\r\n"
        "<Codes>\r\n<item>A1</item>\r\n<item/>\r\n<item>C3</item>\r\n</Codes>\r\n"
        "<Injuries>\r\n"
        "<item>\r\n<Code>S06</Code>\r\n<Severity biu='2'></Severity>\r\n</item>\r\n"
        "<item>\r\n<Code>T01</Code>\r\n<Severity>2</Severity>\r\n</item>\r\n"
        "</Injuries>\r\n"
        "<Procedures>\r\n<item>P1</item>\r\n<item>P3</item>\r\n</Procedures>\r\n"
        "<KeptProcedures>\r\n<elem0>K1</elem0>\r\n<elem1/>\r\n<elem2>K3</elem2>\r\n</KeptProcedures>\r\n"
        "<Address>\r\n<Street>1 Main St</Street>\r\n</Address>\r\n"
        "</Record>\r\n";
    EXPECT_EQ(document, expected);
    EXPECT_EQ(WellFormednessError(document), "");

    // The export moved through every list and put each cursor back.
    EXPECT_EQ(List("Codes")->GetCurrentIndex(), 1);
    EXPECT_EQ(List("Codes")->GetCurrent()->IsBlank(), 1);
    EXPECT_EQ(injuries->GetCurrentIndex(), 0);
    EXPECT_EQ(TextOf(*Child(injuries->GetCurrent(), 0)), "S06");
}

TEST_F(RecordXmlWriterTest, BlankRecordKeepsOnlyItsRootElement) {
    Build(RECORD_TEXT);
    const std::string document = Export(1);
    EXPECT_EQ(document, "<Record>\r\n</Record>\r\n");
    EXPECT_EQ(WellFormednessError(document), "");
}

// Without the ignore rule every field is written: a blank leaf and an empty list as start and end tag, and the
// positions an array packs away as elements of the first blank element.
TEST_F(RecordXmlWriterTest, WithoutIgnoringBlanksEveryPositionIsWritten) {
    Build(R"(
[0]
table Small
    string Code length=4
    array Slots dimension=4
        long Slot
    list NoItems
        long Item
    listarray Procedures dimension=3
        string Procedure length=10
)");
    // The one valued element is written as elem0 and the three blank ones follow it, so all four
    // positions are present.
    ASSERT_EQ(Array("Slots")->GetElement(2)->SetLong(5), 0);
    Set(ListArray("Procedures")->GetElement(0), "P1");
    Set(ListArray("Procedures")->GetElement(2), "P3");

    const std::string document = Export(0);

    EXPECT_EQ(document,
              "<Small>\r\n"
              "<Code></Code>\r\n"
              "<Slots>\r\n<elem0>5</elem0>\r\n<elem1></elem1>\r\n<elem2></elem2>\r\n<elem3></elem3>\r\n</Slots>\r\n"
              "<NoItems></NoItems>\r\n"
              "<Procedures>\r\n<item>P1</item>\r\n<item>P3</item>\r\n</Procedures>\r\n"
              "</Small>\r\n");
    EXPECT_EQ(WellFormednessError(document), "");
}

// Values above the memory limit pass through one scratch file, created in the temporary directory and deleted
// with the field writer, and read the same as in memory; only a blob of whole lines keeps a last line feed.
TEST_F(RecordXmlWriterTest, LargeMemosAndBlobsGoThroughOneScratchFile) {
    Build(R"(
[0]
table Large
    memo InMemory size=30000
    memo InFile size=30000
    blob BlobInMemory size=30000
    blob BlobInFile size=30000
    blob WholeLinesInFile size=30000
)");
    std::string memo;
    // 72 + 1 + 5 + 2 = 80 bytes per line, so 20000 bytes are exactly 250 lines and the memo ends
    // with CR LF, as the next assert checks.
    const std::string line = std::string(72, 'm') + "\t<&>'x\r\n";  // 80 bytes: the memo ends with a CR LF
    while (memo.size() < 20000) memo += line;
    memo.resize(20000);
    ASSERT_EQ(memo.substr(19998), "\r\n");
    ASSERT_EQ(Blob("InMemory")->Write(memo.data(), 20000), 0);
    // One byte more than the in-memory memo; the expected text is the same with "!" added.
    ASSERT_EQ(Blob("InFile")->Write((memo + "!").data(), 20001), 0);
    std::string bytes;
    // The byte values repeat every 256 positions; 20040 bytes are exactly 501 lines of 40.
    for (int i = 0; i < 20040; ++i) bytes += static_cast<char>(i * 7);
    ASSERT_EQ(Blob("BlobInMemory")->Write(bytes.data(), 20000), 0);
    ASSERT_EQ(Blob("BlobInFile")->Write(bytes.data(), 20001), 0);
    ASSERT_EQ(Blob("WholeLinesInFile")->Write(bytes.data(), 20040), 0);

    size_t scratchFiles = 0;
    const std::string document = Export(1, &scratchFiles);
    // Three values pass through the scratch path, yet only one file existed while the field writer
    // lived.
    EXPECT_EQ(scratchFiles, 1u);

    std::string text;  // the memo escaped and without its CRs, as the file writes it
    for (char ch : memo) {
        const char* entity = XmlEntityFor(static_cast<uint8_t>(ch));
        // A CR goes before each LF and every other CR is dropped, so the memo's own CR LF pairs
        // stay CR LF.
        if (ch == '\n') text += '\r';
        if (entity != nullptr) text += entity;
        else if (ch != '\r') text += ch;
    }
    // Lines of 40 bytes joined by CR LF: 20001 bytes give 500 full lines and a last line of one
    // byte.
    auto hexLines = [&](size_t count) {
        std::string hex;
        for (size_t start = 0; start < count; start += 40) {
            if (start > 0) hex += "\r\n";
            hex += HexOf(bytes.substr(start, std::min<size_t>(40, count - start)));
        }
        return hex;
    };
    EXPECT_EQ(document, "<Large>\r\n"
                        "<InMemory>" + text + "</InMemory>\r\n"
                        "<InFile>" + text + "!</InFile>\r\n"
                        "<BlobInMemory>" + hexLines(20000) + "</BlobInMemory>\r\n"
                        "<BlobInFile>" + hexLines(20001) + "</BlobInFile>\r\n"
                        "<WholeLinesInFile>" + hexLines(20040) + "\r\n</WholeLinesInFile>\r\n"
                        "</Large>\r\n");
    EXPECT_EQ(WellFormednessError(document), "");
    // Nothing landed in the current directory but the document itself.
    for (const auto& entry : std::filesystem::directory_iterator(Dir())) {
        const std::string name = entry.path().filename().string();
        // Apart from the document, only the scratch directory and VUDE.PAX may be here.
        EXPECT_TRUE(name == "out.xml" || name == "tmp" || name == "VUDE.PAX") << name;
    }
}

TEST(RecordXmlWriterHex, LinesOfFortyBytes) {
    SCRATCH_DIRECTORY scratch;
    const std::string path = scratch.File("hex.xml");
    POOL pool(4096);
    const struct CASE {
        int32_t count;
        std::string expected;
    } cases[] = {
        {0, ""},
        {1, "00"},
        {40, HexOfCountingBytes(0, 40)},
        {41, HexOfCountingBytes(0, 40) + "\r\n28"},
        {81, HexOfCountingBytes(0, 40) + "\r\n" + HexOfCountingBytes(40, 80) + "\r\n50"},
    };
    const std::string bytes = CountingBytes(0, 81);
    for (const CASE& c : cases) {
        // The writer is made again for each case and deleted before the file is read back; the
        // expected strings assume the file holds only that case's output.
        auto* writer = new (&pool) XML_WRITER(path.c_str(), 0);
        MEM_DM_TO_XML_FIELD_WRITER::WriteHex(writer, reinterpret_cast<const uint8_t*>(bytes.data()), c.count);
        delete writer;
        EXPECT_EQ(ReadFileBytes(path), c.expected) << c.count;
    }
}

TEST(RecordXmlWriterNames, StandardNamesAndTheLengthLimit) {
    POOL pool(1024);
    auto* names = new (&pool) STANDARD_MEM_DM_TO_XML_PROPERTY_NAME;
    char buffer[XML_NAME_BUFFER_SIZE];
    EXPECT_STREQ(names->GetItemName(nullptr, buffer), "item");
    EXPECT_STREQ(names->GetElementName(nullptr, 0, buffer), "elem0");
    // 65535, the largest index, still fits the name buffer.
    EXPECT_STREQ(names->GetElementName(nullptr, 65535, buffer), "elem65535");
    delete names;
}

TEST_F(RecordXmlWriterTest, LongFieldNamesAreCutTo127Characters) {
    const std::string name(200, 'N');
    Build("[0]\ntable R\n    string " + name + " length=4\n");
    Set(Child(root, 0), "x");
    // The 200-character name is cut to 127 characters in both the start tag and the end tag.
    EXPECT_EQ(Export(1), "<R>\r\n<" + name.substr(0, 127) + ">x</" + name.substr(0, 127) + ">\r\n</R>\r\n");
}

}  // namespace
