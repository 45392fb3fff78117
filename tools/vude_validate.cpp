// The example host: validates submission files with an edition's library, loaded with dlopen and used only
// through its C interface (include/ravok.h), as a registry's software does, and tells a registrar what it
// found and, when a file was not read to its end, why. Its pieces are in validate_host/.
#include <dlfcn.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "tools/validate_host/console.h"
#include "tools/validate_host/data_set.h"
#include "tools/validate_host/descriptors.h"
#include "tools/validate_host/file_diagnosis.h"
#include "tools/validate_host/message_tally.h"
#include "tools/validate_host/result_file.h"
#include "tools/validate_host/run_files.h"

namespace {

// Where the library notes the version of the last file read: the current directory.
const char* const FILE_VERSION_NOTE = "VUDEFVR.NTS";

// The name the report gives the submission read from standard input.
const char* const STANDARD_INPUT_NAME = "(standard input)";

// The report shows this many texts of the syntax check (every one is in the result file).
constexpr size_t SYNTAX_TEXTS_SHOWN = 10;

// The summary by rule shows this many rules, the rest counted in one line (every row is in the result file).
constexpr size_t RULES_SHOWN = 20;

const char* const USAGE =
    "usage: vude_validate [options] SUBMISSION...\n"
    "\n"
    "Validates VUDE submission files with an edition's validation library and writes each file's result\n"
    "file. Prints per file the records read, whether the file was read to its end (and if not, why) and the\n"
    "messages per level and per rule; with several files, also the totals. A SUBMISSION of - is standard\n"
    "input (its result file is stdin.csv in the current directory, as for a name in /dev or /proc).\n"
    "\n"
    "  --edition E     2009.1.1, 2010.1.5, 2011.1.3, 2012.1.1 or 2012.1.5 (default " RAVOK_CURRENT_EDITION ").\n"
    "                  Its library libravok-E.so is looked for beside the program, then in ../lib.\n"
    "  --library FILE  the library to load instead; its edition is the one it reports.\n"
    "  --data DIR      the data set, which must fit the edition (default: share/ravok/E beside the\n"
    "                  program, else data/E beside the library's directory, as build/data/E).\n"
    "  --temp DIR      the directory for scratch files (default: $TMPDIR, else /tmp).\n"
    "  --max-level N   keep only messages of level 1 to N (default 5).\n"
    "  --mode M        1 record rows, 2 file-level checks, 3 both (default 3; 2009.1.1 has only 1).\n"
    "  --csv FILE      the result file of a single submission, which may be a device, a FIFO or a descriptor\n"
    "                  (default: a regular file, the submission's name with the extension .csv, beside it).\n"
    "  --records       validate record by record and print every record's messages, then the file-level\n"
    "                  ones (rule ids 9901 to 9903 only); no result file is written.\n"
    "  -q, --quiet     print only the summary lines; -qq nothing: the exit status tells.\n"
    "  --version       print the editions of the library and of the data set.\n"
    "  --help          print this text.\n"
    "\n"
    "The result file has one CSV row per message, no header row, in these columns:\n"
    "  FacilityId, PatientId, record number (from 1), tag (the field), level, rule id, text.\n"
    "The rows of the file-level checks carry 9999999999, 9999999999, 99999 in the first three columns.\n"
    "The rows are counted first, and put in place only when the file was read to its end or stopped the\n"
    "reading itself (not well formed, another top element); otherwise, as when the file changed during the\n"
    "run, an earlier result file stays as it was and the cause is named. A result file that another process\n"
    "holds, or that appears during the run, is never replaced; one that replaces an earlier file keeps its\n"
    "owner and permissions where they may read the submission, and no result is readable by anyone who may\n"
    "not read its submission. A symbolic link at a name given with --csv is followed only to a FIFO or a\n"
    "device; one that leads to a file or to nothing is refused. A descriptor the program was started with\n"
    "for writing (/dev/stdout, /dev/fd/3) gets the rows through it (3>>log appends), a FIFO when another\n"
    "process reads it, /dev/null drops them. With the rows on standard output, the program's own lines go to\n"
    "standard error.\n"
    "\n"
    "Levels, from the most severe:\n"
    "  1  an error: a value is invalid or could not be read, or the file breaks a rule that holds for the\n"
    "     whole file; correct it before the file is submitted.\n"
    "  2  an inconsistency: values contradict each other, a list is too long, or a value that is required\n"
    "     with another one is missing; correct it.\n"
    "  3  a warning: a value is very probably wrong; check it.\n"
    "  4  a notice: a value is unusual or incomplete; worth a look.\n"
    "  5  information (the checks of the standard report nothing at this level).\n"
    "\n"
    "Exit status: 0 every file read to its end and no message at level 1; 1 some message at level 1; 2 a\n"
    "file missing, not well formed, refused, changed during the run or not read to its end, or its result\n"
    "not put in place; 3 the environment could not be used: a usage error, the library or its data set (also\n"
    "when the library ends the process), a directory, a full device or the file-size limit, too few open\n"
    "files, a file system without locks or without an exchange of names, a report that could not be written.\n"
    "With several files the most serious file's status counts (2 before 1). SIGINT, SIGTERM and SIGHUP stop\n"
    "the run with 128 + the signal's number (one the parent ignored stays ignored), a closed output pipe\n"
    "quietly (141), the file-size limit (ulimit -f) met by the library with its size named (153); nothing of\n"
    "the run is left, and the library's note VUDEFVR.NTS in the current directory is removed at the end\n"
    "unless another process holds it.\n"
    "\n"
    "Example:\n"
    "  vude_validate --max-level 2 registry_2012_q3.xml\n"
    "    writes registry_2012_q3.csv with the messages of levels 1 and 2 and prints their summary.\n";

struct OPTIONS {
    std::string edition;  // empty: the current one, or the library's
    std::string library;
    std::string data;     // empty: the edition's own data set
    std::string temp;
    int maxLevel = 5;
    int mode = -1;  // -1: the edition's default
    std::string csv;
    bool records = false;
    int quiet = QUIET_NONE;
    bool help = false;
    bool version = false;
    std::vector<std::string> submissions;
};

// The calls of the C interface that the program makes: its member for each, and the name it is found by.
#define RAVOK_HOST_CALLS(CALL)                                                                                   \
    CALL(version, RavokVersion) CALL(initialize, InitializeRavok) CALL(shutdown, ShutdownRavok)                  \
    CALL(validateFile, ValidateVudeFile) CALL(validateFileWithMode, ValidateVudeFileWithModeOptions)             \
    CALL(start, StartValidatingVudeFile) CALL(next, ValidateNextVudeRecord) CALL(stop, StopValidatingVudeFile)   \
    CALL(numMessages, NumVudeMessages) CALL(messageEntry, GetVudeMessageEntry)                                   \
    CALL(messageTag, GetVudeMessageEntryTagName) CALL(startAggregate, StartVudeAggregateComputing)               \
    CALL(stopAggregate, StopVudeAggregateComputing) CALL(numAggregateMessages, NumVudeAggregateMessages)         \
    CALL(aggregateEntry, GetVudeAggregateMessageEntry)

// The C interface, found by name in the loaded library.
struct LIBRARY {
    void* handle = nullptr;
#define RAVOK_HOST_CALL_MEMBER(member, name) decltype(&name) member = nullptr;
    RAVOK_HOST_CALLS(RAVOK_HOST_CALL_MEMBER)
#undef RAVOK_HOST_CALL_MEMBER
    std::string path;
    std::string edition;  // as the library reports it
};

// Buffers of the message queries: the longest text and tag a result row carries, with the NUL.
constexpr int16_t TEXT_SIZE = 512;
constexpr int16_t TAG_SIZE = 256;

CONSOLE console;

// ---------------------------------------------------------------- a library that ends the process

// The library's fatal-error routine calls exit(1), which a registrar would take for level-1 messages: an
// exit handler, in place before the library is loaded, tells it apart by a call in progress.
std::atomic<bool> callInProgress{false};
// What the library was about, for the message: "" while it is loaded, then the data directory of the calls.
std::string damagedDataSet;

void OnExitDuringLibraryCall() {
    if (!callInProgress.load()) return;
    console.EraseProgress();
    fflush(stdout);
    RemoveRunFiles();
    // A limit of the process that makes the library fail to open a data file is the likelier cause.
    std::string cause = OpenFileLimit();
    if (cause.empty() && !damagedDataSet.empty())
        cause = "the data set " + damagedDataSet + " is damaged or does not fit the library, or memory ran out";
    const char* const after = cause.empty() ? " while it was loaded: its FATAL ERROR text above says why"
                                            : " (its FATAL ERROR text is above): ";
    fprintf(stderr, "vude_validate: the library ended the process%s%s\n", after, Printable(cause).c_str());
    fflush(stderr);
    // Still inside exit(): the status is replaced at once, nothing else is run.
    _exit(EXIT_UNUSABLE);
}

// Every call into the library: standard output is written out first, so that a fatal-error text lands after
// what was already reported, and the exit handler knows that the library is at work.
template <typename FUNCTION, typename... ARGUMENTS>
auto Call(FUNCTION function, ARGUMENTS... arguments) {
    console.Flush();
    callInProgress.store(true);
    struct DONE {
        ~DONE() { callInProgress.store(false); }
    } done;
    return function(arguments...);
}

// ---------------------------------------------------------------- options

int UsageError(const std::string& text) {
    console.Error("%s (vude_validate --help gives the usage)", text.c_str());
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

// EXIT_CLEAN, or the status of a usage error (already reported).
int ParseOptions(int argc, char** argv, OPTIONS* options) {
    const std::pair<const char*, std::string*> texts[] = {{"--library", &options->library},
                                                          {"--data", &options->data},
                                                          {"--temp", &options->temp},
                                                          {"--csv", &options->csv}};
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help") {
            options->help = true;
        } else if (option == "--version") {
            options->version = true;
        } else if (option == "--records") {
            options->records = true;
        } else if (option == "-q" || option == "--quiet") {
            ++options->quiet;
        } else if (option == "-qq") {
            options->quiet += 2;
        } else if (option.size() > 1 && option[0] == '-' && !hasValue) {
            return UsageError(option + ": unknown option or missing value");
        } else if (option == "--edition") {
            options->edition = argv[++i];
            if (EditionNamed(options->edition) == nullptr) return UsageError("unknown edition " + options->edition);
        } else if (const auto text = std::find_if(std::begin(texts), std::end(texts), [&](const auto& named) {
                       return option == named.first;
                   });
                   text != std::end(texts)) {
            *text->second = argv[++i];
        } else if (option == "--max-level") {
            if (!ParseNumber(argv[++i], 1, 5, &options->maxLevel))
                return UsageError(std::string("--max-level ") + argv[i] + ": a level from 1 to 5");
        } else if (option == "--mode") {
            if (!ParseNumber(argv[++i], 1, 3, &options->mode))
                return UsageError(std::string("--mode ") + argv[i] + ": 1, 2 or 3");
        } else if (option.size() > 1 && option[0] == '-') {
            return UsageError("unknown option " + option);
        } else {
            options->submissions.push_back(option);
        }
    }
    console.SetQuiet(options->quiet);
    if (options->help || options->version) return EXIT_CLEAN;
    if (options->submissions.empty()) return UsageError("no submission file given");
    size_t fromInput = 0;
    for (const std::string& submission : options->submissions) fromInput += submission == "-" ? 1 : 0;
    if (fromInput > 1) return UsageError("standard input (-) can be read once only");
    if (!options->csv.empty() && options->submissions.size() > 1)
        return UsageError("--csv names the result file of a single submission");
    if (options->records && (!options->csv.empty() || options->mode >= 0))
        return UsageError("--records writes no result file: --csv and --mode do not apply");
    const std::string apart = options->records ? "" : ResultFilesApart(options->csv, options->submissions);
    return apart.empty() ? EXIT_CLEAN : UsageError(apart);
}

// ---------------------------------------------------------------- the library and its data set

// A file or directory as an absolute path without "." and "..", or "" when it does not exist.
std::string RealDirectory(const std::string& directory) {
    char* resolved = realpath(directory.c_str(), nullptr);
    const std::string path = resolved != nullptr ? resolved : "";
    free(resolved);
    return path;
}

// The directory of this program's file, or "" when it cannot be told.
std::string ProgramDirectory() {
    const std::string program = RealDirectory("/proc/self/exe");
    return program.substr(0, program.rfind('/'));
}

// The edition's library beside the program, else in ../lib (built or installed), by its own name (a link to
// the versioned file) in an absolute directory; "" when in none.
std::string FindLibrary(const std::string& edition) {
    const std::string program = ProgramDirectory();
    const std::string name = "libravok-" + edition + ".so";
    for (const std::string& directory :
         {program, program + "/../lib", program + "/" + std::string(RAVOK_INSTALLED_LIBRARY_DIR)}) {
        if (!IsReadableFile(directory + "/" + name)) continue;
        const std::string real = RealDirectory(directory);
        return (real.empty() ? directory : real) + "/" + name;
    }
    return "";
}

// The data set installed with the program (share/ravok/<edition> beside bin/), else the one the build puts
// beside the library's directory (build/lib, build/data/<edition>).
std::string DefaultDataDirectory(const std::string& libraryPath, const std::string& edition) {
    const std::string installed = ProgramDirectory() + "/" + RAVOK_INSTALLED_DATA_DIR + "/" + edition;
    if (IsDirectory(installed)) return RealDirectory(installed);
    const size_t slash = libraryPath.rfind('/');
    const std::string libraryDirectory = slash == std::string::npos ? "." : libraryPath.substr(0, slash);
    const std::string beside = libraryDirectory + "/../data/" + edition;
    const std::string real = RealDirectory(beside);
    return real.empty() ? beside : real;
}

template <typename FUNCTION>
bool Bind(LIBRARY* library, FUNCTION* function, const char* name) {
    *function = reinterpret_cast<FUNCTION>(dlsym(library->handle, name));
    if (*function == nullptr) console.Error("%s does not export %s", library->path.c_str(), name);
    return *function != nullptr;
}

// Loads the library and finds the functions this program calls; false (reported) when it cannot.
bool LoadLibrary(const std::string& path, LIBRARY* library) {
    library->path = path;
    library->handle = Call(dlopen, path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library->handle == nullptr) {
        console.Error("cannot load %s: %s", path.c_str(), dlerror());
        return false;
    }
#define RAVOK_HOST_CALL_BOUND(member, name) &&Bind(library, &library->member, #name)
    if (!(true RAVOK_HOST_CALLS(RAVOK_HOST_CALL_BOUND))) return false;
#undef RAVOK_HOST_CALL_BOUND
    int16_t edition = 0, release = 0, build = 0;
    Call(library->version, &edition, &release, &build);
    library->edition = std::to_string(edition) + "." + std::to_string(release) + "." + std::to_string(build);
    return true;
}

// Finds and loads the library and settles the data directory; EXIT_CLEAN, or EXIT_UNUSABLE (reported).
int FindAndLoadLibrary(OPTIONS* options, LIBRARY* library) {
    std::string path = options->library;
    if (path.empty()) {
        if (options->edition.empty()) options->edition = RAVOK_CURRENT_EDITION;
        path = FindLibrary(options->edition);
        if (path.empty()) {
            console.Error("libravok-%s.so is neither beside the program nor in its library directory: give --library",
                          options->edition.c_str());
            return EXIT_UNUSABLE;
        }
    }
    if (!LoadLibrary(path, library)) return EXIT_UNUSABLE;
    if (!options->edition.empty() && options->edition != library->edition) {
        console.Error("%s is the library of edition %s, not %s", path.c_str(), library->edition.c_str(),
                      options->edition.c_str());
        return EXIT_UNUSABLE;
    }
    if (options->data.empty()) options->data = DefaultDataDirectory(path, library->edition);
    return EXIT_CLEAN;
}

// Checks the data set and the temporary directory and initialises the library: EXIT_CLEAN, or EXIT_UNUSABLE.
int InitializeLibrary(OPTIONS* options, LIBRARY* library) {
    if (!EditionNamed(library->edition, true)->fileLevelChecks && options->mode >= 0 && options->mode != 1)
        return UsageError("edition " + library->edition + " has no file-level checks: --mode 1 only");

    // A directory that cannot be used is no usage error: the command line was understood.
    int data = -1;
    const std::string problem = OpenDataSet(options->data, library->edition, &data);
    if (!problem.empty()) {
        console.Error("%s", problem.c_str());
        return EXIT_UNUSABLE;
    }
    const bool fromEnvironment = options->temp.empty();
    if (fromEnvironment) {
        const char* temp = getenv("TMPDIR");
        options->temp = temp != nullptr && *temp != '\0' ? temp : "/tmp";
    }
    if (MakeScratchDirectory(options->temp) < 0) {
        const bool unusable = errno == ENOENT || errno == ENOTDIR || errno == EACCES || errno == EROFS;
        console.Error("the temporary directory %s%s %s%s", options->temp.c_str(),
                      fromEnvironment ? " (TMPDIR, else /tmp)" : "",
                      unusable ? "does not exist or cannot be written"
                               : ("takes no directory of the run: " + Failure(STAGE_TEMPORARY, errno).cause).c_str(),
                      fromEnvironment ? ": set TMPDIR to one that can, or give --temp" : "");
        return EXIT_UNUSABLE;
    }
    damagedDataSet = options->data;
    // Both directories held, for the whole process: the library reaches them through the program's descriptors
    // whatever their names lead to later, and however long those names are.
    if (Call(library->initialize, HeldPath(data).c_str(), HeldPath(ScratchDirectory()).c_str()) != 0) {
        console.Error("%s refuses the data directory %s (a required file is missing)", library->path.c_str(),
                      options->data.c_str());
        return EXIT_UNUSABLE;
    }
    console.Detail("edition %s: %s", library->edition.c_str(), library->path.c_str());
    console.Detail("data set: %s", options->data.c_str());
    return EXIT_CLEAN;
}

int PrintVersion(const OPTIONS& options, const LIBRARY& library) {
    const std::string dataEdition = DataSetEdition(options.data);
    printf("vude_validate %s\n", RAVOK_TOOL_VERSION);
    printf("library: edition %s, %s\n", library.edition.c_str(), Printable(library.path).c_str());
    printf("data set: edition %s, %s%s\n",
           dataEdition.empty() ? "not recorded (no MANIFEST.txt names it, nor the directory's name)"
                               : dataEdition.c_str(),
           Printable(options.data).c_str(), IsDirectory(options.data) ? "" : " (missing)");
    return EXIT_CLEAN;
}

// ---------------------------------------------------------------- one file

// The summary by rule, most frequent first.
void ShowRules(const MESSAGE_TALLY& tally) {
    const std::vector<RULE_COUNT> rules = tally.ByRule();
    if (rules.empty()) return;
    console.Detail("  by rule, most frequent first:");
    console.Detail("    count  level     rule  text");
    long restMessages = 0;
    for (size_t i = 0; i < rules.size(); ++i) {
        if (i < RULES_SHOWN)
            console.Detail("    %5ld  %5ld  %7ld  %s", rules[i].count, rules[i].level, rules[i].rule,
                           rules[i].text.c_str());
        else
            restMessages += rules[i].count;
    }
    if (rules.size() > RULES_SHOWN)
        console.Detail("    ... and %zu more rules with %ld messages", rules.size() - RULES_SHOWN, restMessages);
}

// What one file gave.
struct FILE_RESULT {
    int status = EXIT_CLEAN;
    long records = 0;
    bool completed = false;
    MESSAGE_TALLY tally;
};

// A file that reached no verdict, or that was refused at its top element, and why.
void NotValidated(const SUBMISSION& submission, const RUN_END& end, FILE_RESULT* result) {
    console.Summary("%s: not validated: %s", submission.name.c_str(), end.cause.c_str());
    result->status = end.status;
}

// A file read on its own terms: to its end, or to the place where it stopped the reading.
void FinishFile(const SUBMISSION& submission, long records, const RUN_END& end, FILE_RESULT* result) {
    result->records = records;
    result->completed = end.cause.empty();
    const std::string read = result->completed ? "read to the end" : "not read to the end: " + end.cause;
    console.Summary("%s: %s, %s; %s", submission.name.c_str(), RecordsText(records).c_str(), read.c_str(),
                    result->tally.CountsText().c_str());
    result->status = !result->completed ? end.status : (result->tally.AtLevel(1) > 0 ? EXIT_LEVEL_ONE : EXIT_CLEAN);
}

// A file the syntax pass found not well formed (-2); texts: its syntax check's, where a result file keeps them.
void NotWellFormed(const SUBMISSION& submission, const std::vector<std::string>& texts, FILE_RESULT* result) {
    std::string reason = SyntaxReason(submission.path);
    if (reason.empty() && !texts.empty()) reason = "not well formed: the library's syntax check says: " + texts[0];
    console.Summary("%s: not validated: %s", submission.name.c_str(),
                    reason.empty() ? "not well formed" : reason.c_str());
    result->status = EXIT_NOT_READ;
}

// One file through the whole-file export, its rows counted and put in place only after a verdict on the file.
FILE_RESULT ValidateWholeFile(const LIBRARY& library, const OPTIONS& options, const SUBMISSION& submission) {
    FILE_RESULT result;
    int at = AT_FDCWD;
    const std::string csv =
        options.csv.empty() ? DefaultResult(submission.given, submission.directory, &at) : options.csv;
    RESULT_FILE resultFile;
    RUN_END end = resultFile.Open(csv, !options.csv.empty(), at, submission.origin);
    if (!end.verdict) {
        end.cause = "the result file " + csv + " cannot be written: " + end.cause;
        NotValidated(submission, end, &result);
        return result;
    }
    const int mode = options.mode >= 0 ? options.mode : (EditionNamed(library.edition, true)->fileLevelChecks ? 3 : 1);
    const char* rowsPath = resultFile.RowsPath().c_str();
    int16_t completed = 0;
    const int16_t maxLevel = static_cast<int16_t>(options.maxLevel);
    int32_t records = 0;
    {
        PROGRESS progress(console, submission.name, submission.opened.st_size, nullptr);
        const char* path = submission.path.c_str();
        records = mode == 1 ? Call(library.validateFile, path, rowsPath, 0, &completed, maxLevel)
                            : Call(library.validateFileWithMode, path, rowsPath, 0, &completed, maxLevel,
                                   static_cast<int16_t>(mode));
    }
    // The texts of the syntax check name the open file that the library read: named as the user gave it.
    const std::vector<std::string> texts =
        records == -2 ? NamedSyntaxTexts(resultFile.Rows(), submission.path, submission.name, SYNTAX_TEXTS_SHOWN)
                      : std::vector<std::string>{};
    end = WholeFileEnd(records, completed == 1, texts, submission, options.temp, resultFile.RowsDirectory());
    // Counted from the run's own rows, before anything is put in place: wherever they go, and whoever
    // writes the result file next, the counts are this file's.
    if (end.verdict && records >= 0 && !ReadResultRows(resultFile.Rows(), [&](const RESULT_ROW& row) {
            result.tally.Add(row);
            return true;
        }))
        end = Failure(STAGE_TEMPORARY, errno);
    if (!end.verdict) {
        NotValidated(submission, end, &result);
        return result;
    }
    const RUN_END placed = resultFile.Commit();
    if (!placed.verdict) {
        console.Summary("%s: its result file %s was not put in place: %s", submission.name.c_str(), csv.c_str(),
                        placed.cause.c_str());
        result.status = placed.status;
        return result;
    }
    if (end.emptyAtTop) {
        console.Summary("%s: not validated: %s; its result file %s is empty", submission.name.c_str(),
                        end.cause.c_str(), csv.c_str());
        result.status = end.status;
    } else if (records == -2) {
        NotWellFormed(submission, texts, &result);
        console.Detail("  result file: %s (the texts of the syntax check)", csv.c_str());
        for (const std::string& text : texts) console.Note("  %s", text.c_str());
    } else {
        FinishFile(submission, records, end, &result);
        console.Detail("  result file: %s", csv.c_str());
        ShowRules(result.tally);
    }
    if (!placed.cause.empty()) console.Summary("%s: %s", submission.name.c_str(), placed.cause.c_str());
    result.status = std::max(result.status, placed.status);
    return result;
}

// The messages of the record just read (record > 0, with tags), or the run's file-level ones, printed and counted.
void ReadMessages(const LIBRARY& library, long record, MESSAGE_TALLY* tally) {
    const int32_t messages = Call(record > 0 ? library.numMessages : library.numAggregateMessages, 0);
    for (int32_t index = 1; index <= messages; ++index) {
        int32_t level = 0, rule = 0;
        char text[TEXT_SIZE] = "", tag[TAG_SIZE] = "";
        const auto entry = record > 0 ? library.messageEntry : library.aggregateEntry;
        if (Call(entry, index, &level, 0, &rule, text, TEXT_SIZE) != 0) continue;
        if (record == 0) {
            console.Detail("  file: level %d, rule %d: %s", static_cast<int>(level), static_cast<int>(rule), text);
        } else {
            if (Call(library.messageTag, index, tag, TAG_SIZE) != 0) tag[0] = '\0';
            console.Detail("  record %ld: level %d, rule %d, tag \"%s\": %s", record, static_cast<int>(level),
                           static_cast<int>(rule), tag, text);
        }
        tally->Add(level, rule, text);
    }
}

// One file record by record through the stepwise exports.
FILE_RESULT ValidateStepwise(const LIBRARY& library, const OPTIONS& options, const SUBMISSION& submission) {
    FILE_RESULT result;
    std::atomic<long> records{0};
    int16_t step = 0;
    {
        PROGRESS progress(console, submission.name, submission.opened.st_size, &records);
        const int16_t started = Call(library.start, submission.path.c_str(), static_cast<int16_t>(options.maxLevel));
        if (started != 0) {
            const RUN_END end = StepwiseEnd(started, false, submission, options.temp);
            if (end.verdict && started == -2) NotWellFormed(submission, {}, &result);
            else NotValidated(submission, end, &result);
            return result;
        }
        const bool fileLevel = EditionNamed(library.edition, true)->fileLevelChecks;
        if (fileLevel) Call(library.startAggregate, 0);
        console.Detail("%s", submission.name.c_str());
        while ((step = Call(library.next)) == 0) ReadMessages(library, ++records, &result.tally);
        if (fileLevel) {
            ReadMessages(library, 0, &result.tally);
            Call(library.stopAggregate);
        }
        Call(library.stop);
    }
    FinishFile(submission, records.load(), StepwiseEnd(step, true, submission, options.temp), &result);
    ShowRules(result.tally);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Before anything is opened or made that a signal or the library's end of the process would leave behind.
    NoteHeldDescriptors();
    OpenStandardDescriptors(EXIT_UNUSABLE);
    EndRunWhenMemoryRunsOut(EXIT_UNUSABLE);
    EndRunOnSignals(console.ProgressWanted());
    CONSOLE::CheckReportAtExit(EXIT_UNUSABLE);
    atexit(OnExitDuringLibraryCall);
    OPTIONS options;
    const int parsed = ParseOptions(argc, argv, &options);
    if (parsed != EXIT_CLEAN) return parsed;
    if (options.help) {
        console.Text(USAGE);
        return EXIT_CLEAN;
    }
    // Before anything is printed: rows that go to standard output send the program's own lines elsewhere.
    if (!options.version && !options.records && RowsOnStandardOutput(options.csv)) console.ReportOnStandardError();
    LIBRARY library;
    int status = FindAndLoadLibrary(&options, &library);
    if (status == EXIT_CLEAN && options.version) status = PrintVersion(options, library);
    if (status == EXIT_CLEAN && !options.version) status = InitializeLibrary(&options, &library);
    if (status != EXIT_CLEAN || options.version) {
        RemoveRunFiles();
        if (library.handle != nullptr) dlclose(library.handle);
        return status;
    }
    // From the first run on, the library's note of the file version is removed if the run ends early.
    SetNoteFile(FILE_VERSION_NOTE);

    MESSAGE_TALLY all;
    long records = 0;
    size_t completed = 0;
    for (const std::string& given : options.submissions) {
        SUBMISSION submission;
        submission.name = given == "-" ? STANDARD_INPUT_NAME : given;
        const RUN_END opened = OpenSubmission(given, options.temp, &submission);
        FILE_RESULT result;
        if (!opened.verdict) NotValidated(submission, opened, &result);
        else result = options.records ? ValidateStepwise(library, options, submission)
                                      : ValidateWholeFile(library, options, submission);
        if (result.status > status) status = result.status;
        all.Merge(result.tally);
        records += result.records;
        completed += result.completed ? 1 : 0;
    }
    if (options.submissions.size() > 1) {
        console.Summary("all %zu files: %s, %zu read to the end; %s", options.submissions.size(),
                        RecordsText(records).c_str(), completed, all.CountsText().c_str());
        ShowRules(all);
    }
    // The version note of the last file is the library's to remove, under its own rule.
    Call(library.shutdown);
    SetNoteFile("");
    console.Flush();
    dlclose(library.handle);
    RemoveRunFiles();
    return status;
}
