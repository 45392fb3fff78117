// What the example host can tell of a submission file from outside the library, which answers only with a
// count or -1 or -2: where its XML stops the library. It reads the file with
// expat as the library's reader does (encoding "US-ASCII", a document type left unread, the parser's memory
// limit), so that it stops where the library stopped, with the place and text of the XML error. It never
// calls the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What a reading of the submission with expat found.
struct XML_SCAN {
    bool opened = false;      // the file could be opened
    bool failed = false;      // expat stopped at an error: line, column and text tell where and why
    unsigned long line = 0;   // from 1
    unsigned long column = 0; // from 1, in bytes
    std::string text;         // expat's own text for the error
    bool overLimit = false;   // no error of XML: the file needs more than the parser's memory limit there
    bool refused = false;     // no error of XML: the library's syntax pass refuses what stands there (a
                              // document type with an internal subset, nesting or markup beyond its limits)
    std::string topElement;   // the name of the top element, "" when none was read
    bool rootEnded = false;   // the end tag of the top element was reached

    // "line 12, column 9: mismatched tag"
    std::string Place() const;
    // The place as a cause of its own: "not well formed: line 3, column 1: undefined entity", or the place
    // of the memory limit.
    std::string Reason() const;
};

// How much of the file a scan reads, as the library reads it: up to the top element's start tag, which is
// where a run refuses a file; up to the top element's end, which is where the record reader stops; or the
// whole document, as the syntax pass reads it.
enum SCAN_EXTENT { SCAN_TOP, SCAN_RECORDS, SCAN_DOCUMENT };

// Reads the file as the library's record reader does and stops at the first error or at the scan's extent.
// What the library's syntax pass refuses before that reader runs stops it too: a document type with an
// internal subset, a processing instruction other than the XML declaration, more elements open at once than
// RAVOK_XML_NESTING_LIMIT, a piece of markup longer than RAVOK_XML_MARKUP_LIMIT (measured as it is read, as
// the library does, where expat would first take all of it into memory). A file that cannot be read to its
// end tells nothing: the scan stops there without an error.
XML_SCAN ScanSubmission(const std::string& path, SCAN_EXTENT extent = SCAN_RECORDS);

// The name of the top element the library reads records from.
extern const char* const SUBMISSION_ROOT_ELEMENT;
// The library reads files below this size only: its file positions are 32-bit.
constexpr int64_t SUBMISSION_SIZE_LIMIT = INT64_C(1) << 31;

// Why the syntax pass found a file not well formed, as far as the host can tell ("not well formed: line 3,
// column 1: no element found"); "" when it cannot (the library's own texts then say it).
std::string SyntaxReason(const std::string& submission);

// The texts of the library's syntax check in a result file (fd), made to name the submission as the user gave
// it where they name the open file that the library read (path); the first `most` of them. Only a small
// regular file is rewritten; none when it cannot be read.
std::vector<std::string> NamedSyntaxTexts(int fd, const std::string& path, const std::string& name, size_t most);

// That the process may open too few files at once for the library to run (and how to mend it), or "" when
// the limit is high enough.
std::string OpenFileLimit();
