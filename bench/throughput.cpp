// Throughput of the whole validation path against its floor and against a streaming schema validator. For
// generated files of 1,000, 10,000, 100,000 and 500,000 records (identities in random order, as a registry's
// export sends them), three things are timed on the same bytes, each in a child process of its own whose
// peak resident size the parent reads from wait4, so that neither the generator nor another run counts:
// - the whole-file call (mode 3: every record check and the file-level checks, result file written);
// - the floor: the file parsed twice by expat with no handlers, since a run reads its file twice (the syntax
//   pass, then the records);
// - when xmllint is installed, `xmllint --stream --noout --schema vude_record.xsd` (the XSD beside this
//   file types the record's dates, times, ranges, codes and list items); a file it rejects is reported.
// Each size is repeated (five times by default; the machine may be shared) and the minimum and median of
// each figure are printed: seconds, microseconds per record, peak memory, and the ratios of the whole
// validation to the floor and to xmllint. Last come the flatness figures: time per record and peak memory
// of the largest file over the smallest. The targets: at most 1.5 times the floor at 100,000 records,
// faster than xmllint, and time per record and peak memory within 10% from 1,000 to 500,000 records.
//
// Not run by the tests. Usage:
//   bench_throughput [--sizes N,N,...] [--repetitions R] [--sorted] [--no-xmllint]
//   bench_throughput --generate PATH RECORDS [--sorted]   writes the file a size would use (for profiling)
// --sorted gives identities in the file's order instead of shuffled ones.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "support/child_run.h"
#include "support/generated_submission.h"
#include "support/scratch_directory.h"
#include "support/whole_run.h"

namespace {

// As the record reader reads.
constexpr size_t BLOCK_SIZE = 4096;
constexpr int DEFAULT_REPETITIONS = 5;
const std::vector<long> DEFAULT_SIZES = {1000, 10000, 100000, 500000};

// ---------------------------------------------------------------- the children

// Child "floor PATH": prints the seconds of two handler-less parses.
int FloorChild(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    if (!ExpatParseFile(path, BLOCK_SIZE) || !ExpatParseFile(path, BLOCK_SIZE)) return 2;
    printf("%.6f 0 1\n", SecondsSince(start));
    return 0;
}

// ---------------------------------------------------------------- the parent

struct SAMPLE {
    double seconds = 0;
    long peakKb = 0;
};

// Minimum and median of a series.
struct SPREAD {
    double min = 0;
    double median = 0;
};

SPREAD SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return {values[0], n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2};
}

struct SERIES {
    std::vector<SAMPLE> samples;
    SPREAD Seconds() const {
        std::vector<double> v;
        for (const SAMPLE& s : samples) v.push_back(s.seconds);
        return SpreadOf(v);
    }
    SPREAD PeakKb() const {
        std::vector<double> v;
        for (const SAMPLE& s : samples) v.push_back(static_cast<double>(s.peakKb));
        return SpreadOf(v);
    }
};

struct SIZE_RESULT {
    long records = 0;
    double fileMb = 0;
    SERIES floor;
    SERIES run;
    SERIES xmllint;
    bool xmllintRejected = false;
};

struct OPTIONS {
    std::vector<long> sizes = DEFAULT_SIZES;
    int repetitions = DEFAULT_REPETITIONS;
    bool sorted = false;
    bool xmllint = true;
};

// Runs this program as a child; its seconds from what it prints (the call alone, not the process start),
// its peak from wait4. False when it failed or, for a validation, did not read the whole file.
bool RunSelf(const std::vector<std::string>& arguments, const std::string& outPath, long records, SAMPLE* sample) {
    std::vector<std::string> command = {"/proc/self/exe", "--child"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CHILD_RUN run = RunChild(command, outPath);
    long read = 0;
    int completed = 0;
    if (run.exitCode != 0 || sscanf(run.out.c_str(), "%lf %ld %d", &sample->seconds, &read, &completed) != 3)
        return false;
    sample->peakKb = run.peakKb;
    return completed == 1 && (records < 0 || read == records);
}

// The first lines of a file, for a report.
std::string HeadOf(const std::string& path, int lines) {
    std::ifstream in(path);
    std::string text, line;
    for (int i = 0; i < lines && std::getline(in, line); ++i) text += "    " + line + "\n";
    return text;
}

// One size: the file generated once, then the three runs repeated. False when a run failed.
bool MeasureSize(const OPTIONS& options, long records, const std::string& directory, SIZE_RESULT* result) {
    const std::string submission = directory + "/submission.xml";
    const std::string csv = directory + "/result.csv";
    const std::string out = directory + "/child.out";
    const std::string err = directory + "/child.err";
    result->records = records;
    const GENERATION generation = {.shuffledIdentities = !options.sorted, .schemaValid = true};
    if (WriteGeneratedSubmissionFile(submission, records, 0, generation) != records) {
        fprintf(stderr, "the submission of %ld records could not be written\n", records);
        return false;
    }
    result->fileMb = static_cast<double>(std::filesystem::file_size(submission)) / (1024.0 * 1024.0);
    for (int i = 0; i < options.repetitions; ++i) {
        SAMPLE floor, run;
        if (!RunSelf({"floor", submission}, out, -1, &floor) ||
            !RunSelf({"validate", submission, csv, directory}, out, records, &run)) {
            fprintf(stderr, "a run of %ld records failed or did not read the whole file\n", records);
            return false;
        }
        result->floor.samples.push_back(floor);
        result->run.samples.push_back(run);
        if (!options.xmllint) continue;
        const CHILD_RUN lint = RunChild({XMLLINT_PROGRAM, "--stream", "--noout", "--schema", VUDE_RECORD_XSD, submission},
                                        out, err);
        if (lint.exitCode != 0 && !result->xmllintRejected) {
            result->xmllintRejected = true;
            fprintf(stderr, "xmllint rejects the file of %ld records (exit %d):\n%s", records, lint.exitCode,
                    HeadOf(err, 5).c_str());
        }
        result->xmllint.samples.push_back({lint.seconds, lint.peakKb});
    }
    std::filesystem::remove(submission);
    std::filesystem::remove(csv);
    return true;
}

void PrintResults(const std::vector<SIZE_RESULT>& results, const OPTIONS& options) {
    printf("\nidentities %s, %d repetitions; each figure: min / median\n", options.sorted ? "in file order" : "shuffled",
           options.repetitions);
    printf("%9s %8s %17s %17s %17s %15s %19s %13s %13s\n", "records", "file MB", "2x expat s", "validation s",
           "xmllint s", "us/record", "peak kB", "/ 2x expat", "/ xmllint");
    for (const SIZE_RESULT& r : results) {
        const SPREAD floor = r.floor.Seconds(), run = r.run.Seconds(), lint = r.xmllint.Seconds();
        const SPREAD peak = r.run.PeakKb();
        char lintText[32] = "-", lintRatio[32] = "-";
        if (!r.xmllint.samples.empty()) {
            snprintf(lintText, sizeof lintText, "%7.3f / %7.3f", lint.min, lint.median);
            snprintf(lintRatio, sizeof lintRatio, "%5.2f / %5.2f", run.min / lint.min, run.median / lint.median);
        }
        printf("%9ld %8.1f %7.3f / %7.3f %7.3f / %7.3f %17s %6.1f / %6.1f %8.0f / %8.0f %5.2f / %5.2f %13s%s\n",
               r.records, r.fileMb, floor.min, floor.median, run.min, run.median, lintText, 1e6 * run.min / r.records,
               1e6 * run.median / r.records, peak.min, peak.median, run.min / floor.min, run.median / floor.median,
               lintRatio, r.xmllintRejected ? "  (xmllint rejected the file)" : "");
    }
    if (results.size() < 2) return;
    const SIZE_RESULT& small = results.front();
    const SIZE_RESULT& large = results.back();
    const auto perRecord = [](const SIZE_RESULT& r, double seconds) { return seconds / static_cast<double>(r.records); };
    printf("time per record, %ld / %ld records: %.3f min, %.3f median (target: within 1.10)\n", large.records,
           small.records, perRecord(large, large.run.Seconds().min) / perRecord(small, small.run.Seconds().min),
           perRecord(large, large.run.Seconds().median) / perRecord(small, small.run.Seconds().median));
    printf("peak memory, %ld / %ld records: %.3f min, %.3f median (target: within 1.10)\n", large.records, small.records,
           large.run.PeakKb().min / small.run.PeakKb().min, large.run.PeakKb().median / small.run.PeakKb().median);
    printf("2x expat peak: %.0f kB\n", small.floor.PeakKb().median);
    if (!large.xmllint.samples.empty())
        printf("xmllint peak at %ld records: %.0f kB\n", large.records, large.xmllint.PeakKb().median);
}

bool ParseSizes(const char* text, std::vector<long>* sizes) {
    sizes->clear();
    for (const char* at = text; *at != '\0';) {
        char* end = nullptr;
        const long n = strtol(at, &end, 10);
        if (end == at || n <= 0) return false;
        sizes->push_back(n);
        at = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') return false;
    }
    return !sizes->empty();
}

int Usage() {
    fprintf(stderr,
            "usage: bench_throughput [--sizes N,N,...] [--repetitions R] [--sorted] [--no-xmllint]\n"
            "       bench_throughput --generate PATH RECORDS [--sorted]\n");
    return 2;
}

bool XmllintInstalled() {
    return XMLLINT_PROGRAM[0] != '\0' && access(XMLLINT_PROGRAM, X_OK) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "--child") == 0) {
        if (strcmp(argv[2], "floor") == 0 && argc == 4) return FloorChild(argv[3]);
        // "validate PATH CSV DIRECTORY": the whole-file call, DIRECTORY as temporary and current directory.
        if (strcmp(argv[2], "validate") == 0 && argc == 6)
            return ValidateWholeFileChild(RAVOK_DATA_DIR, argv[3], argv[4], argv[5]);
        return 2;
    }
    OPTIONS options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--generate" && i + 2 < argc) {
            const long records = atol(argv[i + 2]);
            const bool sorted = i + 3 < argc && strcmp(argv[i + 3], "--sorted") == 0;
            const GENERATION generation = {.shuffledIdentities = !sorted, .schemaValid = true};
            return records > 0 && WriteGeneratedSubmissionFile(argv[i + 1], records, 0, generation) == records ? 0 : 1;
        }
        if (argument == "--sizes" && i + 1 < argc) {
            if (!ParseSizes(argv[++i], &options.sizes)) return Usage();
        } else if (argument == "--repetitions" && i + 1 < argc) {
            options.repetitions = atoi(argv[++i]);
            if (options.repetitions < 1) return Usage();
        } else if (argument == "--sorted") {
            options.sorted = true;
        } else if (argument == "--no-xmllint") {
            options.xmllint = false;
        } else if (argument == "--help") {
            Usage();
            return 0;
        } else {
            return Usage();
        }
    }
    if (options.xmllint && !XmllintInstalled()) {
        printf("xmllint is not installed: only the floor is compared\n");
        options.xmllint = false;
    }
    const BENCH_SCRATCH scratch("ravok-throughput");
    if (scratch.Path().empty()) {
        fprintf(stderr, "no scratch directory\n");
        return 1;
    }
    std::vector<SIZE_RESULT> results;
    for (long records : options.sizes) {
        SIZE_RESULT result;
        if (!MeasureSize(options, records, scratch.Path(), &result)) return 1;
        results.push_back(result);
        printf("%ld records done\n", records);
        fflush(stdout);
    }
    PrintResults(results, options);
    return 0;
}
