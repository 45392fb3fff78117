// Finding why a submission file was not read to its end, from outside the library.
#include "tools/validate_host/file_diagnosis.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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

// Whether the result file can be opened for writing, without making it: "" when it can, else why not.
std::string ProbeResultFile(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return "";
    }
    if (errno != ENOENT) return strerror(errno);
    // Not there: the library could not create it. Its directory tells why.
    const std::string directory = DirectoryOf(path);
    struct stat status;
    if (stat(directory.c_str(), &status) != 0) return "its directory " + directory + " does not exist";
    if (!S_ISDIR(status.st_mode)) return directory + " is not a directory";
    if (access(directory.c_str(), W_OK | X_OK) != 0) return "its directory " + directory + " cannot be written";
    return "it cannot be created";
}

}  // namespace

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
    std::string block(SCAN_BLOCK, '\0');
    for (;;) {
        const size_t n = fread(block.data(), 1, block.size(), file);
        const bool last = n < block.size();
        if (XML_Parse(parser, block.data(), static_cast<int>(n), last ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
            const XML_Error code = XML_GetErrorCode(parser);
            // A stop of our own is no error of the file.
            if (code != XML_ERROR_ABORTED) {
                scan.failed = true;
                scan.line = XML_GetCurrentLineNumber(parser);
                scan.column = XML_GetCurrentColumnNumber(parser) + 1;
                scan.text = XML_ErrorString(code);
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
    // The library looks at the size and the temporary directory before it makes the result file.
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
        return "its top element is \"" + scan.topElement + "\", not \"" + SUBMISSION_ROOT_ELEMENT + "\"";
    if (scan.failed && scan.topElement.empty())
        return "it has no \"" + std::string(SUBMISSION_ROOT_ELEMENT) + "\" top element (" + scan.Place() + ")";
    // Made and opened, but a write failed on the way.
    if (!resultPath.empty() && IsDeviceFull(DirectoryOf(resultPath)))
        return "the result file " + resultPath + " could not be written: its device is full";
    if (IsDeviceFull(tempDir)) return "the temporary directory " + tempDir + " is on a full device";
    return "the library refused it for a reason the program cannot tell (a scratch or result file that failed "
           "to be written?)";
}

std::string BreakOffReason(const std::string& submission, const std::string& tempDir) {
    const XML_SCAN scan = ScanSubmission(submission);
    if (!scan.opened) return "the file can no longer be opened";
    if (scan.failed) return scan.Place();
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
    return "";
}

bool SameFile(const std::string& first, const std::string& second) {
    struct stat one, other;
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}
