// Why the library did not read a submission file to its end, told from outside the library: the library
// answers only with a count or -1 or -2, so the example host looks at the file and the directories itself.
// It reads the file with expat as the library's reader does (encoding "US-ASCII", a document type left
// unread, the parser's memory limit, up to the end of the top element), so that it stops where the
// library stopped, with the place and text of the XML error, and tests in turn each reason for which the
// library refuses a file. It never calls the library and never writes anything but its own probe files,
// which it removes.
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

// Reads the file as the library's record reader does and stops at the first error or at the end of the
// top element; with topOnly, already at the top element's start tag. What the library's syntax pass refuses
// before that reader runs stops it too: a document type with an internal subset, more elements open at once
// than RAVOK_XML_NESTING_LIMIT, a piece of markup longer than RAVOK_XML_MARKUP_LIMIT (measured as it is
// read, as the library does, where expat would first take all of it into memory).
XML_SCAN ScanSubmission(const std::string& path, bool topOnly = false);

// The name of the top element the library reads records from.
extern const char* const SUBMISSION_ROOT_ELEMENT;
// The library reads files below this size only: its file positions are 32-bit.
constexpr int64_t SUBMISSION_SIZE_LIMIT = INT64_C(1) << 31;

// Why the library refused a file (answered -1 before it read any record).
struct REFUSAL {
    // Always one: the last is that none of the known ones holds.
    std::string reason;
    // The file passed the library's syntax pass and the reader stopped at its top element (another one, or
    // an XML error in its start tag): a whole-file call has made its result file then, and left it empty.
    bool stoppedAtTop = false;
};

// The reasons tested in the order the library meets them. resultPath is "" for a stepwise run, which writes
// no result file.
REFUSAL RefusalReason(const std::string& submission, const std::string& resultPath, const std::string& tempDir);

// Whether the library could write the result file at path: "" when it can (a file that no other process
// holds, or a new one in a directory that takes it), else why not. It makes nothing.
std::string ResultFileProblem(const std::string& path);

// Why a file that the library began to read was not read to its end: the XML error that expat finds at the
// same place, else a read error. tempDir is given for a stepwise run, whose -1 may also be a scratch file of
// the run that failed (the whole-file call answers -1 for that, not a count): "" when that cannot be.
std::string BreakOffReason(const std::string& submission, const std::string& tempDir = "");

// Whether the device that holds path has too little room for a write: less than a few blocks free for the
// process; false when it cannot be told. Only a system call: safe in a signal handler.
bool DeviceFull(const char* path);

// The cause of a run whose scratch file failed on a full device in tempDir.
std::string FullTemporaryDevice(const std::string& tempDir);

// Why the first pass found a file missing or not well formed, as far as the host can tell ("it does not
// exist", "not well formed: line 3, column 1: no element found"); "" when it cannot (the library's own texts
// then say it).
std::string SyntaxReason(const std::string& submission);

// The texts of the library's syntax check that a result file holds, at most `most` of them, as the report
// shows them (Printable), with the path of a copy that the library read (standard input's) named as the
// report names it; none when the file cannot be read.
std::vector<std::string> SyntaxTexts(const std::string& resultPath, size_t most, const std::string& copy = "",
                                     const std::string& copyName = "");
// A result file of the syntax check's texts made to name the copy that the library read as the report names
// it: the copy is gone after the run. Only a small regular file is rewritten; false when it could not be.
bool NameCopyInSyntaxTexts(const std::string& resultPath, const std::string& copy, const std::string& copyName);

// That the process may open too few files at once for the library to run (and how to mend it), or "" when
// the limit is high enough.
std::string OpenFileLimit();

// Whether two paths name one existing file.
bool SameFile(const std::string& first, const std::string& second);
