// The first pass of a whole-file run (the XML syntax check made before any record is read): its peak memory
// on files made of one enormous token, beside a normal run, and its speed beside one handler-less expat
// parse of the same bytes. A plain program, not run in CI: it writes files of up to 2 GB (the largest one
// sparse) into a scratch directory below TMPDIR (else /tmp) and deletes them at the end.
//
//   bench_first_pass memory [--largest]   every run in a child process of its own, whose peak resident size
//                                         the parent reads from wait4: a whole-file call (mode 3, result file
//                                         written) and the first pass alone, on a generated file of 1,000
//                                         records and on one-token files of 10, 100 and 400 MB; --largest
//                                         adds the sparse file of 2 GB less a byte. The 400 MB file is run
//                                         once more under a 1.5 GB address-space limit.
//   bench_first_pass hostile              the same figures for the shapes a file may take to exhaust the
//                                         record reader's parser (deep nesting, a long attribute value, name
//                                         or comment), beside a normal run and the shapes at the limits, the
//                                         hostile ones also under a 1 GB address-space limit.
//   bench_first_pass speed [RECORDS]      the first pass and one expat parse over a generated file (20,000
//                                         records by default), each the fastest of five, in this process.
//
// Children (also what callgrind is pointed at, one step at a time):
//   bench_first_pass --child generate FILE RECORDS
//   bench_first_pass --child pass FILE                 the first pass alone: prints its result
//   bench_first_pass --child validate FILE CSV DIR [LIMIT_MB]
//   bench_first_pass --child expat FILE
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/memory/pool.h"
#include "foundation/messages/message_handler.h"
#include "foundation/xml_syntax/xml_document_handler.h"
#include "foundation/xml_syntax/xml_parse_manager.h"
#include "include/ravok.h"
#include "support/child_run.h"
#include "support/generated_submission.h"
#include "support/scratch_directory.h"
#include "support/whole_run.h"

namespace {

constexpr int64_t MEGABYTE = 1024 * 1024;
constexpr int SPEED_ROUNDS = 5;
constexpr size_t EXPAT_BLOCK_SIZE = 65536;

// ---------------------------------------------------------------- one-token files

const char ROOT_START[] = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>\n<VudeRecords VUDEVersion=\"2012.1.5\">";
const char ROOT_END[] = "</VudeRecords>\n";

// A root element whose content is one text token of `bytes` letters: well formed for the first pass.
bool WriteOneTokenDocument(const std::string& path, int64_t bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::string block(static_cast<size_t>(MEGABYTE), 'x');
    bool ok = fputs(ROOT_START, file) >= 0;
    for (int64_t left = bytes; ok && left > 0; left -= MEGABYTE) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, MEGABYTE));
        ok = fwrite(block.data(), 1, n, file) == n;
    }
    ok = ok && fputs(ROOT_END, file) >= 0;
    return fclose(file) == 0 && ok;
}

// One text token of `bytes` letters before any markup: the first pass reports it and fails.
bool WriteOneTokenText(const std::string& path, int64_t bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    std::string block(static_cast<size_t>(MEGABYTE), 'x');
    bool ok = true;
    for (int64_t left = bytes; ok && left > 0; left -= MEGABYTE) {
        const size_t n = static_cast<size_t>(std::min<int64_t>(left, MEGABYTE));
        ok = fwrite(block.data(), 1, n, file) == n;
    }
    ok = ok && fputs("<a/>\n", file) >= 0;
    return fclose(file) == 0 && ok;
}

// The root's start, a hole of zero bytes (text to the first pass) and the root's end: 2 GB less a byte in
// all, of which only the two ends take room on the device.
bool WriteSparseDocument(const std::string& path) {
    constexpr off_t SIZE = 0x7FFFFFFF;
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) return false;
    const size_t endLength = strlen(ROOT_END);
    bool ok = write(file, ROOT_START, strlen(ROOT_START)) == static_cast<ssize_t>(strlen(ROOT_START)) &&
              pwrite(file, ROOT_END, endLength, SIZE - static_cast<off_t>(endLength)) ==
                  static_cast<ssize_t>(endLength);
    return close(file) == 0 && ok;
}

// ---------------------------------------------------------------- hostile shapes

// Writes unit count times, in pieces of about a megabyte.
bool WriteRepeated(FILE* file, const std::string& unit, int64_t count) {
    if (unit.empty() || count <= 0) return true;
    const int64_t perPiece = std::max<int64_t>(1, MEGABYTE / static_cast<int64_t>(unit.size()));
    std::string piece;
    for (int64_t i = 0; i < perPiece; ++i) piece += unit;
    bool ok = true;
    for (int64_t left = count; ok && left > 0; left -= perPiece) {
        const size_t n = static_cast<size_t>(std::min(left, perPiece)) * unit.size();
        ok = fwrite(piece.data(), 1, n, file) == n;
    }
    return ok;
}

// One record of count empty elements, each with a name of its own ("n0" ...): names the XML parser keeps.
bool WriteDistinctNames(const std::string& path, int64_t count) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fputs(ROOT_START, file) >= 0 && fputs("\n<VudeRecord>", file) >= 0;
    for (int64_t i = 0; ok && i < count; ++i) ok = fprintf(file, "<n%lld/>", static_cast<long long>(i)) > 0;
    ok = ok && fputs("</VudeRecord>\n", file) >= 0 && fputs(ROOT_END, file) >= 0;
    return fclose(file) == 0 && ok;
}

// One record whose HomeCity start tag is `bytes` long, all attributes of names of their own (" a0=\"1\""
// ...), blanks making up the rest: names the XML parser keeps, in one tag it holds whole.
bool WriteDistinctAttributes(const std::string& path, int64_t bytes) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fputs(ROOT_START, file) >= 0 && fputs("\n<VudeRecord><HomeCity", file) >= 0;
    int64_t left = bytes - static_cast<int64_t>(strlen("<HomeCity>"));
    char attribute[32];
    for (long long i = 0; ok; ++i) {
        const int n = snprintf(attribute, sizeof attribute, " a%lld=\"1\"", i);
        if (n > left) break;
        ok = fputs(attribute, file) >= 0;
        left -= n;
    }
    ok = ok && WriteRepeated(file, " ", left) && fputs(">1</HomeCity></VudeRecord>\n", file) >= 0;
    ok = ok && fputs(ROOT_END, file) >= 0;
    return fclose(file) == 0 && ok;
}

// A hostile shape: `open` written count times, then a middle made of before, `fill` bytes of fillByte and
// after, then `close` count times.
struct HOSTILE_SHAPE {
    std::string what;
    std::string open;
    int64_t count;
    std::string before;
    char fillByte;
    int64_t fill;
    std::string after;
    std::string close;
};

// One record holding the shape.
bool WriteHostileRecord(const std::string& path, const HOSTILE_SHAPE& shape) {
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = fputs(ROOT_START, file) >= 0 && fputs("\n<VudeRecord>", file) >= 0 &&
              WriteRepeated(file, shape.open, shape.count) && fputs(shape.before.c_str(), file) >= 0 &&
              WriteRepeated(file, std::string(1, shape.fillByte), shape.fill) &&
              fputs(shape.after.c_str(), file) >= 0 &&
              WriteRepeated(file, shape.close, shape.count) && fputs("</VudeRecord>\n", file) >= 0;
    ok = ok && fputs(ROOT_END, file) >= 0;
    return fclose(file) == 0 && ok;
}

// ---------------------------------------------------------------- the children

int GenerateChild(const char* path, const char* records) {
    if (WriteGeneratedSubmissionFile(path, atoll(records)) != atoll(records)) return 2;
    printf("0 0 0\n");
    return 0;
}

// The first pass as the validation run makes it, its texts discarded; prints its result and seconds.
int PassChild(const char* path) {
    POOL pool(8192);
    auto* handler = new (&pool) NO_MESSAGE_HANDLER;
    auto* manager = new (&pool) XML_PARSE_MANAGER(handler);
    auto* document = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
    manager->documentHandler = document;
    const auto start = std::chrono::steady_clock::now();
    const int16_t result = manager->ParseFile(path);
    const double seconds = SecondsSince(start);
    delete document;
    delete manager;
    delete handler;
    printf("%.6f %d 0\n", seconds, result);
    return 0;
}

int ExpatChild(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    const bool ok = ExpatParseFile(path, EXPAT_BLOCK_SIZE);
    printf("%.6f %d 0\n", SecondsSince(start), ok ? 0 : -1);
    return 0;
}

int Child(int argc, char** argv) {
    const std::string what = argc > 2 ? argv[2] : "";
    if (what == "generate" && argc == 5) return GenerateChild(argv[3], argv[4]);
    if (what == "pass" && argc == 4) return PassChild(argv[3]);
    if (what == "validate" && (argc == 6 || argc == 7))
        return ValidateWholeFileChild(RAVOK_DATA_DIR, argv[3], argv[4], argv[5], argc == 7 ? argv[6] : nullptr);
    if (what == "expat" && argc == 4) return ExpatChild(argv[3]);
    fprintf(stderr, "unknown child\n");
    return 2;
}

// ---------------------------------------------------------------- the parent

long FileBytes(const std::string& path) {
    std::error_code failed;
    const auto bytes = std::filesystem::file_size(path, failed);
    return failed ? -1 : static_cast<long>(bytes);
}

// One file: the first pass alone, then the whole-file call (its result file's size with it).
void MeasureFile(const std::string& directory, const std::string& what, const std::string& submission,
                 const char* limitMb = nullptr) {
    const std::string out = directory + "/child.out";
    const std::string csv = directory + "/result.csv";
    const SELF_RUN pass = RunThisProgram({"pass", submission}, out);
    std::vector<std::string> arguments = {"validate", submission, csv, directory};
    if (limitMb != nullptr) arguments.push_back(limitMb);
    const SELF_RUN run = RunThisProgram(arguments, out);
    printf("%-34s %9.1f | %6ld %9ld %8.2f | %6ld %4d %9ld %8.2f %10ld\n", what.c_str(),
           static_cast<double>(FileBytes(submission)) / MEGABYTE, pass.ok ? pass.result : -99, pass.peakKb,
           pass.seconds, run.ok ? run.result : -99, run.flag, run.peakKb, run.seconds, FileBytes(csv));
    fflush(stdout);
    std::filesystem::remove(csv);
}

// A table of peak memory in a scratch directory of its own: the heading, a normal run (a generated file of
// 1,000 records), then the rows that `rows` (directory, file) measures on the files it writes to file; 2
// when the scratch directory or a file cannot be made.
template <typename ROWS>
int MemoryTable(const char* scratchName, ROWS rows) {
    const BENCH_SCRATCH scratch(scratchName);
    const std::string& directory = scratch.Path();
    if (directory.empty()) {
        fprintf(stderr, "no scratch directory\n");
        return 2;
    }
    printf("%-34s %9s | %6s %9s %8s | %6s %4s %9s %8s %10s\n", "file", "MB", "pass", "peak kB", "s", "call",
           "done", "peak kB", "s", "csv bytes");
    const std::string file = directory + "/submission.xml";
    if (!RunThisProgram({"generate", file, "1000"}, directory + "/child.out").ok) return 2;
    MeasureFile(directory, "generated, 1,000 records", file);
    const int status = rows(directory, file);
    std::filesystem::remove(file);
    return status;
}

int Memory(bool largest) {
    return MemoryTable("ravok-first-pass", [largest](const std::string& directory, const std::string& file) {
        for (const int64_t megabytes : {10, 100, 400}) {
            if (!WriteOneTokenDocument(file, megabytes * MEGABYTE)) return 2;
            MeasureFile(directory, "one text token, " + std::to_string(megabytes) + " MB", file);
            if (megabytes == 400) MeasureFile(directory, "the same under a 1.5 GB limit", file, "1536");
        }
        if (!WriteOneTokenText(file, 100 * MEGABYTE)) return 2;
        MeasureFile(directory, "one text token first, 100 MB", file);
        if (largest) {
            if (!WriteSparseDocument(file)) return 2;
            MeasureFile(directory, "sparse, 2 GB less a byte", file);
        }
        return 0;
    });
}

// The shapes that ended a host before the limits, each beside a normal run, the shapes at the limits, and
// the hostile ones again under an address-space limit of 1 GB.
int Hostile() {
    return MemoryTable("ravok-hostile", [](const std::string& directory, const std::string& file) {
        const int64_t markupLimit = RAVOK_XML_MARKUP_LIMIT;
        const HOSTILE_SHAPE shapes[] = {
            {"nesting 1,000 (at the limit)", "<Races>", RAVOK_XML_NESTING_LIMIT - 2, "1", ' ', 0, "", "</Races>"},
            {"attribute value at the limit", "", 0, "<HomeCity x=\"", 'v', markupLimit - 15, "\">1</HomeCity>", ""},
            {"nesting 5,000,000", "<Races>", 5000000, "1", ' ', 0, "", "</Races>"},
            {"nesting 10,000,000", "<Races>", 10000000, "1", ' ', 0, "", "</Races>"},
            {"attribute value 200 MB", "", 0, "<HomeCity x=\"", 'v', 200 * MEGABYTE, "\">1</HomeCity>", ""},
            {"element name 500 MB", "", 0, "<", 'N', 500 * MEGABYTE, "/>", ""},
            {"comment 200 MB", "", 0, "<!--", 'c', 200 * MEGABYTE, "-->", ""},
        };
        for (const HOSTILE_SHAPE& shape : shapes) {
            if (!WriteHostileRecord(file, shape)) return 2;
            MeasureFile(directory, shape.what, file);
            if (shape.count > RAVOK_XML_NESTING_LIMIT || shape.fill > markupLimit)
                MeasureFile(directory, "  the same under a 1 GB limit", file, "1024");
        }
        // Within the limits of the first pass; the parser's memory limit ends the reading.
        if (!WriteDistinctAttributes(file, markupLimit)) return 2;
        MeasureFile(directory, "distinct attributes, 1 MiB tag", file);
        if (!WriteDistinctNames(file, 6000000)) return 2;
        MeasureFile(directory, "distinct names 6,000,000", file);
        MeasureFile(directory, "  the same under a 1 GB limit", file, "1024");
        return 0;
    });
}

int Speed(long records) {
    const BENCH_SCRATCH scratch("ravok-first-pass");
    const std::string& directory = scratch.Path();
    const std::string file = directory + "/submission.xml";
    if (directory.empty() || WriteGeneratedSubmissionFile(file, records) != records) {
        fprintf(stderr, "the submission could not be written\n");
        return 2;
    }
    POOL pool(8192);
    auto* handler = new (&pool) NO_MESSAGE_HANDLER;
    auto* manager = new (&pool) XML_PARSE_MANAGER(handler);
    auto* document = new (&pool) BASIC_XML_DOCUMENT_HANDLER;
    manager->documentHandler = document;
    double pass = 0, expat = 0;
    for (int round = 0; round < SPEED_ROUNDS; ++round) {
        auto start = std::chrono::steady_clock::now();
        if (manager->ParseFile(file.c_str()) != 0) fprintf(stderr, "the first pass refused the file\n");
        const double passSeconds = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        if (!ExpatParseFile(file.c_str(), EXPAT_BLOCK_SIZE)) fprintf(stderr, "expat refused the file\n");
        const double expatSeconds = SecondsSince(start);
        pass = round == 0 ? passSeconds : std::min(pass, passSeconds);
        expat = round == 0 ? expatSeconds : std::min(expat, expatSeconds);
    }
    delete document;
    delete manager;
    delete handler;
    printf("%ld records, %.1f MB: first pass %.3f s, expat %.3f s, ratio %.2f\n", records,
           static_cast<double>(FileBytes(file)) / MEGABYTE, pass, expat, pass / expat);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && strcmp(argv[1], "--child") == 0) return Child(argc, argv);
    if (argc >= 2 && strcmp(argv[1], "memory") == 0 && argc <= 3) {
        if (argc == 3 && strcmp(argv[2], "--largest") != 0) return 2;
        return Memory(argc == 3);
    }
    if (argc >= 2 && strcmp(argv[1], "speed") == 0 && argc <= 3) return Speed(argc == 3 ? atol(argv[2]) : 20000);
    if (argc == 2 && strcmp(argv[1], "hostile") == 0) return Hostile();
    fprintf(stderr, "usage: %s memory [--largest] | hostile | speed [RECORDS]\n", argv[0]);
    return 2;
}
