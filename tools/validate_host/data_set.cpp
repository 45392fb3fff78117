// The data set's checks, by what the host can read of it without the library.
#include "tools/validate_host/data_set.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <vector>

#include "tools/validate_host/result_rows.h"

namespace {

const EDITION EDITIONS[] = {{"2009.1.1", false, false, false}, {"2010.1.5", false, true, true},
                            {"2011.1.3", true, true, true},    {"2012.1.1", true, true, true},
                            {"2012.1.5", true, true, true}};
constexpr size_t LOSDIFF_COLUMNS_WITH_TIMES = 14;
constexpr size_t LOSDIFF_COLUMNS_WITHOUT_TIMES = 10;

// The data files every edition reads from its data directory, as the interface documents them.
const char* const DATA_FILES[] = {
    "VUDE.PAX",     "VUDE.IDX",     "ASTEXT.IDX",   "RULEID.IDX",   "DTEARLY.CSV",  "DTLATER.CSV",
    "DTRANGE.CSV",  "IFVALUE1.CSV", "IFVALUE2.CSV", "IFVALUE3.CSV", "LOSDIFF.CSV",  "SDTERLTM.CSV",
    "SDTLTRTM.CSV", "INTRANGE.CSV", "TOTALLOS.CSV",
};
const char* const PREDOT_LOOKUP_FILE = "PDOTLKUP.IDX";

// A data file opened for reading only when it is a regular file: a FIFO at its name would hold the read.
int OpenDataFile(int held, const char* name) {
    const int fd = openat(held, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat file {};
    if (fd < 0 || (fstat(fd, &file) == 0 && S_ISREG(file.st_mode))) return fd;
    close(fd);
    return -1;
}

// Whether the data set's length-of-stay table has the edition's layout, as far as its header tells (its
// first row, read as every CSV row is); a header of neither layout is left to the library. "" when it has.
std::string LosDiffProblem(const std::string& data, int held, const std::string& edition) {
    const int fd = OpenDataFile(held, "LOSDIFF.CSV");
    size_t columns = 0;
    ReadResultRows(fd, [&](const RESULT_ROW& header) { return (columns = header.columns.size()) == 0; });
    if (fd >= 0) close(fd);
    const bool times = EditionNamed(edition, true)->losDiffTimes;
    if (columns != (times ? LOSDIFF_COLUMNS_WITHOUT_TIMES : LOSDIFF_COLUMNS_WITH_TIMES)) return "";
    return "the data directory " + data + " does not fit edition " + edition + ": its LOSDIFF.CSV has the "
           "length-of-stay layout " + (times ? "without" : "with") + " times (" + std::to_string(columns) +
           " columns), and edition " + edition + " reads it " + (times ? "with" : "without") +
           " times; give the edition's own data set";
}

// The edition the first line of a data set's MANIFEST.txt names (the data sets built with the project write
// "# The data set of edition E: ..."); "" when it names none.
std::string ManifestEdition(int held) {
    static const char MANIFEST_START[] = "# The data set of edition ";
    const int fd = OpenDataFile(held, "MANIFEST.txt");
    char line[128] = "";
    const ssize_t n = fd >= 0 ? pread(fd, line, sizeof line - 1, 0) : -1;
    if (fd >= 0) close(fd);
    const size_t start = sizeof MANIFEST_START - 1;
    if (n <= 0 || strncmp(line, MANIFEST_START, start) != 0) return "";
    const std::string edition(line + start, strcspn(line + start, ": \r\n"));
    return EditionNamed(edition) != nullptr ? edition : "";
}

}  // namespace

const EDITION* EditionNamed(const std::string& name, bool library) {
    for (const EDITION& edition : EDITIONS)
        if (name == edition.name) return &edition;
    return library ? &EDITIONS[std::size(EDITIONS) - 1] : nullptr;
}

bool IsDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsReadableFile(const std::string& path, int at) {
    struct stat status;
    return fstatat(at, path.c_str(), &status, 0) == 0 && S_ISREG(status.st_mode) &&
           faccessat(at, path.c_str(), R_OK, 0) == 0;
}

std::string OpenDataSet(const std::string& data, const std::string& edition, int* held) {
    *held = open(data.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (*held < 0) return "the data directory " + data + (errno == ENOTDIR ? " is not a directory" : " does not exist");
    std::vector<std::string> names(std::begin(DATA_FILES), std::end(DATA_FILES));
    if (EditionNamed(edition, true)->predotLookup) names.push_back(PREDOT_LOOKUP_FILE);
    std::string missing;
    for (const std::string& name : names) missing += IsReadableFile(name, *held) ? "" : " " + name;
    if (!missing.empty())
        return "the data directory " + data + " lacks data files of edition " + edition + ":" + missing;
    const std::string losDiff = LosDiffProblem(data, *held, edition);
    if (!losDiff.empty()) return losDiff;
    const std::string manifest = ManifestEdition(*held);
    if (!manifest.empty() && manifest != edition)
        return "the data directory " + data + " does not fit edition " + edition + ": its MANIFEST.txt names edition " +
               manifest + "; give the edition's own data set";
    return "";
}

std::string DataSetEdition(const std::string& directory) {
    const int held = open(directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string manifest = held >= 0 ? ManifestEdition(held) : "";
    if (held >= 0) close(held);
    if (!manifest.empty()) return manifest;
    std::string name = directory;
    while (name.size() > 1 && name.back() == '/') name.pop_back();
    name = name.substr(name.rfind('/') + 1);
    return EditionNamed(name) != nullptr ? name : "";
}
