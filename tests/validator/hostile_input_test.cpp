// Hostile submission files through the C interface: every prefix of a record, binary junk, names and values
// of a megabyte, deep nesting, a million attributes, a hundred thousand distinct names or list items, NUL
// bytes and a file of only the root. Whatever the file holds, each call answers one of its defined results,
// the host's process goes on, and the result file holds well-formed rows of exactly the records the call
// says it read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "file_run_fixture.h"
#include "fuzz/result_rows.h"
#include "include/ravok.h"
#include "validator/record_reader.h"
#include "validator/validator.h"

namespace {

using ROWS = std::vector<std::string>;

// Records 1 and 3 of every file: each gives exactly one known row, so a result file shows whether the
// rows of the records around a hostile one are all there.
SAMPLE_RECORD Neighbour(int n) {
    return WithItems(Patient(n), "Races", "Race", "1", 3);
}
std::string NeighbourRow(int patient, int recordNumber) {
    char row[64];
    snprintf(row, sizeof row, "FAC0001,P%06d,%d,Races,2,0,Too many items", patient, recordNumber);
    return row;
}

class HostileInputTest : public FileRunTest {
protected:
    // A file of record 1, the hostile record element and record 3.
    std::string Around(const std::string& hostile) {
        return SubmissionXml({RecordElement(Neighbour(1)), hostile, RecordElement(Neighbour(3))});
    }

    // The whole-file call on the document, with what every answer promises checked: a defined result, the
    // completion flag set only with a count, and a result file of well-formed rows, each of a record the
    // call says it read. The rows come back for the caller's own expectations.
    WHOLE_FILE_RESULT CheckWhole(const std::string& xml, const std::string& what) {
        SCOPED_TRACE(what);
        const WHOLE_FILE_RESULT r = Whole(Write("hostile.xml", xml));
        EXPECT_TRUE(r.result >= -2) << r.result;
        EXPECT_TRUE(r.completed == COMPLETED_UNTOUCHED || (r.result >= 0 && r.completed == 1)) << r.completed;
        const std::string bytes = ReadFileBytes(ResultPath());
        // -2: the first pass's texts; otherwise rows (none for -1).
        EXPECT_TRUE(r.result == -2 ? !bytes.empty() : whole_file_fuzz::IsResultOf(bytes, std::max(r.result, 0)))
            << bytes.substr(0, 300);
        return r;
    }

    // The same document read record by record: the same records, ended the same way.
    void CheckStepwise(const std::string& xml, const WHOLE_FILE_RESULT& whole, const std::string& what) {
        SCOPED_TRACE(what);
        const int16_t started = StartValidatingVudeFile(Write("hostile.xml", xml).c_str(), 5);
        if (whole.result < 0) {
            EXPECT_EQ(started, whole.result);
            return;
        }
        ASSERT_EQ(started, 0);
        int32_t records = 0;
        int16_t next;
        while ((next = ValidateNextVudeRecord()) == 0) ++records;
        StopValidatingVudeFile();
        EXPECT_EQ(records, whole.result);
        EXPECT_EQ(next, whole.completed == 1 ? -2 : -1);
    }

    // Both calls (or the whole-file call only) on a file of record 1, the hostile record and record 3, all
    // read to the end: the neighbours' rows first and last, and the hostile record's rows (returned) between.
    ROWS CheckReadAround(const std::string& hostile, const std::string& what, bool stepwise = true) {
        const std::string xml = Around(hostile);
        const WHOLE_FILE_RESULT r = CheckWhole(xml, what);
        if (stepwise) CheckStepwise(xml, r, what);
        EXPECT_EQ(r.result, 3) << what;
        EXPECT_EQ(r.completed, 1) << what;
        if (r.rows.size() < 2 || r.rows.front() != NeighbourRow(1, 1) || r.rows.back() != NeighbourRow(3, 3)) {
            ADD_FAILURE() << what << ": the neighbours' rows are not all there";
            return {};
        }
        return ROWS(r.rows.begin() + 1, r.rows.end() - 1);
    }

    // Both calls on a file whose reading breaks off in the hostile record: record 1 and its row only.
    void CheckBreaksOffAfterFirst(const std::string& hostile, const std::string& what) {
        const std::string xml = Around(hostile);
        const WHOLE_FILE_RESULT r = CheckWhole(xml, what);
        CheckStepwise(xml, r, what);
        EXPECT_EQ(r.result, 1) << what;
        EXPECT_EQ(r.rows, ROWS{NeighbourRow(1, 1)}) << what;
    }
};

// ---------------------------------------------------------------- a record cut at every byte

// The prefix of a record element (as RecordElement writes it) with the token it was cut in finished and
// every element still open closed by its own name: a well-formed record with a partial value, a
// shortened element name or attribute, wherever the cut fell.
std::string Repaired(const std::string& record, size_t cut) {
    enum { TEXT, START_NAME, IN_TAG, ATTRIBUTE_NAME, AFTER_EQUALS, VALUE, EMPTY_CLOSE, END_NAME } state = TEXT;
    std::vector<std::string> open;
    std::string name;
    for (size_t i = 0; i < cut; ++i) {
        const char ch = record[i];
        switch (state) {
        case TEXT:
            if (ch == '<') state = START_NAME, name.clear();
            break;
        case START_NAME:
            if (ch == '/' && name.empty()) state = END_NAME;
            else if (ch == ' ') state = IN_TAG;
            else if (ch == '/') state = EMPTY_CLOSE;
            else if (ch == '>') open.push_back(name), state = TEXT;
            else name += ch;
            break;
        case IN_TAG:
            if (ch == '/') state = EMPTY_CLOSE;
            else if (ch == '>') open.push_back(name), state = TEXT;
            else if (ch != ' ') state = ATTRIBUTE_NAME;
            break;
        case ATTRIBUTE_NAME:
            if (ch == '=') state = AFTER_EQUALS;
            break;
        case AFTER_EQUALS:
            state = VALUE;
            break;
        case VALUE:
            if (ch == '"') state = IN_TAG;
            break;
        case EMPTY_CLOSE:
            state = TEXT;
            break;
        case END_NAME:
            if (ch == '>') open.pop_back(), state = TEXT;
            else name += ch;
            break;
        }
    }
    std::string out = record.substr(0, cut);
    switch (state) {
    case TEXT: break;
    case START_NAME:
        if (name.empty()) out += name = "Cut";
        out += ">", open.push_back(name);
        break;
    case IN_TAG: out += ">", open.push_back(name); break;
    case ATTRIBUTE_NAME: out += "=\"1\">", open.push_back(name); break;
    case AFTER_EQUALS: out += "\"1\">", open.push_back(name); break;
    case VALUE: out += "\">", open.push_back(name); break;
    case EMPTY_CLOSE: out += ">"; break;
    case END_NAME: out += open.back().substr(name.size()) + ">", open.pop_back(); break;
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) out += "</" + *it + ">";
    return out;
}

// Every value kind, value states and list items in the record that is cut.
std::string RecordToCut() {
    return RecordElement(Patient(2).With("Age", "<NK>").With("HomeZip", "<NA>").With("Temperature", "36.8"));
}

// A file that simply ends inside the record fails the first pass, whichever byte it ends at; the result
// file holds the first pass's text.
TEST_F(HostileInputTest, AFileEndingAtEveryByteOfARecordFailsTheFirstPass) {
    const std::string head = SubmissionXml({RecordElement(Neighbour(1))});
    const std::string before = head.substr(0, head.rfind("</VudeRecords>"));
    const std::string record = RecordToCut();
    for (size_t cut = 0; cut <= record.size(); ++cut) {
        const std::string xml = before + record.substr(0, cut);
        const WHOLE_FILE_RESULT r = CheckWhole(xml, "ends at byte " + std::to_string(cut));
        ASSERT_EQ(r.result, -2) << cut;
        ASSERT_EQ(StartValidatingVudeFile(File("hostile.xml").c_str(), 5), -2) << cut;
    }
}

// The record cut at every byte and closed again, each cut one record of a single file: each loads whatever
// part of a value, name or attribute it kept, and the file is read to its end with every record's rows.
TEST_F(HostileInputTest, ARecordCutAtEveryByteAndClosedAgainIsReadWithItsNeighbours) {
    const std::string record = RecordToCut();
    std::vector<std::string> records = {RecordElement(Neighbour(1))};
    for (size_t cut = 1; cut <= record.size(); ++cut) records.push_back(Repaired(record, cut));
    records.push_back(RecordElement(Neighbour(3)));
    const int32_t count = static_cast<int32_t>(records.size());
    const std::string xml = SubmissionXml(records);
    const WHOLE_FILE_RESULT r = CheckWhole(xml, "every cut");
    CheckStepwise(xml, r, "every cut");
    EXPECT_EQ(r.result, count);
    EXPECT_EQ(r.completed, 1);
    ASSERT_GE(r.rows.size(), 2u);
    EXPECT_EQ(r.rows.front(), NeighbourRow(1, 1));
    EXPECT_EQ(r.rows.back(), NeighbourRow(3, count));
}

// ---------------------------------------------------------------- long tokens

// expat scans a token it has not seen the end of again with every block: a tag or comment of many blocks
// (here just within the markup limit) must be given to it in growing blocks, or the reading time grows with
// the square of the token's length.
TEST_F(HostileInputTest, ALongTokenIsParsedInFewBlocks) {
    constexpr size_t LENGTH = RAVOK_XML_MARKUP_LIMIT - 64;
    const std::string comment = "<!--" + std::string(LENGTH, 'c') + "-->";
    std::string attribute = RecordElement(Patient(2));
    attribute.insert(attribute.find("<HomeCity>") + 9, " x=\"" + std::string(LENGTH, 'v') + "\"");
    for (const std::string& hostile : {RecordElement(Patient(2)) + comment, comment + RecordElement(Patient(2)),
                                       attribute}) {
        const std::string xml = Write("long.xml", Around(hostile));
        ASSERT_EQ(StartValidatingVudeFile(xml.c_str(), 5), 0);
        for (int n = 1; n <= 3; ++n) ASSERT_EQ(ValidateNextVudeRecord(), 0) << n;
        EXPECT_EQ(ValidateNextVudeRecord(), -2);
        EXPECT_GE(CurrentValidator->reader->fed, static_cast<int64_t>(LENGTH));
        EXPECT_LT(CurrentValidator->reader->parses, 100u) << "not one parse per block of " << READER_BLOCK_SIZE;
        StopValidatingVudeFile();
    }
}

// ---------------------------------------------------------------- junk and NUL bytes

// Random bytes (of a fixed seed) from the whole range, or without the two that start markup.
std::string Junk(size_t size, unsigned seed, bool markup) {
    std::mt19937 random(seed);
    std::string bytes;
    while (bytes.size() < size) {
        const char ch = static_cast<char>(random() & 0xff);
        if (markup || (ch != '<' && ch != '&')) bytes += ch;
    }
    return bytes;
}

TEST_F(HostileInputTest, BinaryJunkIsRefusedOrEndsTheReading) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const std::string junk = Junk(65536, seed, true);
        const WHOLE_FILE_RESULT r = CheckWhole(junk, "a file of junk");
        EXPECT_EQ(r.result, -2);
        CheckStepwise(junk, r, "a file of junk");
        const std::string tail = Around(RecordElement(Patient(2))) + junk;
        EXPECT_EQ(CheckWhole(tail, "junk after the root").result, -2);
    }
    // Text to the first pass, but not to the reader's US-ASCII parser: the reading breaks off there.
    const std::string text = Junk(4096, 5, false);
    std::string inValue = RecordElement(Patient(2));
    inValue.insert(inValue.find("</HomeCity>"), text);
    CheckBreaksOffAfterFirst(inValue, "junk in a value");
    CheckBreaksOffAfterFirst(text + RecordElement(Patient(2)), "junk between records");
}

TEST_F(HostileInputTest, ANulByteEndsTheReadingOrFailsTheFirstPass) {
    std::string inValue = RecordElement(Patient(2));
    inValue.insert(inValue.find("</HomeCity>"), std::string(1, '\0'));
    CheckBreaksOffAfterFirst(inValue, "NUL in a value");
    std::string inName = RecordElement(Patient(2));
    inName.insert(inName.find("HomeCity>") + 4, std::string(1, '\0'));
    const WHOLE_FILE_RESULT r = CheckWhole(Around(inName), "NUL in a name");
    EXPECT_EQ(r.result, -2);
}

// ---------------------------------------------------------------- ";" and ":" in names and values

// The record's element of this name (the first) replaced by element.
std::string ReplaceElement(std::string record, const std::string& name, const std::string& element) {
    const size_t at = record.find("<" + name + ">");
    const size_t end = record.find("</" + name + ">", at) + name.size() + 3;
    return record.replace(at, end - at, element);
}

// The record of patient 2 with an unknown attribute of this value on the record element, a field and a list
// item.
std::string WithAttributeValue(const std::string& value) {
    std::string record = RecordElement(Patient(2));
    for (const std::string tag : {"<VudeRecord", "<HomeCity", "<item"})
        record.insert(record.find(tag) + tag.size(), " a=\"" + value + "\"");
    return record;
}

// What the reader notes of its own (an attribute it ignores) never becomes a message, whatever the value it
// quotes holds: with ";" or ":" in the unknown attributes' values the rows are those of the file without
// them, but for each attribute's own message, which quotes the value.
TEST_F(HostileInputTest, SemicolonsAndColonsInAttributeValuesGiveOnlyTheAttributesOwnMessages) {
    const ROWS plain = CheckReadAround(WithAttributeValue("xy"), "xy");
    EXPECT_EQ(plain, (ROWS{"FAC0001,P000002,2,VudeRecord,1,0,Unknown attribute (a=xy)",
                           "FAC0001,P000002,2,HomeCity,1,20140,Unknown attribute (a=xy)",
                           "FAC0001,P000002,2,RaceItem,1,0,Unknown attribute (a=xy)"}));
    for (const std::string value : {"x;y", "x:y", ";", "x;y:z;", "HomeCity;Invalid Value", "Sex:1;2:3"}) {
        ROWS rows = CheckReadAround(WithAttributeValue(value), value);
        const std::string quoted = "(a=" + value + ")";
        for (std::string& row : rows)
            if (const size_t at = row.find(quoted); at != std::string::npos) row.replace(at, quoted.size(), "(a=xy)");
        EXPECT_EQ(rows, plain) << value;
    }
}

// Element names and refused values with ":" or ";" keep the messages they have always had: an unknown
// element's name is its tag, and a refused value is not quoted.
TEST_F(HostileInputTest, ElementNamesAndRefusedValuesWithSemicolonsAndColons) {
    const struct {
        const char* name;  // the record's element replaced
        std::string element;
        ROWS rows;
    } cases[] = {
        {"HomeCity", "<x:y>1</x:y>", {"FAC0001,P000002,2,x:y,1,0,Unknown tag name (x:y)"}},
        {"HomeCity", "<HomeCity:a>1</HomeCity:a>", {"FAC0001,P000002,2,HomeCity:a,1,0,Unknown tag name (HomeCity:a)"}},
        {"Age", "<Age>4;1</Age>", {"FAC0001,P000002,2,Age,1,20050,Invalid Value"}},
        {"Age", "<Age>4:1</Age>", {"FAC0001,P000002,2,Age,1,20050,Invalid Value"}},
        {"Sex", "<Sex>1;2</Sex>", {"FAC0001,P000002,2,Sex,1,20070,Sex is not a valid code"}},
        {"IncidentTime", "<IncidentTime>21;40:00</IncidentTime>",
         {"FAC0001,P000002,2,IncidentTime,1,20160,Invalid Value"}},
        {"IncidentTime", "<IncidentTime>25:40:00</IncidentTime>",
         {"FAC0001,P000002,2,IncidentTime,1,20161,Time out of range"}},
        // The value-state attribute's value is quoted in the field's message, and the reader notes nothing.
        {"HomeCity", "<HomeCity biu=\"x;2:3\"/>",
         {"FAC0001,P000002,2,HomeCity,1,20140,Unknown value (x;2:3) for biu ignored"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckReadAround(ReplaceElement(RecordElement(Patient(2)), c.name, c.element), c.element), c.rows);
}

// ---------------------------------------------------------------- sizes

// Each element stands in place of the record's own one of that name (the element name in place of HomeCity).
// The names and values are as long as a tag may hold them (a megabyte less a few bytes); longer ones are
// refused before any record is read (NestingAndMarkupBeyondTheLimitsAreRefusedBeforeAnyRecord).
TEST_F(HostileInputTest, NamesAndValuesOfAMegabyteAreCutInTheirMessages) {
    const std::string mega(RAVOK_XML_MARKUP_LIMIT - 64, 'N');
    const struct {
        const char* replaced;
        std::string element;
        ROWS rows;  // the beginnings of the hostile record's rows
    } cases[] = {
        {"HomeCity", "<" + mega + ">1</" + mega + ">", {"FAC0001,P000002,2," + mega.substr(0, 255) + ",1,0,Unknown tag name (NNN"}},
        {"HomeCity", "<HomeCity>" + mega + "</HomeCity>",
         {"FAC0001,P000002,2,HomeCity,1,20140,Data truncated", "FAC0001,P000002,2,HomeCity,1,20140,Invalid Value"}},
        {"PatientId", "<PatientId>" + mega + "</PatientId>",
         {"FAC0001,,2,PatientId,1,20020,Data truncated", "FAC0001,,2,PatientId,1,20020,Invalid Value"}},
        {"HomeCity", "<HomeCity " + mega + "=\"1\">44000</HomeCity>", {"FAC0001,P000002,2,HomeCity,1,20140,Unknown attribute (NNN"}},
        {"HomeCity", "<HomeCity biu=\"" + mega + "\"/>", {"FAC0001,P000002,2,HomeCity,1,20140,Unknown value (NNN"}},
        {"Races", "<Races>" + mega + "</Races>", {}},
    };
    for (const auto& c : cases) {
        std::string record = RecordElement(Patient(2));
        const std::string open = std::string("<") + c.replaced + ">";
        const size_t at = record.find(open);
        const size_t end = record.find("</" + open.substr(1), at) + open.size() + 1;
        record.replace(at, end - at, c.element);
        const std::string what = c.element.substr(0, 20);
        const ROWS rows = CheckReadAround(record, what);
        ASSERT_EQ(rows.size(), c.rows.size()) << what;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].substr(0, c.rows[i].size()), c.rows[i]) << what;
            EXPECT_LT(rows[i].size(), 1024u) << what << ": the names and values in a row are cut";
        }
    }
    // The root's version attribute is kept whole and handed to the host within its buffer.
    const std::string xml = SubmissionXml({RecordElement(Neighbour(1))}, " VUDEVersion=\"" + mega + "\"");
    EXPECT_EQ(CheckWhole(xml, "version of a megabyte").result, 1);
    char version[64];
    EXPECT_EQ(VudeFileVersion(version, sizeof version), 0);
    EXPECT_EQ(std::string(version), mega.substr(0, sizeof version - 1));
}

// Races nested `levels` deep in record 2 of a file (root, record, then the Races: depth levels + 2).
std::string NestedRaces(int levels) {
    std::string deep;
    for (int i = 0; i < levels; ++i) deep += "<Races>";
    deep += "1";
    for (int i = 0; i < levels; ++i) deep += "</Races>";
    std::string record = RecordElement(Patient(2));
    record.insert(record.find("<HomeCity>"), deep);
    return record;
}

// Up to the nesting limit a record is read as any other: the list takes no element of its own name, and
// that one is skipped with everything inside it.
TEST_F(HostileInputTest, NestingUpToTheLimitInARecord) {
    EXPECT_EQ(CheckReadAround(NestedRaces(RAVOK_XML_NESTING_LIMIT - 2), "nesting"),
              ROWS{"FAC0001,P000002,2,Races,1,0,Unknown tag name (Races)"});
}

// Beyond a limit the file is refused before any record is read: the result of a file that is not well
// formed, in every call, and the result file holds the one text that names the limit and the line (record
// 2 stands on line 4, the root's start tag on line 2). Names and values of a megabyte are beyond it.
TEST_F(HostileInputTest, NestingAndMarkupBeyondTheLimitsAreRefusedBeforeAnyRecord) {
    const std::string nesting = "Error parsing file (line 4): nesting deeper than the limit of 1000 elements";
    const std::string markup = "Error parsing file (line 4): markup longer than the limit of 1048576 bytes";
    const size_t over = RAVOK_XML_MARKUP_LIMIT + 1;
    const std::string mega(1 << 20, 'N');
    std::string longValue = RecordElement(Patient(2));
    const std::string value = " x=\"" + std::string(over - strlen("<HomeCity x=\"\">"), 'v') + "\"";
    longValue.insert(longValue.find("<HomeCity>") + 9, value);
    std::string attributeName = RecordElement(Patient(2));
    attributeName.insert(attributeName.find("<HomeCity>") + 9, " " + mega + "=\"1\"");
    std::string endTag = RecordElement(Patient(2));
    endTag.insert(endTag.find("<HomeCity>"), "<" + mega.substr(0, 10) + ">1</" + mega + ">");
    const struct {
        const char* what;
        std::string xml;
        std::string text;
    } cases[] = {
        {"one level more", Around(NestedRaces(RAVOK_XML_NESTING_LIMIT - 1)), nesting},
        {"ten thousand levels", Around(NestedRaces(10000)), nesting},
        {"a start tag a byte too long", Around(longValue), markup},
        {"an element name", Around(RecordElement(Patient(2)) + "<" + std::string(over - 3, 'N') + "/>"), markup},
        {"a comment", Around(RecordElement(Patient(2)) + "<!--" + std::string(over - 7, 'c') + "-->"), markup},
        {"an attribute name of a megabyte", Around(attributeName), markup},
        {"an end tag of a megabyte", Around(endTag), markup},
        {"the root's version of a megabyte",
         SubmissionXml({RecordElement(Neighbour(1))}, " VUDEVersion=\"" + mega + "\""),
         "Error parsing file (line 2): markup longer than the limit of 1048576 bytes"},
    };
    for (const auto& c : cases) {
        for (const int16_t mode : {-1, 1, 2, 3}) {
            const WHOLE_FILE_RESULT r = Whole(Write("beyond.xml", c.xml), 5, mode);
            EXPECT_EQ(r.result, -2) << c.what << ", mode " << mode;
            EXPECT_EQ(r.completed, COMPLETED_UNTOUCHED) << c.what;
            EXPECT_EQ(r.rows, ROWS{c.text}) << c.what;
        }
        EXPECT_EQ(StartValidatingVudeFile(Write("beyond.xml", c.xml).c_str(), 5), -2) << c.what;
    }
}

// The XML parser keeps every distinct element and attribute name of a file, which no limit of the first
// pass bounds: a file that needs more of its memory than it may have ends its reading there, as at an XML
// error, never the host. Where that is follows how expat grows its name tables (ravok.h), but with every
// build measured a record of 10,000 or 40,000 distinct names (one element and one attribute each) reads
// whole with the memory the parser has, and one of 100,000 needs more; so does any such record with the
// parser's memory lowered to 2 MB.
TEST_F(HostileInputTest, NamesThatOutgrowTheParsersMemoryEndTheReadingThere) {
    const auto distinctNames = [](int count) {
        std::string names;
        for (int i = 0; i < count; ++i) names += "<n" + std::to_string(i) + " a" + std::to_string(i) + "='1'/>";
        std::string record = RecordElement(Patient(2));
        return record.insert(record.find("<HomeCity>"), names);
    };
    const size_t limit = KAV_XML_TO_MANY_MEM_DMS::parserMemoryLimit;
    ASSERT_EQ(limit, 8u << 20);
    for (const int count : {10000, 40000})
        EXPECT_EQ(CheckReadAround(distinctNames(count), std::to_string(count) + " names", false).size(),
                  static_cast<size_t>(count));
    const std::string within = distinctNames(40000);
    CheckBreaksOffAfterFirst(distinctNames(100000), "names beyond the parser's memory");
    KAV_XML_TO_MANY_MEM_DMS::parserMemoryLimit = 2 << 20;
    CheckBreaksOffAfterFirst(within, "names beyond the parser's lowered memory");
    KAV_XML_TO_MANY_MEM_DMS::parserMemoryLimit = limit;
}

// ---------------------------------------------------------------- entity references

// The document with a document type (never read) named right after its declaration, on the same line.
std::string WithDocumentType(const std::string& xml) {
    std::string typed = xml;
    typed.insert(typed.find("?>") + 2, "<!DOCTYPE VudeRecords SYSTEM \"vude.dtd\">");
    return typed;
}

// A reference to an entity that is not expanded is never dropped from its value: with a document type
// named (which might declare it, but is not read) it ends the reading as it does without one, in every
// call and mode. The references that are expanded read the same with a document type as without.
TEST_F(HostileInputTest, AnEntityThatIsNotExpandedEndsTheReadingAsWithoutADocumentType) {
    const std::string second = RecordElement(Patient(2));
    const struct {
        const char* what;
        std::string hostile;
        int32_t records;  // read without a document type
    } cases[] = {
        {"in a value", ReplaceElement(second, "FacilityId", "<FacilityId>FAC&x;0001</FacilityId>"), 1},
        {"a whole value", ReplaceElement(second, "Sex", "<Sex>&ext;</Sex>"), 1},
        {"in an attribute value", ReplaceElement(second, "Sex", "<Sex biu=\"2&x;\"/>"), 1},
        {"expanded ones", ReplaceElement(second, "HomeCity", "<HomeCity x=\"&amp;&#65;&lt;\">44&gt;000</HomeCity>"), 3},
    };
    for (const auto& c : cases) {
        const std::string xml = Around(c.hostile);
        for (const int16_t mode : {-1, 1, 2, 3}) {
            const WHOLE_FILE_RESULT plain = Whole(Write("plain.xml", xml), 5, mode);
            const WHOLE_FILE_RESULT typed = Whole(Write("typed.xml", WithDocumentType(xml)), 5, mode);
            EXPECT_EQ(plain.result, c.records) << c.what << ", mode " << mode;
            EXPECT_EQ(typed.result, plain.result) << c.what << ", mode " << mode;
            EXPECT_EQ(typed.completed, plain.completed) << c.what << ", mode " << mode;
            EXPECT_EQ(typed.rows, plain.rows) << c.what << ", mode " << mode;
        }
        const WHOLE_FILE_RESULT plain = CheckWhole(xml, c.what);
        CheckStepwise(WithDocumentType(xml), plain, c.what);
    }
    // In the root's own start tag: no root is seen, with or without a document type.
    const std::string root = SubmissionXml({RecordElement(Neighbour(1))}, " VUDEVersion=\"2012&x;\"");
    EXPECT_EQ(CheckWhole(root, "in the root").result, -1);
    EXPECT_EQ(CheckWhole(WithDocumentType(root), "in the root, with a document type").result, -1);
}

// How often each row occurs.
std::map<std::string, int> Tally(const ROWS& rows) {
    std::map<std::string, int> tally;
    for (const std::string& row : rows) ++tally[row];
    return tally;
}

// One load message per attribute, as many as the parser's memory holds in one tag; a tag of distinct
// attributes up to the markup limit needs more of it (about 13 MB) and ends the reading there, and a
// million of them (some 13 MB of tag) is beyond the markup limit. The whole-file call only, for time.
TEST_F(HostileInputTest, AMillionAttributesOnOneElement) {
    const auto attributes = [](int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += " a" + std::to_string(i) + "=\"1\"";
        return list;
    };
    const auto withAttributes = [](const std::string& list) {
        std::string record = RecordElement(Patient(2));
        return record.insert(record.find("<HomeCity>") + 9, list);
    };
    constexpr int COUNT = 40000;
    const ROWS rows = CheckReadAround(withAttributes(attributes(COUNT)), "attributes", false);
    ASSERT_EQ(rows.size(), size_t{COUNT});
    const std::string row = "FAC0001,P000002,2,HomeCity,1,20140,Unknown attribute (a";
    EXPECT_EQ(rows.front(), row + "0=1)");
    EXPECT_EQ(rows.back(), row + std::to_string(COUNT - 1) + "=1)");
    // As many as the markup limit allows: the tag "<HomeCity" + list + ">" at the limit, blanks filling it up.
    std::string atTheLimit = attributes(100000);
    atTheLimit.resize(atTheLimit.rfind(' ', RAVOK_XML_MARKUP_LIMIT - 10));
    atTheLimit.append(RAVOK_XML_MARKUP_LIMIT - 10 - atTheLimit.size(), ' ');
    CheckBreaksOffAfterFirst(withAttributes(atTheLimit), "attributes up to the markup limit");
    const WHOLE_FILE_RESULT million = CheckWhole(Around(withAttributes(attributes(1000000))), "a million attributes");
    EXPECT_EQ(million.result, -2);
    EXPECT_EQ(million.rows, ROWS{"Error parsing file (line 4): markup longer than the limit of 1048576 bytes"});
}

// A list without a limit in the record definition takes every item (the list limit and the rules on each
// item report); one with a limit refuses the items beyond it one by one.
TEST_F(HostileInputTest, AHundredThousandListItems) {
    constexpr int COUNT = 100000;
    const std::string procedures = "FAC0001,P000002,2,HospitalProcedures";
    const std::map<std::string, int> unlimited = {
        {procedures + ",2,0,Too many items", 1},
        {procedures + "[].HospitalProcedureStartDate,2,12406,Hospital Procedure Start Date is blank for a recorded "
                      "procedure",
         COUNT},
        {procedures + "[].HospitalProcedureStartDate,4,6609,\"Blank, required field\"", COUNT},
        {procedures + "[].HospitalProcedureStartTime,4,6708,\"Blank, required field\"", COUNT},
    };
    const ROWS rows = CheckReadAround(
        RecordElement(WithItems(Patient(2), "HospitalProcedures", "HospitalProcedure", "87.03", COUNT)), "procedures",
        false);
    EXPECT_EQ(Tally(rows), unlimited);
    const std::map<std::string, int> limited = {{"FAC0001,P000002,2,Races,2,0,Too many items", 1},
                                                {"FAC0001,P000002,2,item,1,0,Unknown tag name (item)", COUNT - 6}};
    EXPECT_EQ(Tally(CheckReadAround(RecordElement(WithItems(Patient(2), "Races", "Race", "1", COUNT)), "races", false)),
              limited);
}

TEST_F(HostileInputTest, AFileOfOnlyTheRoot) {
    const struct {
        const char* xml;
        int32_t result;
    } cases[] = {
        {"<VudeRecords>", -2},
        {"<VudeRecords/>", 0},
        {"<VudeRecords VUDEVersion=\"2.1\"></VudeRecords>", 0},
        {"<?xml version=\"1.0\"?>\n<VudeRecords>\n</VudeRecords>\n", 0},
    };
    for (const auto& c : cases) {
        const WHOLE_FILE_RESULT r = CheckWhole(c.xml, c.xml);
        CheckStepwise(c.xml, r, c.xml);
        EXPECT_EQ(r.result, c.result) << c.xml;
        EXPECT_EQ(r.completed, c.result == 0 ? 1 : COMPLETED_UNTOUCHED) << c.xml;
        if (c.result == 0) {
            EXPECT_EQ(r.rows, ROWS{}) << c.xml;
        }
    }
}

}  // namespace
