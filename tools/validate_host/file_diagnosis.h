// Why a submission's run ended where it did, told from outside the library, which answers only with a count
// or -1 or -2: whether the run reached a verdict on the file (read to its end, or stopped by the file
// itself), the only end after which a result is put in place; and where its XML stops the library, read with
// expat as the library's reader reads it (encoding "US-ASCII", a document type left unread, the parser's
// memory limit). It never calls the library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/validate_host/run_end.h"
#include "tools/validate_host/submission.h"

// What a reading of the submission with expat found.
struct XML_SCAN {
    bool failed = false;      // expat stopped at an error: line, column and text tell where and why
    unsigned long line = 0;   // from 1
    unsigned long column = 0; // from 1, in bytes
    std::string text;         // expat's own text for the error
    bool overLimit = false;   // no error of XML: the file needs more than the parser's memory limit there
    bool refused = false;     // no error of XML: the library's syntax pass refuses what stands there (a
                              // document type with an internal subset, nesting or markup beyond its limits)
    std::string topElement;   // the name of the top element, "" when none was read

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

// Reads the file as the library's record reader does, to the first error or the scan's extent, and stops
// too where the syntax pass refuses: an internal subset, a processing instruction, nesting deeper than
// RAVOK_XML_NESTING_LIMIT, markup longer than RAVOK_XML_MARKUP_LIMIT (measured as it is read). A file that
// cannot be read to its end tells nothing: the scan stops there without an error.
XML_SCAN ScanSubmission(const std::string& path, SCAN_EXTENT extent = SCAN_RECORDS);

// The name of the top element the library reads records from.
extern const char* const SUBMISSION_ROOT_ELEMENT;
// The library reads files below this size only: its file positions are 32-bit.
constexpr int64_t SUBMISSION_SIZE_LIMIT = INT64_C(1) << 31;

// Why the syntax pass found a file not well formed ("not well formed: line 3, column 1: no element found"), or "".
std::string SyntaxReason(const std::string& submission);

// The first `most` texts of the library's syntax check in a small result file (fd), which is made to name
// the submission as the user gave it (name) where they name the open file that the library read (path).
std::vector<std::string> NamedSyntaxTexts(int fd, const std::string& path, const std::string& name, size_t most);

// The end of a whole-file call that answered records (a count, -1 or -2) and completed; texts: those of its
// syntax check; tempDir: the temporary directory of the run's scratch files; rowsIn: the result's directory
// where the library writes the rows there ("" when they are in the scratch directory).
RUN_END WholeFileEnd(int32_t records, bool completed, const std::vector<std::string>& texts,
                     const SUBMISSION& submission, const std::string& tempDir, const std::string& rowsIn);

// The end of a stepwise run: answer is the start's when not 0, else the last step's (-2: the end of the records).
RUN_END StepwiseEnd(int16_t answer, bool started, const SUBMISSION& submission, const std::string& tempDir);
