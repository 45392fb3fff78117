// Finding why a submission file was not read to its end, and whether its run reached a verdict.
#include "tools/validate_host/file_diagnosis.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/memory/counted_heap.h"
#include "include/ravok.h"

const char* const SUBMISSION_ROOT_ELEMENT = "VudeRecords";

namespace {

// The encoding the library's reader gives expat in place of the file's own declaration.
const char READER_ENCODING[] = "US-ASCII";
// The library's reader parses blocks of this size, a longer token in one read into expat's buffer: read the
// same way, the file takes the same parser memory at the same place.
constexpr int64_t READER_BLOCK = 4096;
constexpr int64_t READER_LONGEST_READ = INT64_C(1) << 30;

// expat's memory, counted against the library's limit as the library counts it. One scan at a time.
struct SCAN_BUDGET {
    static size_t Limit() { return RAVOK_XML_PARSER_MEMORY_LIMIT; }
};
using SCAN_MEMORY = COUNTED_HEAP<SCAN_BUDGET>;
const XML_Memory_Handling_Suite SCAN_MEMORY_SUITE = {SCAN_MEMORY::Allocate, SCAN_MEMORY::Reallocate,
                                                     SCAN_MEMORY::Free};

struct SCAN_STATE {
    XML_Parser parser;
    XML_SCAN* scan;
    long depth;
    SCAN_EXTENT extent;
    bool documentType;
};

// The pieces of markup that the library's syntax pass measures, from the "<" of a tag, comment, declaration
// or document type through its ">" (quoted values may hold a ">"), and from the "&" of a reference through
// its ";", in bytes as the library reads them: a CR LF pair counts one. Text and CDATA sections are not
// markup. Fed the bytes of the file in order, as they are read.
class MARKUP_METER {
public:
    // The number of the bytes given that the library reads before it refuses a piece of markup as too long:
    // size when it refuses none among them.
    size_t Read(const char* bytes, size_t size) {
        for (size_t i = 0; i < size; ++i) {
            const char byte = bytes[i];
            if (Step(byte)) return i;
            if (byte == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
            afterCr = byte == '\r';
        }
        return size;
    }
    // Where the piece that is too long starts.
    unsigned long startLine = 0;
    unsigned long startColumn = 0;

private:
    enum STATE : uint8_t { TEXT, OPENED, TAG, QUOTED, COMMENT, CDATA, DECLARATION, REFERENCE };
    static constexpr std::string_view COMMENT_OPEN = "!--";
    static constexpr std::string_view CDATA_OPEN = "![CDATA[";

    // One byte: true when the piece it belongs to passes the limit with it.
    bool Step(char byte) {
        switch (state) {
            case TEXT:
                if (byte == '<' || byte == '&') Start(byte == '<' ? OPENED : REFERENCE);
                return false;
            case CDATA:
                if (byte == '>' && marks >= 2) state = TEXT;
                marks = byte == ']' ? marks + 1 : 0;
                return false;
            case OPENED:
                // "<!--" opens a comment, "<![CDATA[" a CDATA section, "<?" the declaration; else a tag or
                // the document type.
                head += byte;
                if (head == COMMENT_OPEN) state = COMMENT;
                else if (head == CDATA_OPEN) state = CDATA;
                else if (head == "?") state = DECLARATION;
                else if (!CDATA_OPEN.starts_with(head) && !COMMENT_OPEN.starts_with(head)) state = TAG;
                if (state == TAG) return Tag(byte);
                break;
            case TAG:
                return Tag(byte);
            case QUOTED:
                if (byte == quote) state = TAG;
                break;
            case COMMENT:
                if (byte == '>' && marks >= 2) return End();
                marks = byte == '-' ? marks + 1 : 0;
                break;
            case DECLARATION:
                if (byte == '>' && marks > 0) return End();
                marks = byte == '?' ? 1 : 0;
                break;
            case REFERENCE:
                if (byte == ';') return End();
                break;
        }
        return Count(byte);
    }
    void Start(STATE next) {
        state = next;
        length = 1;
        marks = 0;
        head.clear();
        startLine = line;
        startColumn = column;
    }
    bool Tag(char byte) {
        if (byte == '>') return End();
        if (byte == '"' || byte == '\'') {
            quote = byte;
            state = QUOTED;
        }
        return Count(byte);
    }
    bool End() {
        const bool tooLong = Count('>');
        state = TEXT;
        return tooLong;
    }
    bool Count(char byte) {
        if (!(byte == '\n' && afterCr)) ++length;
        return length > RAVOK_XML_MARKUP_LIMIT;
    }

    STATE state = TEXT;
    int64_t length = 0;
    int marks = 0;  // "-" before a comment's end, "]" before a CDATA section's, "?" before the declaration's
    char quote = 0;
    std::string head;  // what follows the "<" until it tells the kind of markup
    unsigned long line = 1;
    unsigned long column = 1;
    bool afterCr = false;
};

void Fail(SCAN_STATE* state, const std::string& text) {
    state->scan->failed = true;
    state->scan->line = XML_GetCurrentLineNumber(state->parser);
    state->scan->column = XML_GetCurrentColumnNumber(state->parser) + 1;
    state->scan->text = text;
    XML_StopParser(state->parser, XML_FALSE);
}

// The library reads a document without its (external) document type, so that a reference to an entity not
// XML's own is an undefined entity, placed where expat places it without one: at the start of a tag for
// one in an attribute value, whose form expat has checked; the tag is whole in expat's buffer meanwhile.
bool UndeclaredReferenceInTag(XML_Parser parser) {
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(parser);
    if (context == nullptr || count <= 0 || offset < 0 || offset + count > size) return false;
    const char* p = context + offset;
    const char* const end = p + count;
    while ((p = static_cast<const char*>(memchr(p, '&', static_cast<size_t>(end - p)))) != nullptr) {
        const char* const name = ++p;
        const char* const semicolon = static_cast<const char*>(memchr(name, ';', static_cast<size_t>(end - name)));
        if (semicolon == nullptr) break;
        const std::string reference(name, semicolon);
        if (reference.empty() || (reference[0] != '#' && reference != "amp" && reference != "lt" && reference != "gt" &&
                                  reference != "quot" && reference != "apos"))
            return true;
        p = semicolon + 1;
    }
    return false;
}

void Refuse(SCAN_STATE* state, const std::string& text) {
    Fail(state, text);
    state->scan->refused = true;
}

void XMLCALL OnDocumentType(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int internalSubset) {
    auto* state = static_cast<SCAN_STATE*>(data);
    state->documentType = true;
    if (internalSubset != 0 && !state->scan->failed)
        Refuse(state, "a document type with an internal subset ([...]), which the library does not read");
}

void XMLCALL OnSkippedEntity(void* data, const XML_Char*, int) {
    auto* state = static_cast<SCAN_STATE*>(data);
    if (!state->scan->failed) Fail(state, XML_ErrorString(XML_ERROR_UNDEFINED_ENTITY));
}

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
    auto* state = static_cast<SCAN_STATE*>(data);
    if (state->scan->failed) return;
    if (state->documentType && UndeclaredReferenceInTag(state->parser)) {
        Fail(state, XML_ErrorString(XML_ERROR_UNDEFINED_ENTITY));
        return;
    }
    if (state->depth >= RAVOK_XML_NESTING_LIMIT) {
        char text[96];
        snprintf(text, sizeof text, "nesting deeper than the library's limit of %d elements", RAVOK_XML_NESTING_LIMIT);
        Refuse(state, text);
        return;
    }
    if (state->depth++ == 0) {
        state->scan->topElement = name;
        // The library reads nothing of a file whose top element is another one.
        if (state->extent == SCAN_TOP || strcmp(name, SUBMISSION_ROOT_ELEMENT) != 0)
            XML_StopParser(state->parser, XML_FALSE);
    }
}

// What the library's reader makes of a byte that expat stops at, or "" when it is no byte of its own kind.
std::string ByteText(unsigned char byte) {
    if (byte < 0x80 && (byte >= 0x20 || byte == '\t' || byte == '\n' || byte == '\r')) return "";
    char text[128];
    snprintf(text, sizeof text, "byte 0x%02X: %s", static_cast<unsigned>(byte),
             byte >= 0x80 ? "only US-ASCII is read (a byte order mark, or a letter in another encoding?)"
                          : "a control character, which is no text of XML");
    return text;
}

// Expat reads character references; the library's reader refuses them. The raw text of the event tells.
void XMLCALL OnText(void* data, const XML_Char*, int) {
    auto* state = static_cast<SCAN_STATE*>(data);
    if (state->scan->failed) return;
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(state->parser, &offset, &size);
    if (context != nullptr && offset + 1 < size && context[offset] == '&' && context[offset + 1] == '#')
        Fail(state, "a character reference (&#...;): the library reads none, only US-ASCII text");
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    auto* state = static_cast<SCAN_STATE*>(data);
    // expat still delivers the end of an empty element whose start was stopped at.
    if (state->scan->failed) return;
    if (--state->depth == 0) {
        // Nothing after the top element's end is read by the library's reader; its syntax pass reads on.
        if (state->extent != SCAN_DOCUMENT) XML_StopParser(state->parser, XML_FALSE);
    }
}

// The library's syntax pass knows the XML declaration and no other processing instruction.
void XMLCALL OnInstruction(void* data, const XML_Char*, const XML_Char*) {
    auto* state = static_cast<SCAN_STATE*>(data);
    if (!state->scan->failed)
        Refuse(state, "a processing instruction (<?...?>) other than the XML declaration, which the library does not "
                      "read");
}

// The error that stopped expat, unless it was a stop of the scan's own.
void NoteParserError(XML_Parser parser, XML_SCAN* scan) {
    const XML_Error code = XML_GetErrorCode(parser);
    if (code == XML_ERROR_ABORTED) return;
    scan->failed = true;
    scan->line = XML_GetCurrentLineNumber(parser);
    scan->column = XML_GetCurrentColumnNumber(parser) + 1;
    scan->text = XML_ErrorString(code);
    if (code == XML_ERROR_NO_MEMORY && SCAN_MEMORY::refused) {
        char text[160];
        snprintf(text, sizeof text,
                 "the file needs more than the %d MiB the library's XML parser may take (a great many distinct "
                 "element and attribute names?)",
                 static_cast<int>(RAVOK_XML_PARSER_MEMORY_LIMIT >> 20));
        scan->text = text;
        scan->overLimit = true;
    }
    // A byte outside US-ASCII, or a control character, is named: the terminal would not show it.
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(parser, &offset, &size);
    if (code == XML_ERROR_INVALID_TOKEN && context != nullptr && offset < size) {
        const std::string byte = ByteText(static_cast<unsigned char>(context[offset]));
        if (!byte.empty()) scan->text = byte;
    }
}

// The text with every occurrence of path replaced by name.
std::string Renamed(std::string text, const std::string& path, const std::string& name) {
    for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
        text.replace(at, path.size(), name);
    return text;
}

// The syntax check writes a few short texts; a larger file is no such result file.
constexpr off_t SYNTAX_TEXTS_LARGEST = 65536;

RUN_END Verdict(const std::string& cause, bool emptyAtTop = false) {
    return RUN_END{true, EXIT_NOT_READ, cause, emptyAtTop};
}

// Missing or not well formed (-2), or a refusal: no verdict where the library could not open the file it
// holds again (a writer's lock keeps it out; its permissions, which the kernel checks anew, no longer let it;
// unopened: its syntax check says it could not).
RUN_END Unopened(const SUBMISSION& submission, bool unopened) {
    if (Locked(submission)) return NoVerdict(EXIT_NOT_READ, LOCKED);
    const int error = Reopened(submission);
    if (error == 0 && !unopened) return Verdict("");
    return NoVerdict(EXIT_NOT_READ, NOT_REOPENED + (error != 0 ? std::string(": ") + strerror(error) : ""));
}

// A scratch file, or the result file, that could not be written: the program cannot tell a full device
// from another failure once the library has deleted its scratch files. rowsIn: the result's directory,
// where the library writes its rows ("" for the scratch directory).
std::string FailedWrite(const std::string& tempDir, bool result, const std::string& rowsIn = "") {
    const std::string in = rowsIn.empty() ? "" : " in the directory " + rowsIn;
    return (result ? "the result file" + in + " or " : std::string()) + "a scratch file in the temporary directory " +
           tempDir + " could not be written (a full device or an I/O error)";
}

// The program's descriptors are too few for the library, or a write failed: the environment's.
RUN_END EnvironmentEnded(const std::string& otherwise) {
    const std::string limit = OpenFileLimit();
    return NoVerdict(EXIT_UNUSABLE, limit.empty() ? otherwise : limit);
}

// Refused before any record (-1), for the reasons the library meets in this order.
RUN_END Refused(const SUBMISSION& submission, const std::string& tempDir, bool result, const std::string& rowsIn) {
    if (submission.opened.st_size >= SUBMISSION_SIZE_LIMIT)
        return NoVerdict(EXIT_NOT_READ, "the file is 2 GB or more (" + std::to_string(submission.opened.st_size) +
                                            " bytes): the library reads files below " +
                                            std::to_string(SUBMISSION_SIZE_LIMIT) + " bytes");
    const RUN_END unopened = Unopened(submission, false);
    if (!unopened.verdict) return unopened;
    const XML_SCAN scan = ScanSubmission(submission.path, SCAN_TOP);
    if (!scan.topElement.empty() && scan.topElement != SUBMISSION_ROOT_ELEMENT)
        return Verdict("its top element is \"" + scan.topElement + "\", not \"" + SUBMISSION_ROOT_ELEMENT + "\"", true);
    if (scan.failed && scan.topElement.empty()) return Verdict(scan.Reason(), true);
    return EnvironmentEnded(FailedWrite(tempDir, result, rowsIn));
}

// A reading that broke off: a verdict when the file itself is not well formed at a place. tempDir: "" for a
// whole-file call, whose scratch files that fail make it answer -1, not a count.
RUN_END BrokenOff(const SUBMISSION& submission, const std::string& tempDir) {
    const XML_SCAN scan = ScanSubmission(submission.path);
    if (scan.failed) return Verdict(scan.Place());
    const std::string readError =
        "a read error (the file was not well formed where the library read it, or it changed while it was read)";
    if (!OpenFileLimit().empty() || !tempDir.empty())
        return EnvironmentEnded(readError + ", or " + FailedWrite(tempDir, false));
    return NoVerdict(EXIT_NOT_READ, readError);
}

}  // namespace

std::string XML_SCAN::Place() const {
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": " + text;
}

std::string XML_SCAN::Reason() const {
    return overLimit || refused ? Place() : "not well formed: " + Place();
}

XML_SCAN ScanSubmission(const std::string& path, SCAN_EXTENT extent) {
    XML_SCAN scan;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return scan;
    SCAN_MEMORY::Reset();
    // Set up as the library's reader sets up its parser: reset, and the encoding given apart.
    XML_Parser parser = XML_ParserCreate_MM(READER_ENCODING, &SCAN_MEMORY_SUITE, nullptr);
    if (parser != nullptr && (XML_ParserReset(parser, nullptr) != XML_TRUE ||
                              XML_SetEncoding(parser, READER_ENCODING) != XML_STATUS_OK)) {
        XML_ParserFree(parser);
        parser = nullptr;
    }
    if (parser == nullptr) {
        fclose(file);
        return scan;
    }
    SCAN_STATE state{parser, &scan, 0, extent, false};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    XML_SetSkippedEntityHandler(parser, OnSkippedEntity);
    XML_SetStartDoctypeDeclHandler(parser, OnDocumentType);
    XML_SetProcessingInstructionHandler(parser, OnInstruction);
    MARKUP_METER meter;
    char block[READER_BLOCK];
    int64_t fed = 0;
    for (bool first = true;; first = false) {
        const int64_t pending = fed - static_cast<int64_t>(XML_GetCurrentByteIndex(parser));
        char* into = block;
        int64_t size = READER_BLOCK;
        if (pending > READER_BLOCK) {
            size = std::min(pending, READER_LONGEST_READ);
            into = static_cast<char*>(XML_GetBuffer(parser, static_cast<int>(size)));
            if (into == nullptr) {
                NoteParserError(parser, &scan);
                break;
            }
        }
        const size_t n = fread(into, 1, static_cast<size_t>(size), file);
        // A file the program cannot read either tells nothing of its XML.
        if (ferror(file) != 0) break;
        // Expat takes a byte order mark for one whatever encoding it is given; the library's reader does not.
        if (first && n > 0 && static_cast<unsigned char>(into[0]) >= 0x80) {
            scan.failed = true;
            scan.line = scan.column = 1;
            scan.text = ByteText(static_cast<unsigned char>(into[0]));
            break;
        }
        // The bytes before a piece of markup that is too long are read still: an error there comes first.
        const size_t measured = meter.Read(into, n);
        fed += static_cast<int64_t>(measured);
        const XML_Bool final = n == 0 ? XML_TRUE : XML_FALSE;
        const XML_Status status = into == block ? XML_Parse(parser, block, static_cast<int>(measured), final)
                                                : XML_ParseBuffer(parser, static_cast<int>(measured), final);
        if (status == XML_STATUS_ERROR) {
            NoteParserError(parser, &scan);
            break;
        }
        if (measured < n) {
            char text[96];
            snprintf(text, sizeof text, "markup longer than the library's limit of %d bytes", RAVOK_XML_MARKUP_LIMIT);
            scan.failed = scan.refused = true;
            scan.line = meter.startLine;
            scan.column = meter.startColumn;
            scan.text = text;
            break;
        }
        if (n == 0) break;
    }
    XML_ParserFree(parser);
    fclose(file);
    return scan;
}

std::string SyntaxReason(const std::string& submission) {
    const XML_SCAN scan = ScanSubmission(submission, SCAN_DOCUMENT);
    return scan.failed ? scan.Reason() : "";
}

std::vector<std::string> NamedSyntaxTexts(int fd, const std::string& path, const std::string& name, size_t most) {
    struct stat status {};
    std::string text;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size > SYNTAX_TEXTS_LARGEST) return {};
    text.resize(static_cast<size_t>(status.st_size));
    if (pread(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) return {};
    const std::string named = Renamed(text, path, name);
    if (named != text && (pwrite(fd, named.data(), named.size(), 0) != static_cast<ssize_t>(named.size()) ||
                          ftruncate(fd, static_cast<off_t>(named.size())) != 0))
        return {};
    std::vector<std::string> texts;
    for (size_t at = 0; at < named.size() && texts.size() < most;) {
        const size_t end = std::min(named.find('\n', at), named.size());
        texts.push_back(named.substr(at, named.find_first_of("\r\n", at) - at));
        at = end + 1;
    }
    return texts;
}

RUN_END WholeFileEnd(int32_t records, bool completed, const std::vector<std::string>& texts,
                     const SUBMISSION& submission, const std::string& tempDir, const std::string& rowsIn) {
    // The library's syntax check says so when it could not open the file it was given.
    const bool unopened = !texts.empty() && texts[0].rfind("Unable to open file ", 0) == 0;
    if (Changed(submission)) return NoVerdict(EXIT_NOT_READ, CHANGED);
    if (records == -2) return Unopened(submission, unopened);
    if (records >= 0) return completed ? RUN_END{} : BrokenOff(submission, "");
    return Refused(submission, tempDir, true, rowsIn);
}

RUN_END StepwiseEnd(int16_t answer, bool started, const SUBMISSION& submission, const std::string& tempDir) {
    if (Changed(submission)) return NoVerdict(EXIT_NOT_READ, CHANGED);
    if (!started) return answer == -2 ? Unopened(submission, false) : Refused(submission, tempDir, false, "");
    return answer == -2 ? RUN_END{} : BrokenOff(submission, tempDir);
}
