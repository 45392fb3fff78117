// The example host's own pieces, without the library: reading a result file's rows back, the summary by
// rule, the reasons it gives for a file the library refused or did not read to its end, and the progress
// line, which appears on a terminal only and is gone when the reading is over.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "include/ravok.h"
#include "support/temp_dir.h"
#include "tools/validate_host/console.h"
#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/message_tally.h"
#include "tools/validate_host/progress.h"

namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class ValidateHostTest : public TempDirTest {};

// The rows as the library's CSV writer writes them: a field is quoted when it holds a comma, a quote or a
// line end, and a quote inside is doubled.
TEST_F(ValidateHostTest, ResultRowsAreReadBackWholeWhateverTheirTextsHold) {
    WriteFileBytes("rows.csv",
                   "FAC,P1,1,Age,3,704,plain text\r\n"
                   "\"F,A\",P2,2,Sex,1,20070,\"a \"\"quoted\"\", text, with commas\"\r\n"
                   "FAC,P3,3,Tag,2,12005,\"two\r\nlines\"\r\n"
                   "9999999999,9999999999,99999,,1,9903,last row without a line end");
    std::vector<RESULT_ROW> rows;
    ASSERT_TRUE(ReadResultRows("rows.csv", [&](const RESULT_ROW& row) { rows.push_back(row); }));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].Level(), 3);
    EXPECT_EQ(rows[0].Rule(), 704);
    EXPECT_EQ(rows[0].Text(), "plain text");
    EXPECT_EQ(rows[1].columns[0], "F,A");
    EXPECT_EQ(rows[1].Text(), "a \"quoted\", text, with commas");
    EXPECT_EQ(rows[1].Rule(), 20070);
    EXPECT_EQ(rows[2].Text(), "two\r\nlines");
    EXPECT_EQ(rows[3].columns[3], "");
    EXPECT_EQ(rows[3].Rule(), 9903);
    EXPECT_EQ(rows[3].Text(), "last row without a line end");
    EXPECT_FALSE(ReadResultRows("missing.csv", [](const RESULT_ROW&) {}));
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

    EXPECT_EQ(one.Total(), 9);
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

// Each reason for which the library refuses a file, told in the order the library meets them, and whether
// it had made its result file by then: it has when it stopped at the top element, after its syntax pass (an
// XML error in the root's start tag is named as not well formed, also one that a document type hides from
// expat). A result file that is not there yet is no reason: it is put in place after the run.
TEST_F(ValidateHostTest, RefusalReasons) {
    WriteFileBytes("good.xml", "<VudeRecords><R/></VudeRecords>");
    WriteFileBytes("other.xml", "<?xml version=\"1.0\"?><Records><R/></Records>");
    WriteFileBytes("duplicate.xml", "<?xml version=\"1.0\"?>\n<VudeRecords V=\"2.1\" V=\"3\"><R/></VudeRecords>");
    WriteFileBytes("entity.xml", "<?xml version=\"1.0\"?>\n<!DOCTYPE VudeRecords SYSTEM \"vude.dtd\">\n"
                                 "<VudeRecords VUDEVersion=\"2.&x;1\"><R/></VudeRecords>");
    WriteFileBytes("huge.xml", "<VudeRecords>");
    std::filesystem::resize_file("huge.xml", SUBMISSION_SIZE_LIMIT);
    WriteFileBytes("not_a_directory", "");
    const struct {
        std::string submission, result, temp, reason;
        bool stoppedAtTop;
    } cases[] = {
        {"good.xml", "good.xml", Dir(), "the result file good.xml is the submission itself", false},
        {"good.xml", Dir() + "/none/r.csv", Dir(),
         "the result file " + Dir() + "/none/r.csv cannot be written: its directory " + Dir() + "/none does not exist",
         false},
        {"good.xml", "not_a_directory/r.csv", Dir(), "the result file not_a_directory/r.csv cannot be written: Not a "
                                                     "directory", false},
        {"huge.xml", "r.csv", Dir(), "the file is 2 GB or more (2147483648 bytes)", false},
        {"good.xml", "r.csv", File("not_a_directory"), "the temporary directory " + File("not_a_directory") +
                                                           " takes no scratch file: Not a directory", false},
        {"other.xml", "r.csv", Dir(), "its top element is \"Records\", not \"VudeRecords\"", true},
        {"other.xml", "", Dir(), "its top element is \"Records\", not \"VudeRecords\"", true},
        {"duplicate.xml", "r.csv", Dir(), "not well formed: line 2, column 22: duplicate attribute", true},
        {"entity.xml", "r.csv", Dir(), "not well formed: line 3, column 1: undefined entity", true},
        {"entity.xml", "", Dir(), "not well formed: line 3, column 1: undefined entity", true},
        {"good.xml", "r.csv", Dir(), "for a reason the program cannot tell", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.submission + " " + c.result + " " + c.temp);
        const REFUSAL refusal = RefusalReason(c.submission, c.result, c.temp);
        EXPECT_TRUE(Contains(refusal.reason, c.reason)) << refusal.reason;
        EXPECT_EQ(refusal.stoppedAtTop, c.stoppedAtTop);
    }
    EXPECT_FALSE(FileExists("r.csv"));
    // The probes leave nothing behind.
    for (const auto& entry : std::filesystem::directory_iterator(Dir()))
        EXPECT_NE(entry.path().filename().string().rfind("vude_validate_probe", 0), 0u) << entry.path();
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
    EXPECT_TRUE(Contains(stepwise, "or a scratch file of the run that failed in the temporary directory " + Dir()))
        << stepwise;
    EXPECT_EQ(BreakOffReason("mismatched.xml", Dir()), "line 2, column 10: mismatched tag");
    EXPECT_EQ(BreakOffReason("gone.xml"), "the file can no longer be opened");

    EXPECT_EQ(SyntaxReason("gone.xml"), "it does not exist");
    EXPECT_EQ(SyntaxReason(Dir()), "it is a directory");
    EXPECT_EQ(SyntaxReason("empty.xml"), "not well formed: line 1, column 1: no element found");
    EXPECT_EQ(SyntaxReason("after_root.xml"), "");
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

// The library reads the file with pread, which leaves the descriptor's position alone: the position the
// progress line shows is where the library's reads through that descriptor ended.
TEST_F(ValidateHostTest, ReadPositionFollowsPreadThroughTheWatchedDescriptor) {
    WriteFileBytes("file.xml", std::string(10000, 'x'));
    const int fd = open("file.xml", O_RDONLY);
    const int other = open("file.xml", O_RDONLY);
    ASSERT_GE(fd, 0);
    char block[100];
    EXPECT_EQ(LibraryReadPosition(fd, 0), 0);
    ASSERT_EQ(pread(fd, block, sizeof block, 4000), 100);
    EXPECT_EQ(LibraryReadPosition(fd, 0), 4100);
    ASSERT_EQ(pread(other, block, sizeof block, 9000), 100);
    EXPECT_EQ(LibraryReadPosition(fd, 0), 4100) << "another descriptor's reads do not count";
    EXPECT_EQ(LibraryReadPosition(fd, 5000), 5000) << "plain reads move the descriptor's own position";
    ASSERT_EQ(pread(fd, block, sizeof block, 0), 100);
    EXPECT_EQ(LibraryReadPosition(fd, 0), 100) << "a new pass from the start is seen going back";
    EXPECT_EQ(LibraryReadPosition(other, 0), 0) << "a new descriptor starts anew";
    close(fd);
    close(other);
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

// The progress line watches the descriptor through which the file is read, as the library reads it: a
// first pass through the whole file ("checking"), then the records pass, whose records it counts itself.
TEST_F(ValidateHostTest, ProgressOnATerminalOnlyAndClearedAtTheEnd) {
    std::string xml = "<VudeRecords>";
    for (int i = 0; i < 2000; ++i) xml += "<Record><PatientId>P" + std::to_string(i) + "</PatientId></Record>\n";
    xml += "</VudeRecords>";
    WriteFileBytes("file.xml", xml);

    // Reads the file as the library does: the syntax pass in one go, then the records slowly, in blocks;
    // with plain reads, or with pread, which the library uses and which leaves the position alone.
    auto readLikeTheLibrary = [&](bool positioned = false) {
        const int first = open("file.xml", O_RDONLY);
        std::vector<char> block(xml.size());
        ASSERT_EQ(read(first, block.data(), block.size()), static_cast<ssize_t>(xml.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        close(first);
        const int second = open("file.xml", O_RDONLY);
        for (size_t done = 0; done < xml.size(); done += 4096) {
            ASSERT_GT(positioned ? pread(second, block.data(), 4096, static_cast<off_t>(done))
                                 : read(second, block.data(), 4096),
                      0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1600 / (xml.size() / 4096 + 1)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        close(second);
    };

    for (const bool positioned : {false, true}) {
        SCOPED_TRACE(positioned ? "pread" : "read");
        TERMINAL_ON_STDERR terminal;
        ASSERT_TRUE(terminal.Ready());
        CONSOLE console;
        ASSERT_TRUE(console.ProgressWanted());
        {
            PROGRESS progress(console, "file.xml", "file.xml", nullptr);
            readLikeTheLibrary(positioned);
        }
        const std::string shown = terminal.Read();
        EXPECT_TRUE(Contains(shown, "\rfile.xml: ")) << shown;
        EXPECT_TRUE(Contains(shown, " records, ")) << shown;
        EXPECT_TRUE(Contains(shown, " MB, ")) << shown;
        EXPECT_TRUE(Contains(shown, " MB/s")) << shown;
        // The records and the megabytes move while the file is read.
        EXPECT_FALSE(Contains(shown, "\rfile.xml: 0 records, 0.0 of 0.1 MB")) << shown;
        EXPECT_TRUE(Contains(shown, " of 0.1 MB")) << shown;
        EXPECT_TRUE(Contains(shown, "0.1 of 0.1 MB")) << shown;
        // A count is written as the summary writes it, without grouping its digits.
        long most = 0;
        const std::string lead = "\rfile.xml: ";
        for (size_t at = shown.find(lead); at != std::string::npos; at = shown.find(lead, at + 1)) {
            const size_t start = at + lead.size();
            const size_t end = shown.find_first_not_of("0123456789,", start);
            if (end == start || end == std::string::npos || shown.compare(end, 7, " record") != 0) continue;
            const std::string digits = shown.substr(start, end - start);
            EXPECT_EQ(digits.find(','), std::string::npos) << digits;
            most = std::max(most, std::stol(digits));
        }
        EXPECT_GE(most, 1000);
        // The last thing on the line is blanks: the progress is gone.
        const size_t lastLine = shown.rfind('\r', shown.size() - 2);
        ASSERT_NE(lastLine, std::string::npos);
        EXPECT_EQ(shown.find_first_not_of(" \r", lastLine), std::string::npos) << shown.substr(lastLine);

        // Silent: no progress even on a terminal.
        console.SetQuiet(QUIET_SILENT);
        EXPECT_FALSE(console.ProgressWanted());
    }

    // Standard error into a file: no progress thread, nothing written.
    const int saved = dup(STDERR_FILENO);
    const int file = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(file, STDERR_FILENO);
    close(file);
    {
        CONSOLE console;
        EXPECT_FALSE(console.ProgressWanted());
        PROGRESS progress(console, "file.xml", "file.xml", nullptr);
        readLikeTheLibrary();
    }
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(ReadFileBytes("stderr.txt"), "");
}

}  // namespace
