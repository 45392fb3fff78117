// A result file written under a temporary name and renamed into place.
#include "tools/validate_host/result_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/run_files.h"

namespace {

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

std::string LinkTarget(const std::string& path) {
    std::string name = path;
    for (int followed = 0; followed < LINKS_FOLLOWED; ++followed) {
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

RESULT_FILE::RESULT_FILE(const std::string& path_) : path(path_), target(path_), written(path_), temporary(false) {}

RESULT_FILE::~RESULT_FILE() {
    Discard();
}

std::string RESULT_FILE::Prepare(const std::string& submission) {
    if (SameFile(path, submission)) return "it is the submission itself";
    struct stat status;
    // A device keeps nothing of the run's to put in place: the library writes it (also through a link, as
    // /dev/stdout is one).
    if (stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode)) return "";
    target = LinkTarget(path);
    const std::string problem = ResultFileProblem(target);
    if (!problem.empty()) return problem;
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
        if (fd < 0) return std::string("no temporary file can be made beside it: ") + strerror(errno);
        // The result takes the place of an earlier one: it keeps that file's permissions, as the file
        // written in place would have.
        const bool kept = !earlier || fchmod(fd, status.st_mode & 07777) == 0;
        const int error = errno;
        close(fd);
        if (!kept || !SetResultInProgress(name, path, earlier)) {
            unlink(name.c_str());
            return std::string("no temporary file can be made beside it: ") +
                   (kept ? "its name is too long" : strerror(error));
        }
        written = name;
        temporary = true;
        return "";
    }
    return "no temporary file can be made beside it: every name tried was taken";
}

bool RESULT_FILE::HoldsAnything() const {
    struct stat status;
    return stat(written.c_str(), &status) == 0 && status.st_size > 0;
}

std::string RESULT_FILE::Commit() {
    if (!temporary) return "";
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
    ClearResultInProgress();
    temporary = false;
}
