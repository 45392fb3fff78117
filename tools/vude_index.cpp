// vude_index: makes key/value index files from text, dumps any index file as text, and checks an index
// file's structure, all through the library's own index classes. A damaged file is reported with a
// non-zero exit; the tool never follows a damaged file into a crash.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/files/cache.h"
#include "foundation/index/btree.h"
#include "foundation/index/btree_checker.h"
#include "foundation/index/property_server.h"
#include "foundation/index/sxref.h"
#include "foundation/memory/pool.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_REFUSED = 1;  // a damaged index, or a source that cannot be made into one
// EXIT_USAGE also tells main to print USAGE after a command returns it. Commands return it only
// for a wrong operand count or an unusable shape, never for a damaged file.
constexpr int EXIT_USAGE = 2;

// Enough for every index the tool makes or reads; pools are not grown.
constexpr int32_t TOOL_POOL_SIZE = 1 << 20;
// The buffer count given to every BTREE the tool opens, for both create and dump.
constexpr uint16_t TOOL_BUFFERS = 8;
// Source problems listed before the rest are only counted.
constexpr int MAX_LISTED_ERRORS = 50;

const char USAGE[] =
    "usage:\n"
    "  vude_index create [--kind sxref|property] [--block-size B] [--max-key K] INDEX SOURCE\n"
    "      makes a key/value index from SOURCE, one key<TAB>value per line (blank lines are skipped).\n"
    "      sxref (the default): 512-byte blocks, entries of up to 96 bytes;\n"
    "      property (the default for a file named VUDE.IDX): 2048-byte blocks, entries of up to 500 bytes.\n"
    "      An entry is the key, a NUL, the value and a NUL. Duplicate keys are refused.\n"
    "  vude_index dump [--kv|--plain] [--no-header] INDEX\n"
    "      prints the header as '#' lines, then every entry in key order: key<TAB>value for key/value\n"
    "      files, key bytes<TAB>32-bit value for plain ones. Control characters are shown as \\xNN.\n"
    "  vude_index check [--kv|--plain] INDEX\n"
    "      checks the header, the nodes, the key order, the leaf depth and the free list.\n"
    "  Without --kv or --plain the entry layout is recognised from the file.\n";

// ---- Options ----

struct OPTIONS {
    // Every argument not taken as an option, in order; a lone "-" counts as one. Create needs two
    // of these, and dump and check need one.
    std::vector<std::string> operands;
    std::string kind;        // create: "sxref" or "property"
    int32_t blockSize = 0;   // create: 0 = the kind's default
    int32_t maxKey = 0;
    // Set by whichever of --kv or --plain comes last.
    int layout = -1;         // dump, check: BTREE_ENTRY_KIND, or -1 to recognise it
    bool header = true;
};

// Accepts only a whole decimal number from 1 to 32767, so "", "12x", "0" and "40000" all fail. A
// zero left in blockSize or maxKey therefore always means the option was not given.
bool ParseNumber(const char* text, int32_t* out) {
    char* end = nullptr;
    const long value = strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > 0x7FFF) return false;
    *out = static_cast<int32_t>(value);
    return true;
}

// Starts at argv[2] because argv[1] is the command. An option that needs a value but comes last
// falls through to the '-' branch and is refused. Any command accepts every option, so --kind on
// dump is parsed and then ignored.
bool ParseOptions(int argc, char** argv, OPTIONS* options) {
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--kv") options->layout = BtreeKeyValue;
        else if (arg == "--plain") options->layout = BtreePlainKeys;
        else if (arg == "--no-header") options->header = false;
        else if (arg == "--kind" && hasValue) options->kind = argv[++i];
        else if (arg == "--block-size" && hasValue) {
            if (!ParseNumber(argv[++i], &options->blockSize)) return false;
        } else if (arg == "--max-key" && hasValue) {
            if (!ParseNumber(argv[++i], &options->maxKey)) return false;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return false;
        } else {
            options->operands.push_back(arg);
        }
    }
    return true;
}

// ---- Text ----

// Control characters as \xNN, so that every entry stays on one line; keepTabs leaves TAB as it is.
std::string Escaped(const char* text, bool keepTabs) {
    std::string out;
    // Bytes are read as unsigned, so bytes 0x80 and above pass through unchanged. Only 0x00-0x1F
    // and 0x7F are escaped: the bytes a, 0x01, b print as the six characters a\x01b.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != '\0'; ++p) {
        if ((*p < 0x20 && !(keepTabs && *p == '\t')) || *p == 0x7F) {
            char code[8];
            snprintf(code, sizeof code, "\\x%02X", *p);
            out += code;
        } else {
            out += static_cast<char>(*p);
        }
    }
    return out;
}

struct SOURCE_LINE {
    std::string text;
    bool hasNul = false;
};

// One line of the source without its line end; false at the end of the file.
bool ReadLine(TEXT_CACHE* source, SOURCE_LINE* line) {
    line->text.clear();
    line->hasNul = false;
    // A negative GetChar ends the file. A final line without '\n' is still returned, and an empty
    // file gives false at once. A '\r' before '\n' stays in the text, so it ends up in the value.
    int16_t ch = source->GetChar();
    if (ch < 0) return false;
    for (; ch >= 0 && ch != '\n'; ch = source->GetChar()) {
        // The entry is later passed on through c_str(), so a NUL would cut it short; such lines
        // are refused rather than stored cut.
        if (ch == 0) line->hasNul = true;
        line->text += static_cast<char>(ch);
    }
    return true;
}

// ---- create ----

struct SOURCE_ENTRY {
    std::string key;
    std::string value;
};

struct INDEX_SHAPE {
    int32_t blockSize;
    int32_t maxKey;
};

// Only the last path component is compared, ignoring case, so "data/vude.idx" and "C:\x\VUDE.IDX"
// both choose the property kind.
bool IsPropertyIndexName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return strcasecmp(name.c_str(), "VUDE.IDX") == 0;
}

// The shape of the new file: the kind's defaults, with what the options give in their place.
bool ChooseShape(const OPTIONS& options, const std::string& path, INDEX_SHAPE* shape) {
    std::string kind = options.kind;
    if (kind.empty()) kind = IsPropertyIndexName(path) ? "property" : "sxref";
    if (kind != "sxref" && kind != "property") {
        fprintf(stderr, "vude_index: unknown kind \"%s\" (sxref or property)\n", kind.c_str());
        return false;
    }
    // Only when both options are absent do the kind's defaults apply. Giving either option
    // replaces both defaults, the missing one being derived from the other, so the kind then only
    // has to be a known name.
    if (options.blockSize == 0 && options.maxKey == 0) {
        *shape = kind == "sxref" ? INDEX_SHAPE{SXREF_BLOCK_SIZE, SXREF_MAX_ENTRY} : INDEX_SHAPE{0, PROPERTY_MAX_KEY};
    } else {
        *shape = {options.blockSize, options.maxKey};
    }
    // The rules BTREE::CreateSized applies, worked out here so that a bad choice is a message, not a fatal error.
    if (shape->blockSize <= 0) shape->blockSize = static_cast<int16_t>((4 * shape->maxKey + 36 + 255) & 0xFF00);
    // A derived key length is capped one below SXREF2_KEY_LIMIT, the same cap the check below
    // applies.
    if (shape->maxKey <= 0) shape->maxKey = std::min(BtreeMaxKeyLength(shape->blockSize), SXREF2_KEY_LIMIT - 1);
    const int32_t largestBlock = static_cast<int32_t>(MAX_64K_REQUEST / 3);
    if (shape->blockSize < BTREE_MIN_CREATED_BLOCK_SIZE || shape->blockSize > largestBlock) {
        fprintf(stderr, "vude_index: block size %d is outside %d to %d\n", static_cast<int>(shape->blockSize),
                static_cast<int>(BTREE_MIN_CREATED_BLOCK_SIZE), static_cast<int>(largestBlock));
        return false;
    }
    // Recomputed for the final block size because a key length given as an option has not been
    // checked yet.
    const int32_t keyLimit = std::min(BtreeMaxKeyLength(shape->blockSize), SXREF2_KEY_LIMIT - 1);
    if (shape->maxKey < 1 || shape->maxKey > keyLimit) {
        fprintf(stderr, "vude_index: maximum key length %d is outside 1 to %d for %d-byte blocks\n",
                static_cast<int>(shape->maxKey), static_cast<int>(keyLimit), static_cast<int>(shape->blockSize));
        return false;
    }
    return true;
}

// Reads and checks every line; false (with the problems listed) when the source cannot be made an index.
bool ReadSource(const char* path, int32_t maxKey, std::vector<SOURCE_ENTRY>* entries) {
    TEXT_CACHE source(path, OpenRead, 512, nullptr, HALT_NEVER);
    if (!source.IsOpen()) {
        fprintf(stderr, "vude_index: cannot read %s\n", path);
        return false;
    }
    // Each key maps to the first line it appeared on. Keys are recorded before the length check,
    // so a key first seen on a refused over-long line still makes its later lines duplicates.
    std::map<std::string, int> firstLine;
    int errors = 0;
    auto refuse = [&](int lineNumber, const std::string& text) {
        if (++errors <= MAX_LISTED_ERRORS) fprintf(stderr, "%s:%d: %s\n", path, lineNumber, text.c_str());
    };
    SOURCE_LINE line;
    for (int number = 1; ReadLine(&source, &line); ++number) {
        // Blank lines are skipped, but the line number still advances so messages match the
        // source. A line holding only "\r" is not blank and is refused for having no TAB.
        if (line.text.empty()) continue;
        // Splits at the first TAB, so a key never holds a TAB but a value may: "a\tb\tc" gives key
        // "a" and value "b\tc".
        const size_t tab = line.text.find('\t');
        if (line.hasNul) {
            refuse(number, "the line holds a NUL byte");
        } else if (tab == std::string::npos) {
            refuse(number, "no TAB between key and value");
        } else {
            SOURCE_ENTRY entry{line.text.substr(0, tab), line.text.substr(tab + 1)};
            // The stored size is key, NUL, value, NUL. Key "ab" and value "xyz" need 2+3+2 = 7
            // bytes, which must not exceed maxKey.
            const size_t length = entry.key.size() + entry.value.size() + 2;
            const auto [seen, isNew] = firstLine.emplace(entry.key, number);
            if (length > static_cast<size_t>(maxKey)) {
                refuse(number, "entry of " + std::to_string(length) + " bytes (key, value and two NULs) is longer "
                               "than the maximum key length " + std::to_string(maxKey));
            } else if (!isNew) {
                refuse(number, "duplicate key \"" + Escaped(entry.key.c_str(), false) + "\" (first on line " +
                                   std::to_string(seen->second) + ")");
            } else {
                entries->push_back(std::move(entry));
            }
        }
    }
    if (source.ErrorFlag()) refuse(0, "read error");
    if (errors > MAX_LISTED_ERRORS) fprintf(stderr, "%s: ... %d more problems\n", path, errors - MAX_LISTED_ERRORS);
    // Any single problem refuses the whole source, so no partly filled index is ever made.
    return errors == 0;
}

int Create(const OPTIONS& options) {
    if (options.operands.size() != 2) return EXIT_USAGE;
    const char* indexPath = options.operands[0].c_str();
    const char* sourcePath = options.operands[1].c_str();
    INDEX_SHAPE shape{};
    // A bad shape is reported before the source is read or any file is created.
    if (!ChooseShape(options, indexPath, &shape)) return EXIT_USAGE;
    std::vector<SOURCE_ENTRY> entries;
    // The source is read and checked in full before CreateSized runs, so a refused source leaves
    // no new index file behind.
    if (!ReadSource(sourcePath, shape.maxKey, &entries)) {
        fprintf(stderr, "vude_index: %s not made\n", indexPath);
        return EXIT_REFUSED;
    }
    POOL pool(TOOL_POOL_SIZE);
    if (BTREE::CreateSized(&pool, indexPath, shape.maxKey, shape.blockSize) != 0) {
        fprintf(stderr, "vude_index: cannot create %s\n", indexPath);
        return EXIT_REFUSED;
    }
    // The tree is placed in the pool's memory, so it is deleted before the pool leaves scope at
    // the end of the function.
    auto* btree = new (&pool) BTREE(&pool, indexPath, OpenUpdate, TOOL_BUFFERS, HALT_ON_FAILURE);
    // The same entry-length callback dump sets for key/value files, so both commands measure
    // entries alike.
    btree->SetCallbacks(nullptr, SxrefEntryLength);
    // Reused for every insert. Each entry was checked against maxKey, so it fits within this
    // buffer.
    std::vector<char> entry(static_cast<size_t>(shape.maxKey) + 1);
    for (const SOURCE_ENTRY& e : entries)
        btree->Insert(SXREF::MakeEntry(entry.data(), e.key.c_str(), e.value.c_str()), 0, BtreeFindLast);
    delete btree;
    printf("%s: %zu entries, %d-byte blocks, maximum key length %d\n", indexPath, entries.size(),
           static_cast<int>(shape.blockSize), static_cast<int>(shape.maxKey));
    return EXIT_OK;
}

// ---- check and dump ----

void PrintProblem(void* context, const char* text) {
    // The context is the index path CheckOperand passes in, so each problem line starts with the
    // file name.
    fprintf(stderr, "%s: %s\n", static_cast<const char*>(context), text);
}

struct CHECKED_INDEX {
    const char* path;
    BTREE_ENTRY_KIND layout;
    BTREE_CHECK_SUMMARY summary;
    int32_t problems;
};

// Checks the one operand with the layout asked for, or recognises the layout: a key/value file read as
// plain keys (or the other way round) never parses, so the layout that passes is the file's. The problems
// of the check that counts are printed.
CHECKED_INDEX CheckOperand(const OPTIONS& options) {
    CHECKED_INDEX index{options.operands[0].c_str(), BtreeKeyValue, {}, 0};
    if (options.layout >= 0) {
        index.layout = static_cast<BTREE_ENTRY_KIND>(options.layout);
    } else if (BTREE_CHECKER(BtreeKeyValue, nullptr, nullptr).Check(index.path) != 0 &&
               BTREE_CHECKER(BtreePlainKeys, nullptr, nullptr).Check(index.path) == 0) {
        index.layout = BtreePlainKeys;
    }
    // The callback's context parameter is not const; PrintProblem only reads the path through it.
    BTREE_CHECKER checker(index.layout, PrintProblem, const_cast<char*>(index.path));
    index.problems = checker.Check(index.path);
    index.summary = checker.Summary();
    return index;
}

void PrintHeader(const BTREE_CHECK_SUMMARY& s) {
    printf("# block size: %u\n# maximum key length: %u\n# free-list head: %ld\n# check: %ld\n# root: %ld\n",
           s.blockSize, s.maxKeyLength, static_cast<long>(s.freeHead), static_cast<long>(s.check),
           static_cast<long>(s.root));
}

int Check(const OPTIONS& options) {
    if (options.operands.size() != 1) return EXIT_USAGE;
    const CHECKED_INDEX index = CheckOperand(options);
    const BTREE_CHECK_SUMMARY& s = index.summary;
    // A damaged file gets only the problem count; the summary figures are not printed.
    if (index.problems != 0) {
        fprintf(stderr, "%s: damaged: %ld problem(s)\n", index.path, static_cast<long>(index.problems));
        return EXIT_REFUSED;
    }
    printf("%s: sound: %s entries, %ld in %ld nodes (height %ld), %ld free blocks, %ld blocks of %u bytes\n",
           index.path, index.layout == BtreeKeyValue ? "key/value" : "plain", static_cast<long>(s.entries),
           static_cast<long>(s.nodes), static_cast<long>(s.height), static_cast<long>(s.freeBlocks),
           static_cast<long>(s.blocks), s.blockSize);
    // Blocks that are neither nodes nor free only earn a note; the exit code stays EXIT_OK.
    if (s.unreferencedBlocks != 0)
        printf("%s: note: %ld blocks are neither nodes nor free\n", index.path, static_cast<long>(s.unreferencedBlocks));
    return EXIT_OK;
}

int Dump(const OPTIONS& options) {
    if (options.operands.size() != 1) return EXIT_USAGE;
    const CHECKED_INDEX index = CheckOperand(options);
    const char* path = index.path;
    // The header is printed even for a damaged file as long as it could be read, so its fields
    // show up before the refusal.
    if (options.header && index.summary.headerRead) PrintHeader(index.summary);
    if (index.problems != 0) {
        // Only a sound file is walked: the library's own reader ends the process on a damaged one.
        fprintf(stderr, "%s: damaged: %ld problem(s); entries not dumped\n", path, static_cast<long>(index.problems));
        return EXIT_REFUSED;
    }
    POOL pool(TOOL_POOL_SIZE);
    auto* btree = new (&pool) BTREE(&pool, path, OpenRead, TOOL_BUFFERS, HALT_ON_FAILURE);
    // Plain files keep the tree's default entry length, in which the entry is the key alone.
    if (index.layout == BtreeKeyValue) btree->SetCallbacks(nullptr, SxrefEntryLength);
    long count = 0;
    // Next returns a negative value at the end. The count advances in the loop step, so it equals
    // the number of entries printed.
    for (int32_t value = btree->Next(); value >= 0; value = btree->Next(), ++count) {
        const char* key = btree->GetKey();
        if (index.layout == BtreeKeyValue)
            printf("%s\t%s\n", Escaped(key, false).c_str(), Escaped(key + strlen(key) + 1, true).c_str());
        else
            printf("%s\t%ld\n", Escaped(key, false).c_str(), static_cast<long>(value));
    }
    delete btree;
    // The entry count is printed only with the header, as the closing '#' line.
    if (options.header) printf("# entries: %ld\n", count);
    return EXIT_OK;
}

struct COMMAND {
    const char* name;
    int (*run)(const OPTIONS&);
};

// argv[1] must match a command name exactly; there are no abbreviations.
const COMMAND COMMANDS[] = {{"create", Create}, {"dump", Dump}, {"check", Check}};

}  // namespace

int main(int argc, char** argv) {
    OPTIONS options;
    // Options are parsed before the command is looked up, so a bad option prints USAGE whatever
    // the command.
    if (argc >= 2 && ParseOptions(argc, argv, &options)) {
        for (const COMMAND& command : COMMANDS) {
            if (strcmp(argv[1], command.name) != 0) continue;
            const int result = command.run(options);
            // USAGE follows a command's EXIT_USAGE, so a wrong operand count or a refused shape
            // also shows how to call the tool.
            if (result == EXIT_USAGE) fputs(USAGE, stderr);
            fflush(stdout);
            return result;
        }
    }
    fputs(USAGE, stderr);
    return EXIT_USAGE;
}
