// The example host's own pieces, without the library: reading a result file's rows back, the summary by
// rule, the verdict on a run and the reasons it gives for a file the library refused or did not read to its
// end, and the progress line, which appears on a terminal only and is gone when the reading is over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "support/temp_dir.h"
#include "support/write_lock.h"
#include "tools/validate_host/console.h"
#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/message_tally.h"
#include "tools/validate_host/result_rows.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ValidateHostTest : public TempDirTest {};

// The end of a run on the file opened as the program opens it, as end tells it; why it cannot be opened.
template <typename END>
RUN_END EndOf(const std::string& file, END end) {
    SUBMISSION submission;
    const RUN_END opened = OpenSubmission(file, "", &submission);
    return opened.verdict ? end(submission) : opened;
}

RUN_END WholeEnd(int32_t records, bool completed, const std::string& file) {
    return EndOf(file, [&](const SUBMISSION& submission) { return WholeFileEnd(records, completed, {}, submission, "T", ""); });
}

RUN_END StepwiseEndOf(int16_t answer, bool started, const std::string& file) {
    return EndOf(file, [&](const SUBMISSION& submission) { return StepwiseEnd(answer, started, submission, "T"); });
}

// Why a reading of the file broke off: as a whole-file call's count that did not complete, or (with the
// temporary directory) a stepwise run's -1.
std::string BreakOffReason(const std::string& file, const std::string& tempDir = "") {
    return EndOf(file, [&](const SUBMISSION& submission) {
               return tempDir.empty() ? WholeFileEnd(1, false, {}, submission, "", "") : StepwiseEnd(-1, true, submission, tempDir);
           }).cause;
}

// The rows as the library's CSV writer writes them: a field is quoted when it holds a comma, a quote or a
// line end, and a quote inside is doubled.
TEST_F(ValidateHostTest, ResultRowsAreReadBackWholeWhateverTheirTextsHold) {
    const std::string bytes = "FAC,P1,1,Age,3,704,plain text\r\n"
                              "\"F,A\",P2,2,Sex,1,20070,\"a \"\"quoted\"\", text, with commas\"\r\n"
                              "FAC,P3,3,Tag,2,12005,\"two\r\nlines\"\r\n"
                              "9999999999,9999999999,99999,,1,9903,last row without a line end";
    WriteFileBytes("rows.csv", bytes);
    const int fd = open("rows.csv", O_RDONLY | O_CLOEXEC);
    std::vector<RESULT_ROW> rows;
    ASSERT_TRUE(ReadResultRows(fd, [&](const RESULT_ROW& row) {
        rows.push_back(row);
        return true;
    }));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].columns, (std::vector<std::string>{"FAC", "P1", "1", "Age", "3", "704", "plain text"}));
    EXPECT_EQ(rows[1].columns[0], "F,A");
    EXPECT_EQ(rows[1].columns[6], "a \"quoted\", text, with commas");
    EXPECT_EQ(rows[2].columns[6], "two\r\nlines");
    EXPECT_EQ(rows[3].columns[3], "");
    EXPECT_EQ(rows[3].columns[6], "last row without a line end");
    MESSAGE_TALLY tally;
    for (const RESULT_ROW& row : rows) tally.Add(row);
    EXPECT_EQ(tally.CountsText(), "4 messages (level 1: 2, level 2: 1, level 3: 1, level 4: 0, level 5: 0)");
    EXPECT_EQ(tally.ByRule()[0].rule, 9903);
    // Each row ends where its line end does, and a line end within quotes is none.
    EXPECT_EQ(rows[0].end, static_cast<off_t>(bytes.find("\r\n") + 2));
    EXPECT_EQ(rows[2].end, static_cast<off_t>(bytes.find("\"\r\n9999") + 3));
    EXPECT_EQ(rows[3].end, static_cast<off_t>(bytes.size()));
    size_t read = 0;
    EXPECT_TRUE(ReadResultRows(fd, [&](const RESULT_ROW&) { return ++read < 2; }));
    EXPECT_EQ(read, 2u) << "the reader stops when told";
    close(fd);
    EXPECT_FALSE(ReadResultRows(-1, [](const RESULT_ROW&) { return true; }));
}

// Most frequent first, then the more severe level, then the lower rule id. Rule 0 stands for findings
// without a rule of their own, told apart by their texts; other rules keep their first text.
TEST_F(ValidateHostTest, TallyByRuleMostFrequentFirst) {
    MESSAGE_TALLY one;
    one.Add(3, 704, "age");
    one.Add(1, 20070, "sex");
    one.Add(1, 20070, "sex again");
    one.Add(2, 0, "Too many items");
    one.Add(1, 0, "Unknown tag name (A)");
    one.Add(1, 0, "Unknown tag name (B)");
    one.Add(9, 5, "a level no check uses");
    MESSAGE_TALLY two;
    two.Add(3, 704, "age");
    two.Add(3, 704, "age");
    one.Merge(two);

    EXPECT_EQ(one.AtLevel(1), 4);
    EXPECT_EQ(one.AtLevel(3), 3);
    EXPECT_EQ(one.AtLevel(9), 0);
    EXPECT_EQ(one.CountsText(), "9 messages (level 1: 4, level 2: 1, level 3: 3, level 4: 0, level 5: 0)");
    const std::vector<RULE_COUNT> rules = one.ByRule();
    const std::vector<std::tuple<long, long, long, std::string>> expected = {
        {704, 3, 3, "age"},
        {20070, 1, 2, "sex"},
        {0, 1, 1, "Unknown tag name (A)"},
        {0, 1, 1, "Unknown tag name (B)"},
        {0, 2, 1, "Too many items"},
        {5, 9, 1, "a level no check uses"},
    };
    ASSERT_EQ(rules.size(), expected.size());
    for (size_t i = 0; i < rules.size(); ++i)
        EXPECT_EQ(std::make_tuple(rules[i].rule, rules[i].level, rules[i].count, rules[i].text), expected[i]) << i;
    EXPECT_EQ(MESSAGE_TALLY().CountsText(), "0 messages (level 1: 0, level 2: 0, level 3: 0, level 4: 0, level 5: 0)");
}

// A result is put in place only after a verdict on the file: read to its end, or stopped by the file itself
// (not well formed, another top element, an XML error in the top element's start tag, which a document type
// may hide from expat). A file that cannot be opened, one the library refuses, a count that did not
// complete without an XML error to stop it (a read error) and a run that failed on the way are no verdict,
// each with its cause and status; the program cannot tell a full device from another failed write.
TEST_F(ValidateHostTest, RunsReachAVerdictOnlyOnTheirFile) {
    WriteFileBytes("good.xml", "<VudeRecords><R/></VudeRecords>");
    WriteFileBytes("mismatched.xml", "<VudeRecords>\n<R><A>1</B></R>\n</VudeRecords>\n");
    WriteFileBytes("other.xml", "<?xml version=\"1.0\"?><Records><R/></Records>");
    WriteFileBytes("duplicate.xml", "<?xml version=\"1.0\"?>\n<VudeRecords V=\"2.1\" V=\"3\"><R/></VudeRecords>");
    WriteFileBytes("entity.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE VudeRecords SYSTEM \"vude.dtd\">\n"
                                 "<VudeRecords VUDEVersion=\"2.&x;1\"><R/></VudeRecords>");
    WriteFileBytes("huge.xml", "<VudeRecords>");
    std::filesystem::resize_file("huge.xml", SUBMISSION_SIZE_LIMIT);
    const std::string failedWrite = "a scratch file in the temporary directory T could not be written (a full device "
                                    "or an I/O error)";
    const struct {
        std::string what, submission;
        RUN_END end;
        bool verdict;
        int status;
        std::string cause;
        bool emptyAtTop = false;
    } cases[] = {
        {"read to its end", "good.xml", WholeEnd(1, true, "good.xml"), true, EXIT_CLEAN, ""},
        {"not well formed", "good.xml", WholeEnd(-2, false, "good.xml"), true, EXIT_NOT_READ, ""},
        {"missing", "gone.xml", WholeEnd(-2, false, "gone.xml"), false, EXIT_NOT_READ, "it does not exist"},
        {"a directory", ".", StepwiseEndOf(-2, false, "."), false, EXIT_NOT_READ, "it is a directory"},
        {"a count broken off at an XML error", "", WholeEnd(1, false, "mismatched.xml"), true, EXIT_NOT_READ,
         "line 2, column 10: mismatched tag"},
        {"a count broken off by a read error", "", WholeEnd(1, false, "good.xml"), false, EXIT_NOT_READ,
         "a read error (the file was not well formed where the library read it, or it changed while it was read)"},
        {"2 GB", "", WholeEnd(-1, false, "huge.xml"), false, EXIT_NOT_READ,
         "the file is 2 GB or more (2147483648 bytes): the library reads files below 2147483648 bytes"},
        {"another top element", "", WholeEnd(-1, false, "other.xml"), true, EXIT_NOT_READ,
         "its top element is \"Records\", not \"VudeRecords\"", true},
        {"another top element, stepwise", "", StepwiseEndOf(-1, false, "other.xml"), true, EXIT_NOT_READ,
         "its top element is \"Records\", not \"VudeRecords\"", true},
        {"a duplicate attribute at the top", "", WholeEnd(-1, false, "duplicate.xml"), true, EXIT_NOT_READ,
         "not well formed: line 2, column 22: duplicate attribute", true},
        {"an entity at the top", "", StepwiseEndOf(-1, false, "entity.xml"), true, EXIT_NOT_READ,
         "not well formed: line 3, column 1: undefined entity", true},
        {"refused on the way", "", WholeEnd(-1, false, "good.xml"), false, EXIT_UNUSABLE,
         "the result file or " + failedWrite},
        {"refused at the start, stepwise", "", StepwiseEndOf(-1, false, "good.xml"), false, EXIT_UNUSABLE,
         failedWrite},
        {"broken off, stepwise", "", StepwiseEndOf(-1, true, "good.xml"), false, EXIT_UNUSABLE,
         "a read error (the file was not well formed where the library read it, or it changed while it was read), "
         "or " + failedWrite},
        {"read to its end, stepwise", "", StepwiseEndOf(-2, true, "good.xml"), true, EXIT_CLEAN, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.end.verdict, c.verdict);
        EXPECT_EQ(c.end.status, c.status);
        EXPECT_EQ(c.end.cause, c.cause);
        EXPECT_EQ(c.end.emptyAtTop, c.emptyAtTop);
    }
}

// Why the library cannot open a submission, in words, before it is asked to: the library's reader takes a
// read lock, which a writer's lock keeps out.
TEST_F(ValidateHostTest, SubmissionsThatCannotBeOpenedSayWhy) {
    WriteFileBytes("good.xml", "<VudeRecords><R/></VudeRecords>");
    WriteFileBytes("locked.xml", "<VudeRecords><R/></VudeRecords>");
    ASSERT_EQ(mkfifo("fifo.xml", 0600), 0);
    const int locked = HoldWriteLock("locked.xml");
    ASSERT_GE(locked, 0);
    const auto problem = [](const std::string& file) {
        SUBMISSION submission;
        return OpenSubmission(file, "", &submission).cause;
    };
    EXPECT_EQ(problem("good.xml"), "");
    EXPECT_EQ(problem("gone.xml"), "it does not exist");
    EXPECT_EQ(problem(Dir()), "it is a directory");
    EXPECT_EQ(problem("fifo.xml"), "it is not a regular file");
    EXPECT_EQ(problem("locked.xml"), "it is locked by another program");
    close(locked);
    EXPECT_EQ(problem("locked.xml"), "");
}

// What the library read is the file the program opened. One that changed after it was opened (its size, its
// time of change, or the file its name leads to) is no verdict, whatever the library answered; one that a
// writer locked after it was opened is refused for that, not for a scratch file.
TEST_F(ValidateHostTest, AFileDisturbedAfterItWasOpenedIsNoVerdict) {
    const std::string xml = "<VudeRecords><R/></VudeRecords>";
    const std::string changed = "the file changed during the run";
    int writer = -1;  // the writer's open, whose lock lasts until the case has been judged
    const struct {
        std::string what;
        std::function<void()> disturb;
        std::string cause;
    } cases[] = {
        {"cut short", [] { std::filesystem::resize_file("file.xml", 5); }, changed},
        {"rewritten to the same size", [&] {
             WriteFileBytes("file.xml", xml);
             // Its time of change set apart from the open's: a rewrite within one tick of the clock keeps it.
             const struct timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
             ASSERT_EQ(utimensat(AT_FDCWD, "file.xml", times, 0), 0);
         }, changed},
        {"its name removed", [] { std::filesystem::remove("file.xml"); }, changed},
        {"its name given another file", [&] {
             WriteFileBytes("other.xml", xml);
             std::filesystem::rename("other.xml", "file.xml");
         }, changed},
        {"renamed", [] { std::filesystem::rename("file.xml", "moved.xml"); }, changed},
        {"locked by a writer", [&] {
             writer = HoldWriteLock("file.xml");
             ASSERT_GE(writer, 0);
         }, "it is locked by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("file.xml", xml);
        SUBMISSION submission;
        ASSERT_TRUE(OpenSubmission("file.xml", "", &submission).verdict);
        c.disturb();
        for (const RUN_END& end : {WholeFileEnd(-1, false, {}, submission, "T", ""), WholeFileEnd(-2, false, {}, submission, "T", ""),
                                   StepwiseEnd(-1, false, submission, "T")}) {
            EXPECT_FALSE(end.verdict);
            EXPECT_EQ(end.status, EXIT_NOT_READ);
            EXPECT_EQ(end.cause, c.cause);
        }
        // A run that ended well is no verdict on a changed file; a lock taken after it changes nothing.
        EXPECT_EQ(WholeFileEnd(1, true, {}, submission, "T", "").cause, c.cause == changed ? changed : "");
        std::filesystem::remove("moved.xml");
        if (writer >= 0) close(writer);
        writer = -1;
    }
}

// Where the library's reader stops, expat reading the file the same way stops too: line, column, its text.
TEST_F(ValidateHostTest, BreakOffAndSyntaxReasonsGiveThePlace) {
    WriteFileBytes("mismatched.xml", "<VudeRecords>\n<R><A>1</B></R>\n</VudeRecords>\n");
    WriteFileBytes("high_byte.xml", "<VudeRecords>\n<R><A>1\xe9</A></R>\n</VudeRecords>\n");
    WriteFileBytes("after_root.xml", "<VudeRecords><R/></VudeRecords>\n<junk");
    WriteFileBytes("empty.xml", "");
    EXPECT_EQ(BreakOffReason("mismatched.xml"), "line 2, column 10: mismatched tag");
    EXPECT_EQ(BreakOffReason("high_byte.xml"), "line 2, column 8: byte 0xE9: only US-ASCII is read (a byte order "
                                               "mark, or a letter in another encoding?)");
    EXPECT_TRUE(Contains(BreakOffReason("after_root.xml"), "a read error")) << "nothing after the root is read";
    EXPECT_FALSE(Contains(BreakOffReason("after_root.xml"), "scratch")) << "a whole-file count is no scratch failure";
    // Record by record, -1 is also the run giving up on a scratch file; an XML error is still named first.
    const std::string stepwise = BreakOffReason("after_root.xml", Dir());
    EXPECT_TRUE(Contains(stepwise, "a read error")) << stepwise;
    EXPECT_TRUE(Contains(stepwise, "or a scratch file in the temporary directory " + Dir())) << stepwise;
    EXPECT_EQ(BreakOffReason("mismatched.xml", Dir()), "line 2, column 10: mismatched tag");

    // The syntax pass reads the whole document, also after the top element, and knows no processing
    // instruction but the XML declaration: each is named in words, with its place.
    EXPECT_EQ(SyntaxReason("empty.xml"), "not well formed: line 1, column 1: no element found");
    EXPECT_EQ(SyntaxReason("after_root.xml"), "not well formed: line 2, column 1: junk after document element");
    const std::string instruction = "a processing instruction (<?...?>) other than the XML declaration, which the "
                                    "library does not read";
    for (const auto& [bytes, place] : std::vector<std::pair<std::string, std::string>>{
             {"<?xml version=\"1.0\"?>\n<?pi x?>\n<VudeRecords/>", "line 2, column 1: "},
             {"<VudeRecords>\n <?xml-stylesheet href=\"a\"?></VudeRecords>", "line 2, column 2: "},
             {"<VudeRecords/>\n<?pi?>", "line 2, column 1: "}}) {
        WriteFileBytes("instruction.xml", bytes);
        EXPECT_EQ(SyntaxReason("instruction.xml"), place + instruction) << bytes;
    }
}

// The scan reads as the library's reader does: a document type is left unread, so that a reference to an
// entity XML does not define is an undefined entity at the reference in text and at the tag for one in an
// attribute value (where expat puts it without a document type), and the parser may take no more memory
// than the library gives its own: 40,000 distinct names are read whole, 100,000 are not.
TEST_F(ValidateHostTest, ScanStopsWhereTheLibrarysReaderStops) {
    const std::string typed = "<?xml version=\"1.0\"?><!DOCTYPE VudeRecords SYSTEM \"vude.dtd\">\n<VudeRecords>\n";
    const auto names = [](int count) {
        std::string xml = "<VudeRecords>\n<R>";
        for (int i = 0; i < count; ++i) xml += "<n" + std::to_string(i) + " a" + std::to_string(i) + "='1'/>";
        return xml + "</R>\n</VudeRecords>";
    };
    const struct {
        std::string what, bytes, reason;
    } cases[] = {
        {"in text", typed + "<R><A>a &x; b</A></R>\n</VudeRecords>", "line 3, column 9: undefined entity"},
        {"in an attribute", typed + "<R>\n <A v='&x;'>1</A></R>\n</VudeRecords>", "line 4, column 2: undefined entity"},
        {"XML's own", typed + "<R><A v='&lt;'>&amp;&gt;</A></R>\n</VudeRecords>", ""},
        {"without a document type", "<VudeRecords>\n<R><A>a &x; b</A></R>\n</VudeRecords>",
         "line 2, column 9: undefined entity"},
        {"40,000 names", names(40000), ""},
        {"100,000 names", names(100000),
         "the file needs more than the 8 MiB the library's XML parser may take (a great many distinct element and "
         "attribute names?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("file.xml", c.bytes);
        const std::string reason = BreakOffReason("file.xml");
        EXPECT_TRUE(c.reason.empty() ? Contains(reason, "a read error") : Contains(reason, c.reason)) << reason;
    }
    EXPECT_TRUE(Contains(BreakOffReason("file.xml"), "line 2, column ")) << "the place where the limit is reached";
}

// The library reads US-ASCII only, without character references: what stops it is named with its place, a
// byte that the terminal would not show by its value in hex.
TEST_F(ValidateHostTest, BytesOutsideUsAsciiAreNamedWithTheirPlace) {
    const struct {
        std::string bytes, reason;
    } cases[] = {
        {"\xef\xbb\xbf<VudeRecords/>", "line 1, column 1: byte 0xEF: only US-ASCII is read"},
        {"<VudeRecords>\n<R><A>Jos\xc3\xa9</A></R></VudeRecords>", "line 2, column 10: byte 0xC3: only US-ASCII is read"},
        {"<VudeRecords>\n<R><A>Jos\xe9</A></R></VudeRecords>", "line 2, column 10: byte 0xE9: only US-ASCII is read"},
        {"<VudeRecords>\n<R><A>x\x01y</A></R></VudeRecords>", "line 2, column 8: byte 0x01: a control character"},
        {"<VudeRecords>\n<R><A>&#65;</A></R></VudeRecords>",
         "line 2, column 7: a character reference (&#...;): the library reads none, only US-ASCII text"},
        // A reference to an entity of XML itself is read.
        {"<VudeRecords>\n<R><A>a &amp; b</A></R></VudeRecords>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        WriteFileBytes("file.xml", c.bytes);
        const std::string syntax = SyntaxReason("file.xml");
        EXPECT_TRUE(c.reason.empty() ? syntax.empty() : syntax.rfind("not well formed: " + c.reason, 0) == 0) << syntax;
        const std::string breakOff = BreakOffReason("file.xml");
        EXPECT_TRUE(c.reason.empty() ? Contains(breakOff, "a read error") : breakOff.rfind(c.reason, 0) == 0)
            << breakOff;
    }
}

// What the library's syntax pass refuses before its reader runs is named with the place the library gives:
// a document type with an internal subset (even an empty one), more elements open at once than its limit,
// and a piece of markup longer than its limit (a tag, a comment, a reference; a CR LF pair counts one byte),
// measured as it is read, so that a piece far beyond the limit is named as such and an XML error inside
// it is not; at the limits exactly the file is read on.
TEST_F(ValidateHostTest, SyntaxReasonNamesWhatTheSyntaxPassRefuses) {
    const int64_t limit = RAVOK_XML_MARKUP_LIMIT;
    const auto nested = [](int depth) {
        std::string xml = "<VudeRecords>";
        for (int i = 1; i < depth; ++i) xml += "<a>";
        for (int i = 1; i < depth; ++i) xml += "</a>";
        return xml + "</VudeRecords>\n";
    };
    // A start tag of `bytes` bytes as the library counts them, on line 2 (lineEnd: the line end in the tag).
    const auto tag = [](int64_t bytes, const std::string& lineEnd) {
        const std::string open = "<a" + lineEnd + " x=\"";
        const int64_t counted = static_cast<int64_t>(open.size()) - (lineEnd == "\r\n" ? 1 : 0) + 3;
        const std::string value(static_cast<size_t>(bytes - counted), 'y');
        return "<VudeRecords>\n" + open + value + "\"/></VudeRecords>\n";
    };
    const std::string markup = "line 2, column 1: markup longer than the library's limit of 1048576 bytes";
    const struct {
        std::string what, bytes, reason;
    } cases[] = {
        {"internal subset", "<?xml version=\"1.0\"?>\n<!DOCTYPE VudeRecords [ <!ENTITY a \"b\"> ]>\n<VudeRecords/>\n",
         "line 2, column 23: a document type with an internal subset ([...]), which the library does not read"},
        {"empty internal subset", "<!DOCTYPE VudeRecords []><VudeRecords/>",
         "line 1, column 23: a document type with an internal subset ([...]), which the library does not read"},
        {"external document type", "<!DOCTYPE VudeRecords SYSTEM \"vude.dtd\"><VudeRecords/>", ""},
        {"nesting at the limit", nested(RAVOK_XML_NESTING_LIMIT), ""},
        {"nesting beyond it", nested(RAVOK_XML_NESTING_LIMIT + 1),
         "line 1, column " + std::to_string(14 + 3 * (RAVOK_XML_NESTING_LIMIT - 1)) +
             ": nesting deeper than the library's limit of 1000 elements"},
        {"tag at the limit", tag(limit, ""), ""},
        {"tag beyond it", tag(limit + 1, ""), markup},
        {"tag with CR LF at the limit", tag(limit, "\r\n"), ""},
        {"tag with CR LF beyond it", tag(limit + 1, "\r\n"), markup},
        {"tag far beyond it", tag(3 * limit, ""), markup},
        {"comment beyond it", "<VudeRecords>\n<!--" + std::string(limit - 6, 'c') + "--></VudeRecords>", markup},
        {"comment with > at the limit", "<VudeRecords>\n<!--" + std::string(limit - 9, 'c') + "->--></VudeRecords>",
         ""},
        {"end tag beyond it", "<VudeRecords>\n</a" + std::string(limit, ' ') + "></VudeRecords>", markup},
        {"reference beyond it", "<VudeRecords>\n&" + std::string(limit - 1, 'y') + ";</VudeRecords>",
         "line 2, column 1: markup longer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFileBytes("file.xml", c.bytes);
        EXPECT_EQ(SyntaxReason("file.xml").substr(0, c.reason.empty() ? std::string::npos : c.reason.size()), c.reason);
    }
}

// Nothing from a file reaches the terminal as it is: control bytes and bytes above 127 are written in hex.
TEST_F(ValidateHostTest, PrintableEscapesControlAndHighBytes) {
    EXPECT_EQ(Printable("plain text, 100%"), "plain text, 100%");
    EXPECT_EQ(Printable(std::string("\xef\xbb\xbf\x1b[2J\r\n\t\x7f\0", 12)),
              "\\xEF\\xBB\\xBF\\x1B[2J\\x0D\\x0A\\x09\\x7F\\x00");
}

// A terminal on standard error for the length of a test: the write end of a pseudo-terminal.
class TERMINAL_ON_STDERR {
public:
    TERMINAL_ON_STDERR() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) return;
        fflush(stderr);
        savedError = dup(STDERR_FILENO);
        dup2(slave, STDERR_FILENO);
        close(slave);
    }
    ~TERMINAL_ON_STDERR() {
        if (savedError >= 0) {
            fflush(stderr);
            dup2(savedError, STDERR_FILENO);
            close(savedError);
        }
        if (master >= 0) close(master);
    }
    bool Ready() const { return savedError >= 0; }
    // Everything written to the terminal so far.
    std::string Read() {
        std::string text;
        char block[4096];
        pollfd ready{master, POLLIN, 0};
        while (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
            const ssize_t n = read(master, block, sizeof block);
            if (n <= 0) break;
            text.append(block, static_cast<size_t>(n));
        }
        return text;
    }

private:
    int master = -1;
    int savedError = -1;
};

// Reads (and drops) bytes, as the library reads a file: the kernel counts them for the process.
void ReadBytes(size_t bytes) {
    const int zero = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    std::string block(1 << 20, '\0');
    for (ssize_t n = 0; bytes > 0 && (n = read(zero, block.data(), std::min(bytes, block.size()))) > 0;)
        bytes -= static_cast<size_t>(n);
    close(zero);
}

// The progress line tells how far each of the two passes over the file has come, from the bytes the
// process has read since the call began: the first pass, then the second (records), held at the file's size,
// both cut to a tenth of a megabyte alike so that a pass read whole shows its total; the time, and the
// records that a stepwise loop counts.
TEST_F(ValidateHostTest, ProgressTellsEachPassInMegabytesRead) {
    std::atomic<long> records{1200};
    for (const bool stepwise : {false, true}) {
        SCOPED_TRACE(stepwise ? "stepwise" : "whole file");
        CONSOLE console;
        // A file of 2.35 MB: 1.2 MB of the first pass read, then 1.0 MB of the second, then more than the file.
        PROGRESS progress(console, "file.xml", 2350000, stepwise ? &records : nullptr);
        const std::string counted = stepwise ? " (1200 records)" : "";
        ReadBytes(1200000);
        EXPECT_EQ(progress.Line(3), "file.xml: first pass, 1.2 of 2.3 MB read" + counted + ", 3 s");
        ReadBytes(2150000);
        EXPECT_EQ(progress.Line(4), "file.xml: second pass (records), 1.0 of 2.3 MB read" + counted + ", 4 s");
        ReadBytes(10000000);
        EXPECT_EQ(progress.Line(5), "file.xml: second pass (records), 2.3 of 2.3 MB read" + counted + ", 5 s");
    }
}

// The line appears once a file takes more than a second, printable, and is gone when the reading is over;
// it is never drawn where standard error is no terminal or the report is silent.
TEST_F(ValidateHostTest, ProgressOnATerminalOnlyAndClearedAtTheEnd) {
    TERMINAL_ON_STDERR terminal;
    ASSERT_TRUE(terminal.Ready());
    CONSOLE console;
    ASSERT_TRUE(console.ProgressWanted());
    std::string shown;
    {
        PROGRESS progress(console, "file\x1b.xml", 3000000, nullptr);
        ReadBytes(2000000);
        // However long the thread takes to come round to it.
        for (int tries = 0; tries < 600 && !Contains(shown, "\rfile\\x1B.xml: first pass, 2.0 of 3.0 MB read, "); ++tries)
            shown += terminal.Read();
    }
    shown += terminal.Read();
    EXPECT_TRUE(Contains(shown, "\rfile\\x1B.xml: first pass, 2.0 of 3.0 MB read, ")) << shown;
    EXPECT_FALSE(Contains(shown, " MB read, 0 s")) << "nothing within the first second";
    // The last thing on the line is blanks: the progress is gone.
    const size_t lastLine = shown.rfind('\r', shown.size() - 2);
    ASSERT_NE(lastLine, std::string::npos);
    EXPECT_EQ(shown.find_first_not_of(" \r", lastLine), std::string::npos) << shown.substr(lastLine);
    console.SetQuiet(QUIET_SILENT);
    EXPECT_FALSE(console.ProgressWanted());

    // Standard error into a file: no progress thread, nothing written, however long the file takes.
    const int saved = dup(STDERR_FILENO);
    const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);
    {
        CONSOLE quiet;
        EXPECT_FALSE(quiet.ProgressWanted());
        PROGRESS progress(quiet, "file.xml", 1000, nullptr);
        EXPECT_EQ(progress.Line(2), "file.xml: first pass, 0.0 of 0.0 MB read, 2 s");
    }
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(ReadFileBytes("stderr.txt"), "");
}

}  // namespace
