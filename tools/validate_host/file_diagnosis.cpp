// Finding why a submission file was not read to its end, from outside the library.
#include "tools/validate_host/file_diagnosis.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/validate_host/console.h"

const char* const SUBMISSION_ROOT_ELEMENT = "VudeRecords";

namespace {

// The encoding the library's reader gives expat in place of the file's own declaration.
const char READER_ENCODING[] = "US-ASCII";
constexpr size_t SCAN_BLOCK = 1 << 16;

struct SCAN_STATE {
    XML_Parser parser;
    XML_SCAN* scan;
    long depth;
    bool topOnly;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
    auto* state = static_cast<SCAN_STATE*>(data);
    if (state->depth++ == 0) {
        state->scan->topElement = name;
        // The library reads nothing of a file whose top element is another one.
        if (state->topOnly || strcmp(name, SUBMISSION_ROOT_ELEMENT) != 0) XML_StopParser(state->parser, XML_FALSE);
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

void Fail(SCAN_STATE* state, const std::string& text) {
    state->scan->failed = true;
    state->scan->line = XML_GetCurrentLineNumber(state->parser);
    state->scan->column = XML_GetCurrentColumnNumber(state->parser) + 1;
    state->scan->text = text;
    XML_StopParser(state->parser, XML_FALSE);
}

// Expat reads character references; the library's reader refuses them. The raw text of the event tells.
void XMLCALL OnText(void* data, const XML_Char*, int) {
    auto* state = static_cast<SCAN_STATE*>(data);
    int offset = 0, size = 0;
    const char* context = XML_GetInputContext(state->parser, &offset, &size);
    if (context != nullptr && offset + 1 < size && context[offset] == '&' && context[offset + 1] == '#')
        Fail(state, "a character reference (&#...;): the library reads none, only US-ASCII text");
}

void XMLCALL OnEnd(void* data, const XML_Char*) {
    auto* state = static_cast<SCAN_STATE*>(data);
    if (--state->depth == 0) {
        // Nothing after the top element's end is read by the library.
        state->scan->rootEnded = true;
        XML_StopParser(state->parser, XML_FALSE);
    }
}

bool FileSize(const std::string& path, int64_t* size) {
    struct stat status;
    if (stat(path.c_str(), &status) != 0) return false;
    *size = status.st_size;
    return true;
}

bool IsDeviceFull(const std::string& directory) {
    struct statvfs device;
    return statvfs(directory.c_str(), &device) == 0 && device.f_bavail == 0;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Whether a file can be made in the directory and written: a probe file, created exclusively and removed.
// "" when it can, else why not.
std::string ProbeDirectory(const std::string& directory) {
    std::string probe = directory + "/vude_validate_probe_XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return strerror(errno);
    const char byte = 0;
    const bool written = write(fd, &byte, 1) == 1 && fsync(fd) == 0;
    const int error = errno;
    close(fd);
    unlink(probe.c_str());
    return written ? "" : strerror(error);
}

// Whether the result file can be opened for writing, without making it: "" when it can or is not there in a
// directory that takes it, else why not.
std::string ProbeResultFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        // The library writes only a file that no other process holds a lock on.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        const bool held = fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
        close(fd);
        if (held) return "another process (" + std::to_string(lock.l_pid) + ") holds it open";
        return "";
    }
    if (errno != ENOENT) return strerror(errno);
    // Not there: the library could not create it, and its directory tells why; or it refused the call before
    // it came to the result file (its scratch files and data files come first), for a reason found elsewhere.
    const std::string directory = DirectoryOf(path);
    struct stat status;
    if (stat(directory.c_str(), &status) != 0) return "its directory " + directory + " does not exist";
    if (!S_ISDIR(status.st_mode)) return directory + " is not a directory";
    if (access(directory.c_str(), W_OK | X_OK) != 0) return "its directory " + directory + " cannot be written";
    return "";
}

}  // namespace

// The library opens the submission, the result file, its scratch files and the data files at once; a
// process that may open fewer files than this may fail in any of them.
constexpr rlim_t FILES_A_RUN_OPENS = 64;

std::string OpenFileLimit() {
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= FILES_A_RUN_OPENS) return "";
    const std::string count = std::to_string(static_cast<unsigned long long>(limit.rlim_cur));
    return "the process may have only " + count + " files open at once (ulimit -n " + count +
           "), too few for the library: raise the limit";
}

std::string XML_SCAN::Place() const {
    char place[64];
    snprintf(place, sizeof place, "line %lu, column %lu", line, column);
    return std::string(place) + ": " + text;
}

XML_SCAN ScanSubmission(const std::string& path, bool topOnly) {
    XML_SCAN scan;
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return scan;
    scan.opened = true;
    XML_Parser parser = XML_ParserCreate(READER_ENCODING);
    if (parser == nullptr) {
        fclose(file);
        return scan;
    }
    SCAN_STATE state{parser, &scan, 0, topOnly};
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    std::string block(SCAN_BLOCK, '\0');
    for (bool first = true;; first = false) {
        const size_t n = fread(block.data(), 1, block.size(), file);
        const bool last = n < block.size();
        // Expat takes a byte order mark for one whatever encoding it is given; the library's reader does not.
        if (first && n > 0 && static_cast<unsigned char>(block[0]) >= 0x80) {
            scan.failed = true;
            scan.line = scan.column = 1;
            scan.text = ByteText(static_cast<unsigned char>(block[0]));
            break;
        }
        if (XML_Parse(parser, block.data(), static_cast<int>(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
            const XML_Error code = XML_GetErrorCode(parser);
            // A stop of our own is no error of the file.
            if (code != XML_ERROR_ABORTED) {
                scan.failed = true;
                scan.line = XML_GetCurrentLineNumber(parser);
                scan.column = XML_GetCurrentColumnNumber(parser) + 1;
                scan.text = XML_ErrorString(code);
                // A byte outside US-ASCII, or a control character, is named: the terminal would not show it.
                int offset = 0, size = 0;
                const char* context = XML_GetInputContext(parser, &offset, &size);
                if (code == XML_ERROR_INVALID_TOKEN && context != nullptr && offset < size) {
                    const std::string byte = ByteText(static_cast<unsigned char>(context[offset]));
                    if (!byte.empty()) scan.text = byte;
                }
            }
            break;
        }
        if (last) break;
    }
    XML_ParserFree(parser);
    fclose(file);
    return scan;
}

std::string RefusalReason(const std::string& submission, const std::string& resultPath, const std::string& tempDir) {
    if (!resultPath.empty() && SameFile(resultPath, submission))
        return "the result file " + resultPath + " is the submission itself";
    // The library looks at the size and the temporary directory, and makes its scratch files, before it makes
    // the result file.
    int64_t size = 0;
    if (FileSize(submission, &size) && size >= SUBMISSION_SIZE_LIMIT) {
        char text[160];
        snprintf(text, sizeof text, "the file is 2 GB or more (%lld bytes): the library reads files below %lld bytes",
                 static_cast<long long>(size), static_cast<long long>(SUBMISSION_SIZE_LIMIT));
        return text;
    }
    const std::string temp = ProbeDirectory(tempDir);
    if (!temp.empty()) return "the temporary directory " + tempDir + " takes no scratch file: " + temp;
    if (!resultPath.empty()) {
        const std::string why = ProbeResultFile(resultPath);
        if (!why.empty()) return "the result file " + resultPath + " cannot be written: " + why;
    }
    const XML_SCAN scan = ScanSubmission(submission, true);
    if (!scan.topElement.empty() && scan.topElement != SUBMISSION_ROOT_ELEMENT)
        return "its top element is \"" + Printable(scan.topElement) + "\", not \"" + SUBMISSION_ROOT_ELEMENT + "\"";
    if (scan.failed && scan.topElement.empty())
        return "it has no \"" + std::string(SUBMISSION_ROOT_ELEMENT) + "\" top element (" + scan.Place() + ")";
    // Made and opened, but a write failed on the way.
    const std::string openLimit = OpenFileLimit();
    if (!openLimit.empty()) return openLimit;
    if (!resultPath.empty() && IsDeviceFull(DirectoryOf(resultPath)))
        return "the result file " + resultPath + " could not be written: its device is full";
    if (IsDeviceFull(tempDir)) return "the temporary directory " + tempDir + " is on a full device";
    return "the library refused it for a reason the program cannot tell (a scratch or result file that failed "
           "to be written?)";
}

std::string BreakOffReason(const std::string& submission, const std::string& tempDir) {
    const XML_SCAN scan = ScanSubmission(submission);
    const std::string openLimit = OpenFileLimit();
    if (!scan.opened) return openLimit.empty() ? "the file can no longer be opened" : openLimit;
    if (scan.failed) return scan.Place();
    if (!openLimit.empty()) return openLimit;
    const std::string readError =
        "a read error (the file was not well formed where the library read it, or it changed while it was read)";
    if (tempDir.empty()) return readError;
    // The run gave up and deleted its scratch files, so the device may have room again by now.
    if (IsDeviceFull(tempDir)) return "a scratch file of the run failed: the temporary directory " + tempDir +
                                      " is on a full device";
    return readError + ", or a scratch file of the run that failed in the temporary directory " + tempDir +
           " (a full device or an I/O error)";
}

std::string SyntaxReason(const std::string& submission) {
    struct stat status;
    if (stat(submission.c_str(), &status) != 0)
        return errno == ENOENT ? "it does not exist" : std::string("it cannot be read: ") + strerror(errno);
    if (S_ISDIR(status.st_mode)) return "it is a directory";
    if (!S_ISREG(status.st_mode)) return "it is not a regular file";
    if (access(submission.c_str(), R_OK) != 0) return std::string("it cannot be read: ") + strerror(errno);
    const XML_SCAN scan = ScanSubmission(submission);
    if (scan.failed) return "not well formed: " + scan.Place();
    // A file the library could not open although it is there and readable.
    const std::string openLimit = OpenFileLimit();
    if (!openLimit.empty()) return "it could not be opened: " + openLimit;
    if (!scan.opened) return std::string("it cannot be opened: ") + strerror(errno);
    return "";
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat one, other;
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}
