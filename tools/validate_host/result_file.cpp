// A result file written as a temporary file, then renamed into place or copied to where its rows go.
#include "tools/validate_host/result_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/run_files.h"

namespace {

// Why no temporary file can be made: a limit on open files is named as such.
std::string NoTemporaryFile(const std::string& where, int error) {
    const std::string limit = error == EMFILE || error == ENFILE ? OpenFileLimit() : "";
    return "no temporary file can be made " + where + ": " + (limit.empty() ? strerror(error) : limit);
}

// As many links as the system follows in one path.
constexpr int LINKS_FOLLOWED = 40;
// The result file's name is kept in the temporary file's up to this length, so that the name with the
// suffix stays within a directory entry's 255 bytes.
constexpr size_t NAME_KEPT = 200;
const char TEMPORARY_SUFFIX[] = ".unfinished-";
constexpr size_t RANDOM_LETTERS = 8;
// Names tried before the directory is given up: each is taken already only by a freak of chance.
constexpr int NAMES_TRIED = 100;

// Letters drawn from the system's random source: a name nobody can predict. "" when it gives none.
std::string RandomLetters() {
    static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[RANDOM_LETTERS];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return "";
    std::string letters;
    for (const unsigned char byte : bytes) letters += LETTERS[byte % (sizeof LETTERS - 1)];
    return letters;
}

}  // namespace

std::string LinkTarget(const std::string& path, const std::function<bool(const std::string&)>& stopAt) {
    std::string name = path;
    for (int followed = 0; followed < LINKS_FOLLOWED; ++followed) {
        if (stopAt && stopAt(name)) return name;
        struct stat status;
        if (lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return name;
        char link[4096];
        const ssize_t length = readlink(name.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<size_t>(length) >= sizeof link) return name;
        const std::string leadsTo(link, static_cast<size_t>(length));
        // A relative link leads from the link's own directory.
        const size_t slash = name.rfind('/');
        name = leadsTo[0] == '/' || slash == std::string::npos ? leadsTo : name.substr(0, slash + 1) + leadsTo;
    }
    return path;
}

RESULT_FILE::RESULT_FILE(const std::string& path_, const ROWS_DESCRIPTOR& rows)
    : path(path_),
      target(path_),
      written(path_),
      temporary(false),
      copied(false),
      rowsFd(rows.fd),
      ownsRowsFd(false),
      rowsProblem(rows.problem) {}

RESULT_FILE::~RESULT_FILE() {
    Discard();
    if (ownsRowsFd) close(rowsFd);
}

std::string RESULT_FILE::Prepare(const std::string& submission, const std::string& scratchDirectory) {
    if (SameFile(path, submission)) return "it is the submission itself";
    // A descriptor the program inherited: never opened again by its name.
    if (!rowsProblem.empty()) return rowsProblem;
    if (rowsFd >= 0) return PrepareInScratch(scratchDirectory);
    struct stat status;
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) {
        if (!S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode))
            return "it is neither a regular file nor a FIFO nor a character device (such as /dev/null)";
        std::string problem;
        rowsFd = OpenRowsDevice(path, &problem);
        if (rowsFd < 0) return problem;
        ownsRowsFd = true;
        return PrepareInScratch(scratchDirectory);
    }
    return PrepareBeside();
}

std::string RESULT_FILE::PrepareInScratch(const std::string& scratchDirectory) {
    std::string name = scratchDirectory + "/result_XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd < 0) return NoTemporaryFile("in the temporary directory", errno);
    close(fd);
    written = name;
    temporary = true;
    copied = true;
    return "";
}

std::string RESULT_FILE::PrepareBeside() {
    target = LinkTarget(path);
    std::string problem = ResultFileProblem(target);
    if (problem.empty()) problem = lock.Take(target);
    if (!problem.empty()) return problem;
    struct stat status;
    const bool earlier = stat(target.c_str(), &status) == 0;
    const size_t slash = target.rfind('/');
    const std::string directory = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string stem = directory + target.substr(directory.size(), NAME_KEPT) + TEMPORARY_SUFFIX;
    for (int tried = 0; tried < NAMES_TRIED; ++tried) {
        const std::string letters = RandomLetters();
        if (letters.empty()) return std::string("no temporary name can be drawn beside it: ") + strerror(errno);
        const std::string name = stem + letters;
        // Made and noted for removal in one step, before any signal can end the run.
        RUN_SIGNALS_HELD held;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return NoTemporaryFile("beside it", errno);
        // The result takes the place of an earlier one: it keeps that file's permissions, as the file
        // written in place would have.
        const bool kept = !earlier || fchmod(fd, status.st_mode & 07777) == 0;
        const int error = errno;
        close(fd);
        if (!kept || !SetResultInProgress(name, path, earlier)) {
            unlink(name.c_str());
            return kept ? "no temporary file can be made beside it: its name is too long"
                        : NoTemporaryFile("beside it", error);
        }
        written = name;
        temporary = true;
        return "";
    }
    return "no temporary file can be made beside it: every name tried was taken";
}

std::string RESULT_FILE::Commit() {
    if (!temporary) return "";
    if (copied) return CopyRows(written, rowsFd);
    // Put in place and forgotten in one step: a signal after it leaves the new result file alone.
    RUN_SIGNALS_HELD held;
    const bool renamed = rename(written.c_str(), target.c_str()) == 0;
    const int error = errno;
    if (!renamed) unlink(written.c_str());
    ClearResultInProgress();
    temporary = false;
    return renamed ? "" : strerror(error);
}

void RESULT_FILE::Discard() {
    if (!temporary) return;
    RUN_SIGNALS_HELD held;
    unlink(written.c_str());
    if (!copied) ClearResultInProgress();
    temporary = false;
}
