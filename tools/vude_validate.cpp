// The example host: validates submission files with an edition's library, loaded with dlopen and used only
// through its C interface (include/ravok.h), as a registry's software does. It never calls into the library
// in a way the interface does not document, and looks for every data file before the library is
// initialised, so that a missing file is a message here rather than the end of the process inside the
// library.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "include/ravok.h"

namespace {

// Exit statuses, the most serious of all files wins.
enum EXIT_STATUS : int {
    EXIT_CLEAN = 0,       // every file read to its end, no message at level 1
    EXIT_LEVEL_ONE = 1,   // some message at level 1
    EXIT_NOT_READ = 2,    // a file missing, not well formed or not read to its end
    EXIT_UNUSABLE = 3,    // a usage error, or a library or directory that cannot be used
};

const char* const EDITIONS[] = {"2009.1.1", "2010.1.5", "2011.1.3", "2012.1.1", "2012.1.5"};

// The data files every edition reads from its data directory, as the interface documents them; the AIS
// predot lookup only from edition 2011.1.3 on.
const char* const DATA_FILES[] = {
    "VUDE.PAX",     "VUDE.IDX",     "ASTEXT.IDX",   "RULEID.IDX",   "DTEARLY.CSV",  "DTLATER.CSV",
    "DTRANGE.CSV",  "IFVALUE1.CSV", "IFVALUE2.CSV", "IFVALUE3.CSV", "LOSDIFF.CSV",  "SDTERLTM.CSV",
    "SDTLTRTM.CSV", "INTRANGE.CSV", "TOTALLOS.CSV",
};
const char* const PREDOT_LOOKUP_FILE = "PDOTLKUP.IDX";

bool HasPredotLookup(const std::string& edition) {
    return edition != "2009.1.1" && edition != "2010.1.5";
}

// The length-of-stay table (LOSDIFF.CSV) carries start and end times from edition 2010.1.5 on: 14 columns;
// edition 2009.1.1 reads its rows without them: 10 columns. A table of the other layout loads but compares
// the wrong columns, so it is refused before the library runs.
bool LosDiffHasTimes(const std::string& edition) {
    return edition != "2009.1.1";
}
constexpr size_t LOSDIFF_COLUMNS_WITH_TIMES = 14;
constexpr size_t LOSDIFF_COLUMNS_WITHOUT_TIMES = 10;

// Edition 2009.1.1 has no file-level checks: its mode export does nothing, so it validates with the plain
// whole-file export (record rows only) and its per-run file-level switches are not called.
bool HasFileLevelChecks(const std::string& edition) {
    return edition != "2009.1.1";
}

const char* const USAGE =
    "usage: vude_validate [options] SUBMISSION...\n"
    "\n"
    "Validates VUDE submission files with an edition's validation library and writes each file's result\n"
    "file (one CSV row per message). Prints per file the records read, whether the file was read to its\n"
    "end, and the number of messages per level.\n"
    "\n"
    "  --edition E     the edition: 2009.1.1, 2010.1.5, 2011.1.3, 2012.1.1 or 2012.1.5 (default\n"
    "                  " RAVOK_CURRENT_EDITION "). Its library libravok-E.so is looked for in the program's\n"
    "                  own directory, then in the directory lib beside it (../lib: the build tree keeps\n"
    "                  the tools in build/tools and the libraries in build/lib).\n"
    "  --library FILE  the library to load instead; its edition is the one it reports.\n"
    "  --data DIR      the data directory: a registry's own data set, prepared for the edition (default:\n"
    "                  the edition's data set built with the project, data/E beside the library's\n"
    "                  directory: build/data/E for build/lib). Its files must fit the edition: every\n"
    "                  file the edition reads, and the length-of-stay table in the edition's layout.\n"
    "  --temp DIR      the directory for scratch files (default: $TMPDIR, else /tmp).\n"
    "  --max-level N   keep only messages of level 1 to N, N from 1 to 5 (default 5).\n"
    "  --mode M        1 record rows, 2 file-level checks and their rows, 3 both, 0 neither (default 3;\n"
    "                  edition 2009.1.1 has no file-level checks and takes only 1, its default).\n"
    "  --csv FILE      the result file, for a single submission (default: the submission's name with\n"
    "                  the extension .csv, beside it).\n"
    "  --records       validate record by record with the stepwise calls, print every record's messages\n"
    "                  (record number, level, rule id, tag, text), then the file-level messages; no\n"
    "                  result file is written. Only the per-record file-level checks (rule ids 9901 to\n"
    "                  9903) run in this way.\n"
    "  --help          print this text.\n"
    "\n"
    "Exit status: 0 every file was read to its end and no message is at level 1; 1 some message is at\n"
    "level 1; 2 a file is missing, not well formed or not read to its end; 3 a usage error, or a library,\n"
    "data directory or temporary directory that cannot be used. The library notes the version of the last\n"
    "file in VUDEFVR.NTS in the current directory; the program removes the note when it ends.\n";

struct OPTIONS {
    std::string edition;  // empty: the current one, or the library's
    std::string library;
    std::string data;  // empty: the edition's own data set
    std::string temp;
    int maxLevel = 5;
    int mode = -1;  // -1: the edition's default
    std::string csv;
    bool records = false;
    bool help = false;
    std::vector<std::string> submissions;
};

// The C interface, found by name in the loaded library.
struct LIBRARY {
    void* handle = nullptr;
    decltype(&RavokVersion) version = nullptr;
    decltype(&InitializeRavok) initialize = nullptr;
    decltype(&ShutdownRavok) shutdown = nullptr;
    decltype(&ValidateVudeFile) validateFile = nullptr;
    decltype(&ValidateVudeFileWithModeOptions) validateFileWithMode = nullptr;
    decltype(&StartValidatingVudeFile) start = nullptr;
    decltype(&ValidateNextVudeRecord) next = nullptr;
    decltype(&StopValidatingVudeFile) stop = nullptr;
    decltype(&NumVudeMessages) numMessages = nullptr;
    decltype(&GetVudeMessageEntry) messageEntry = nullptr;
    decltype(&GetVudeMessageEntryTagName) messageTag = nullptr;
    decltype(&StartVudeAggregateComputing) startAggregate = nullptr;
    decltype(&StopVudeAggregateComputing) stopAggregate = nullptr;
    decltype(&NumVudeAggregateMessages) numAggregateMessages = nullptr;
    decltype(&GetVudeAggregateMessageEntry) aggregateEntry = nullptr;
    std::string edition;  // as the library reports it
};

// Messages per level (index 1 to 5; index 0 counts any other level) and in all.
struct LEVEL_COUNTS {
    long level[6] = {0, 0, 0, 0, 0, 0};
    long total = 0;

    void Add(long messageLevel) {
        ++level[messageLevel >= 1 && messageLevel <= 5 ? messageLevel : 0];
        ++total;
    }
};

// Buffers of the message queries: the longest text and tag a result row carries, with the NUL.
constexpr int16_t TEXT_SIZE = 512;
constexpr int16_t TAG_SIZE = 256;

int UsageError(const char* format, const char* detail) {
    fprintf(stderr, "vude_validate: ");
    fprintf(stderr, format, detail);
    fprintf(stderr, "\n(vude_validate --help gives the usage)\n");
    return EXIT_UNUSABLE;
}

// A whole decimal number within [low, high].
bool ParseNumber(const char* text, int low, int high, int* value) {
    char* end = nullptr;
    const long number = strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < low || number > high) return false;
    *value = static_cast<int>(number);
    return true;
}

bool IsEdition(const std::string& name) {
    for (const char* edition : EDITIONS)
        if (name == edition) return true;
    return false;
}

// Whether two paths name one existing file (the result file is created anew: it must not be the submission).
bool SameFile(const std::string& first, const std::string& second) {
    struct stat one, other;
    return stat(first.c_str(), &one) == 0 && stat(second.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

// EXIT_CLEAN, or the status of a usage error (already reported).
int ParseOptions(int argc, char** argv, OPTIONS* options) {
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help") {
            options->help = true;
        } else if (option == "--records") {
            options->records = true;
        } else if (option.size() > 1 && option[0] == '-' && !hasValue) {
            return UsageError("%s: unknown option or missing value", option.c_str());
        } else if (option == "--edition") {
            options->edition = argv[++i];
            if (!IsEdition(options->edition)) return UsageError("unknown edition %s", options->edition.c_str());
        } else if (option == "--library") {
            options->library = argv[++i];
        } else if (option == "--data") {
            options->data = argv[++i];
        } else if (option == "--temp") {
            options->temp = argv[++i];
        } else if (option == "--max-level") {
            if (!ParseNumber(argv[++i], 1, 5, &options->maxLevel))
                return UsageError("--max-level %s: a level from 1 to 5", argv[i]);
        } else if (option == "--mode") {
            if (!ParseNumber(argv[++i], 0, 3, &options->mode)) return UsageError("--mode %s: 0, 1, 2 or 3", argv[i]);
        } else if (option == "--csv") {
            options->csv = argv[++i];
        } else if (option.size() > 1 && option[0] == '-') {
            return UsageError("unknown option %s", option.c_str());
        } else {
            options->submissions.push_back(option);
        }
    }
    if (options->help) return EXIT_CLEAN;
    if (options->submissions.empty()) return UsageError("%s", "no submission file given");
    if (!options->csv.empty() && options->submissions.size() > 1)
        return UsageError("%s", "--csv names the result file of a single submission");
    if (!options->csv.empty() && SameFile(options->csv, options->submissions[0]))
        return UsageError("--csv %s names the submission itself", options->csv.c_str());
    if (options->records && (!options->csv.empty() || options->mode >= 0))
        return UsageError("%s", "--records writes no result file: --csv and --mode do not apply");
    return EXIT_CLEAN;
}

bool IsDirectory(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool IsReadableFile(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(path.c_str(), R_OK) == 0;
}

// The directory of this program's file, or "" when it cannot be told.
std::string ProgramDirectory() {
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    path[length] = '\0';
    std::string directory(path);
    return directory.substr(0, directory.rfind('/'));
}

// The edition's library beside the program: in its directory, then in ../lib; "" when in neither.
std::string FindLibrary(const std::string& edition) {
    const std::string directory = ProgramDirectory();
    const std::string name = "libravok-" + edition + ".so";
    for (const std::string& candidate : {directory + "/" + name, directory + "/../lib/" + name}) {
        if (!IsReadableFile(candidate)) continue;
        char* resolved = realpath(candidate.c_str(), nullptr);
        const std::string path = resolved != nullptr ? resolved : candidate;
        free(resolved);
        return path;
    }
    return "";
}

// The data set of an edition whose library is at libraryPath: data/<edition> beside the library's directory,
// where the build puts it (build/lib, build/data/<edition>).
std::string DefaultDataDirectory(const std::string& libraryPath, const std::string& edition) {
    const size_t slash = libraryPath.rfind('/');
    const std::string libraryDirectory = slash == std::string::npos ? "." : libraryPath.substr(0, slash);
    const std::string candidate = libraryDirectory + "/../data/" + edition;
    char* resolved = realpath(candidate.c_str(), nullptr);
    const std::string path = resolved != nullptr ? resolved : candidate;
    free(resolved);
    return path;
}

// The number of columns of a CSV file's first line (quoted fields may hold commas), or 0 when it cannot be read.
size_t HeaderColumns(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    size_t columns = 1;
    bool quoted = false;
    for (int ch = getc(file); ch != EOF && (quoted || (ch != '\n' && ch != '\r')); ch = getc(file)) {
        if (ch == '"') quoted = !quoted;
        else if (ch == ',' && !quoted) ++columns;
    }
    fclose(file);
    return columns;
}

// Whether the data set's length-of-stay table has the edition's layout, as far as its header tells; a
// header of neither layout is left to the library.
bool LosDiffFitsEdition(const std::string& data, const std::string& edition) {
    const std::string path = data + "/LOSDIFF.CSV";
    const size_t columns = HeaderColumns(path);
    const size_t wrong = LosDiffHasTimes(edition) ? LOSDIFF_COLUMNS_WITHOUT_TIMES : LOSDIFF_COLUMNS_WITH_TIMES;
    if (columns != wrong) return true;
    fprintf(stderr,
            "vude_validate: the data directory %s does not fit edition %s: its LOSDIFF.CSV has the length-of-stay "
            "layout %s times (%zu columns), and edition %s reads it %s times; give the edition's own data set\n",
            data.c_str(), edition.c_str(), LosDiffHasTimes(edition) ? "without" : "with", columns, edition.c_str(),
            LosDiffHasTimes(edition) ? "with" : "without");
    return false;
}

template <typename FUNCTION>
bool Bind(LIBRARY* library, FUNCTION* function, const char* name, const std::string& path) {
    *function = reinterpret_cast<FUNCTION>(dlsym(library->handle, name));
    if (*function == nullptr) fprintf(stderr, "vude_validate: %s does not export %s\n", path.c_str(), name);
    return *function != nullptr;
}

// Loads the library and finds the functions this program calls; false (reported) when it cannot.
bool LoadLibrary(const std::string& path, LIBRARY* library) {
    library->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle == nullptr) {
        fprintf(stderr, "vude_validate: cannot load %s: %s\n", path.c_str(), dlerror());
        return false;
    }
    const bool bound = Bind(library, &library->version, "RavokVersion", path) &&
                       Bind(library, &library->initialize, "InitializeRavok", path) &&
                       Bind(library, &library->shutdown, "ShutdownRavok", path) &&
                       Bind(library, &library->validateFile, "ValidateVudeFile", path) &&
                       Bind(library, &library->validateFileWithMode, "ValidateVudeFileWithModeOptions", path) &&
                       Bind(library, &library->start, "StartValidatingVudeFile", path) &&
                       Bind(library, &library->next, "ValidateNextVudeRecord", path) &&
                       Bind(library, &library->stop, "StopValidatingVudeFile", path) &&
                       Bind(library, &library->numMessages, "NumVudeMessages", path) &&
                       Bind(library, &library->messageEntry, "GetVudeMessageEntry", path) &&
                       Bind(library, &library->messageTag, "GetVudeMessageEntryTagName", path) &&
                       Bind(library, &library->startAggregate, "StartVudeAggregateComputing", path) &&
                       Bind(library, &library->stopAggregate, "StopVudeAggregateComputing", path) &&
                       Bind(library, &library->numAggregateMessages, "NumVudeAggregateMessages", path) &&
                       Bind(library, &library->aggregateEntry, "GetVudeAggregateMessageEntry", path);
    if (!bound) return false;
    int16_t edition = 0, release = 0, build = 0;
    library->version(&edition, &release, &build);
    char text[32];
    snprintf(text, sizeof text, "%d.%d.%d", static_cast<int>(edition), static_cast<int>(release),
             static_cast<int>(build));
    library->edition = text;
    return true;
}

// Finds, loads and initialises the library; EXIT_CLEAN, or EXIT_UNUSABLE (reported).
int OpenLibrary(OPTIONS* options, LIBRARY* library) {
    std::string path = options->library;
    if (path.empty()) {
        if (options->edition.empty()) options->edition = RAVOK_CURRENT_EDITION;
        path = FindLibrary(options->edition);
        if (path.empty())
            return UsageError("libravok-%s.so is neither beside the program nor in ../lib: give --library",
                              options->edition.c_str());
    }
    if (!LoadLibrary(path, library)) return EXIT_UNUSABLE;
    if (!options->edition.empty() && options->edition != library->edition) {
        fprintf(stderr, "vude_validate: %s is the library of edition %s, not %s\n", path.c_str(),
                library->edition.c_str(), options->edition.c_str());
        return EXIT_UNUSABLE;
    }
    if (!HasFileLevelChecks(library->edition) && options->mode >= 0 && options->mode != 1)
        return UsageError("edition %s has no file-level checks: --mode 1 only", library->edition.c_str());

    if (options->data.empty()) options->data = DefaultDataDirectory(path, library->edition);
    if (!IsDirectory(options->data)) return UsageError("the data directory %s does not exist", options->data.c_str());
    std::vector<std::string> missing;
    for (const char* name : DATA_FILES)
        if (!IsReadableFile(options->data + "/" + name)) missing.push_back(name);
    if (HasPredotLookup(library->edition) && !IsReadableFile(options->data + "/" + PREDOT_LOOKUP_FILE))
        missing.push_back(PREDOT_LOOKUP_FILE);
    if (!missing.empty()) {
        fprintf(stderr, "vude_validate: the data directory %s lacks data files of edition %s:", options->data.c_str(),
                library->edition.c_str());
        for (const std::string& name : missing) fprintf(stderr, " %s", name.c_str());
        fprintf(stderr, "\n");
        return EXIT_UNUSABLE;
    }
    if (!LosDiffFitsEdition(options->data, library->edition)) return EXIT_UNUSABLE;
    if (options->temp.empty()) {
        const char* temp = getenv("TMPDIR");
        options->temp = temp != nullptr && *temp != '\0' ? temp : "/tmp";
    }
    if (!IsDirectory(options->temp) || access(options->temp.c_str(), W_OK | X_OK) != 0)
        return UsageError("the temporary directory %s does not exist or cannot be written", options->temp.c_str());
    if (library->initialize(options->data.c_str(), options->temp.c_str()) != 0) {
        fprintf(stderr, "vude_validate: %s refuses the data directory %s (a required file is missing, or a "
                "directory is too long)\n", path.c_str(), options->data.c_str());
        return EXIT_UNUSABLE;
    }
    printf("edition %s: %s\n", library->edition.c_str(), path.c_str());
    printf("data set: %s\n", options->data.c_str());
    return EXIT_CLEAN;
}

// The submission's name with the extension .csv, beside it (never the submission itself).
std::string DefaultResultPath(const std::string& submission) {
    const size_t slash = submission.rfind('/');
    const size_t dot = submission.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    std::string result = (hasExtension ? submission.substr(0, dot) : submission) + ".csv";
    if (result == submission) result = submission + ".csv";
    return result;
}

// The levels of the rows of a result file (column 5), read as the CSV writer writes them: texts in double
// quotes may hold commas, doubled quotes and line ends. False when the file cannot be read.
bool CountResultLevels(const std::string& path, LEVEL_COUNTS* counts) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    constexpr int LEVEL_COLUMN = 4;
    int column = 0;
    bool quoted = false, fieldStart = true;
    std::string level;
    for (int ch = getc(file); ch != EOF; ch = getc(file)) {
        if (quoted) {
            if (ch == '"') {
                const int following = getc(file);
                if (following != '"') {
                    quoted = false;
                    if (following != EOF) ungetc(following, file);
                    continue;
                }
            }
            if (column == LEVEL_COLUMN && level.size() < 16) level += static_cast<char>(ch);
        } else if (ch == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (ch == ',') {
            ++column;
            fieldStart = true;
        } else if (ch == '\n') {
            if (column > 0) counts->Add(atol(level.c_str()));
            column = 0;
            fieldStart = true;
            level.clear();
        } else if (ch != '\r') {
            fieldStart = false;
            if (column == LEVEL_COLUMN && level.size() < 16) level += static_cast<char>(ch);
        }
    }
    if (column > 0) counts->Add(atol(level.c_str()));
    fclose(file);
    return true;
}

// The first lines of a text file, indented, on stderr: the findings of the syntax pass.
void ShowText(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return;
    char line[300];
    for (int shown = 0; shown < 10 && fgets(line, sizeof line, file) != nullptr; ++shown) {
        line[strcspn(line, "\r\n")] = '\0';
        fprintf(stderr, "  %s\n", line);
    }
    fclose(file);
}

// Whether a result file can be made at path (the library refuses a path it cannot create).
bool CanCreate(const std::string& path) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    if (descriptor < 0) return false;
    close(descriptor);
    return true;
}

void PrintSummary(const std::string& submission, long records, bool completed, const LEVEL_COUNTS& counts) {
    printf("%s: %ld record%s, %s\n", submission.c_str(), records, records == 1 ? "" : "s",
           completed ? "read to the end" : "not read to the end (a read or XML error stopped the reading)");
    printf("  messages: %ld (level 1: %ld, level 2: %ld, level 3: %ld, level 4: %ld, level 5: %ld)\n", counts.total,
           counts.level[1], counts.level[2], counts.level[3], counts.level[4], counts.level[5]);
}

int StatusOf(bool completed, const LEVEL_COUNTS& counts) {
    if (!completed) return EXIT_NOT_READ;
    return counts.level[1] > 0 ? EXIT_LEVEL_ONE : EXIT_CLEAN;
}

// One file through the whole-file export and its result file; the file's exit status.
int ValidateWholeFile(const LIBRARY& library, const OPTIONS& options, const std::string& submission) {
    const std::string csv = options.csv.empty() ? DefaultResultPath(submission) : options.csv;
    const int mode = options.mode >= 0 ? options.mode : (HasFileLevelChecks(library.edition) ? 3 : 1);
    int16_t completed = 0;
    const int16_t maxLevel = static_cast<int16_t>(options.maxLevel);
    const int32_t result =
        mode == 1 ? library.validateFile(submission.c_str(), csv.c_str(), 0, &completed, maxLevel)
                  : library.validateFileWithMode(submission.c_str(), csv.c_str(), 0, &completed, maxLevel,
                                                 static_cast<int16_t>(mode));
    if (result == -2) {
        printf("%s: missing or not well formed\n", submission.c_str());
        ShowText(csv);
        printf("  result file: %s\n", csv.c_str());
        return EXIT_NOT_READ;
    }
    if (result < 0) {
        if (!CanCreate(csv))
            printf("%s: cannot create or write the result file %s\n", submission.c_str(), csv.c_str());
        else
            printf("%s: no \"VudeRecords\" root element\n", submission.c_str());
        return EXIT_NOT_READ;
    }
    LEVEL_COUNTS counts;
    if (!CountResultLevels(csv, &counts)) {
        printf("%s: cannot read the result file %s\n", submission.c_str(), csv.c_str());
        return EXIT_NOT_READ;
    }
    PrintSummary(submission, result, completed == 1, counts);
    printf("  result file: %s\n", csv.c_str());
    return StatusOf(completed == 1, counts);
}

// The messages of the record just read, printed and counted.
void PrintRecordMessages(const LIBRARY& library, long record, LEVEL_COUNTS* counts) {
    const int32_t messages = library.numMessages(0);
    for (int32_t index = 1; index <= messages; ++index) {
        int32_t level = 0, rule = 0;
        char text[TEXT_SIZE] = "", tag[TAG_SIZE] = "";
        if (library.messageEntry(index, &level, 0, &rule, text, sizeof text) != 0) continue;
        library.messageTag(index, tag, sizeof tag);
        printf("  record %ld: level %d, rule %d, tag \"%s\": %s\n", record, static_cast<int>(level),
               static_cast<int>(rule), tag, text);
        counts->Add(level);
    }
}

// The file-level messages of the run, printed and counted (the interface gives no tag for them).
void PrintFileMessages(const LIBRARY& library, LEVEL_COUNTS* counts) {
    const int32_t messages = library.numAggregateMessages(0);
    for (int32_t index = 1; index <= messages; ++index) {
        int32_t level = 0, rule = 0;
        char text[TEXT_SIZE] = "";
        if (library.aggregateEntry(index, &level, 0, &rule, text, sizeof text) != 0) continue;
        printf("  file: level %d, rule %d: %s\n", static_cast<int>(level), static_cast<int>(rule), text);
        counts->Add(level);
    }
}

// One file record by record through the stepwise exports; the file's exit status.
int ValidateStepwise(const LIBRARY& library, const OPTIONS& options, const std::string& submission) {
    const int16_t started = library.start(submission.c_str(), static_cast<int16_t>(options.maxLevel));
    if (started == -2) {
        printf("%s: missing or not well formed\n", submission.c_str());
        return EXIT_NOT_READ;
    }
    if (started != 0) {
        printf("%s: no \"VudeRecords\" root element\n", submission.c_str());
        return EXIT_NOT_READ;
    }
    const bool fileLevel = HasFileLevelChecks(library.edition);
    if (fileLevel) library.startAggregate(0);
    printf("%s\n", submission.c_str());
    LEVEL_COUNTS counts;
    long records = 0;
    int16_t step = 0;
    while ((step = library.next()) == 0) PrintRecordMessages(library, ++records, &counts);
    if (fileLevel) {
        PrintFileMessages(library, &counts);
        library.stopAggregate();
    }
    library.stop();
    PrintSummary(submission, records, step == -2, counts);
    return StatusOf(step == -2, counts);
}

}  // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed != EXIT_CLEAN) return parsed;
    if (options.help) {
        fputs(USAGE, stdout);
        return EXIT_CLEAN;
    }
    LIBRARY library;
    const int opened = OpenLibrary(&options, &library);
    if (opened != EXIT_CLEAN) {
        if (library.handle != nullptr) dlclose(library.handle);
        return opened;
    }
    int status = EXIT_CLEAN;
    for (const std::string& submission : options.submissions) {
        const int fileStatus = options.records ? ValidateStepwise(library, options, submission)
                                               : ValidateWholeFile(library, options, submission);
        if (fileStatus > status) status = fileStatus;
    }
    // The version note of the last file is the library's; a host that is done removes it.
    library.shutdown();
    fflush(stdout);
    dlclose(library.handle);
    return status;
}
