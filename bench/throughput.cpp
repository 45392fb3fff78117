// Throughput of the whole validation path against its floor. For 1,000, 10,000 and 100,000 generated
// records, the whole-file call (mode 3: every record check and the file-level checks, result file written)
// is timed beside the floor: the same bytes parsed twice by expat with no handlers, since a run reads its
// file twice (the syntax pass, then the records). Each run goes in a child process of its own, whose peak
// resident size the parent reads from wait4, so that neither the generator nor another run counts.
// Printed per size: records per second, the ratio to the floor, microseconds per record and peak memory;
// the targets are a ratio of at most 3, a time per record flat from 1,000 to 100,000 records, and a peak
// within 10% across the sizes. Each figure is the fastest of a few repetitions (the machine is shared).
#include <benchmark/benchmark.h>
#include <expat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "include/ravok.h"
#include "support/child_run.h"
#include "support/generated_submission.h"
#include "support/scratch_directory.h"

namespace {

constexpr int REPETITIONS = 3;
// As the record reader reads.
constexpr size_t BLOCK_SIZE = 4096;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// ---------------------------------------------------------------- the children

// Parses the file's bytes with a handler-less expat parser, reading it in blocks; false on an error.
bool ParseOnce(const char* path) {
    const int file = open(path, O_RDONLY);
    if (file < 0) return false;
    XML_Parser parser = XML_ParserCreate("US-ASCII");
    char block[BLOCK_SIZE];
    bool ok = true;
    for (;;) {
        const ssize_t n = read(file, block, sizeof block);
        ok = n >= 0 && XML_Parse(parser, block, static_cast<int>(n), n == 0) != XML_STATUS_ERROR;
        if (n <= 0 || !ok) break;
    }
    XML_ParserFree(parser);
    close(file);
    return ok;
}

// Child "floor PATH": prints the seconds of two handler-less parses.
int FloorChild(const char* path) {
    const auto start = std::chrono::steady_clock::now();
    if (!ParseOnce(path) || !ParseOnce(path)) return 2;
    printf("%.6f 0 1\n", SecondsSince(start));
    return 0;
}

// Child "validate PATH CSV DIRECTORY": the whole-file call with the data set, DIRECTORY as the temporary and
// the current directory (the file-version note goes there); prints seconds, records and completed.
int ValidateChild(const char* path, const char* csv, const char* directory) {
    if (chdir(directory) != 0) return 2;
    DllEntryPoint(nullptr, 1, nullptr);
    if (InitializeRavok(RAVOK_DATA_DIR, directory) != 0) return 2;
    int16_t completed = 0;
    const auto start = std::chrono::steady_clock::now();
    const int32_t records = ValidateVudeFileWithModeOptions(path, csv, 0, &completed, 5, 3);
    const double seconds = SecondsSince(start);
    ShutdownRavok();
    DllEntryPoint(nullptr, 0, nullptr);
    printf("%.6f %ld %d\n", seconds, static_cast<long>(records), completed);
    return 0;
}

// ---------------------------------------------------------------- the parent

struct CHILD_FIGURES {
    bool ok = false;
    double seconds = 0;
    long records = 0;
    int completed = 0;
    long peakKb = 0;
};

// Runs this program as a child with the given arguments; its figures from its output and its peak resident
// size from its own resource usage.
CHILD_FIGURES RunSelf(const std::vector<std::string>& arguments, const std::string& outPath) {
    std::vector<std::string> command = {"/proc/self/exe", "--child"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const CHILD_RUN run = RunChild(command, outPath);
    CHILD_FIGURES figures;
    if (run.exitCode != 0) return figures;
    figures.ok = sscanf(run.out.c_str(), "%lf %ld %d", &figures.seconds, &figures.records, &figures.completed) == 3;
    figures.peakKb = run.peakKb;
    return figures;
}

struct SIZE_FIGURES {
    long records = 0;
    double fileMb = 0;
    double floorSeconds = 0;
    double seconds = 0;
    long peakKb = 0;
    long floorPeakKb = 0;
};

std::map<long, SIZE_FIGURES> Results;

void WholeFileThroughput(benchmark::State& state) {
    const long records = static_cast<long>(state.range(0));
    const BENCH_SCRATCH scratch("ravok-throughput");
    const std::string& directory = scratch.Path();
    if (directory.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    const std::string submission = directory + "/submission.xml";
    const std::string csv = directory + "/result.csv";
    const std::string out = directory + "/child.out";
    SIZE_FIGURES figures;
    figures.records = records;
    if (WriteGeneratedSubmissionFile(submission, records) != records) {
        state.SkipWithError("the submission could not be written");
        return;
    }
    figures.fileMb = static_cast<double>(std::filesystem::file_size(submission)) / (1024.0 * 1024.0);
    for (auto _ : state) {
        for (int i = 0; i < REPETITIONS; ++i) {
            const CHILD_FIGURES floor = RunSelf({"floor", submission}, out);
            const CHILD_FIGURES run = RunSelf({"validate", submission, csv, directory}, out);
            if (!floor.ok || !run.ok || run.records != records || run.completed != 1) {
                state.SkipWithError("a run failed or did not read the whole file");
                break;
            }
            if (i == 0 || floor.seconds < figures.floorSeconds) figures.floorSeconds = floor.seconds;
            if (i == 0 || run.seconds < figures.seconds) figures.seconds = run.seconds;
            figures.peakKb = std::max(figures.peakKb, run.peakKb);
            figures.floorPeakKb = std::max(figures.floorPeakKb, floor.peakKb);
        }
        state.SetIterationTime(figures.seconds);
    }
    if (figures.seconds <= 0) return;
    state.counters["records_per_s"] = records / figures.seconds;
    state.counters["floor_ratio"] = figures.seconds / figures.floorSeconds;
    state.counters["us_per_record"] = 1e6 * figures.seconds / records;
    state.counters["peak_kb"] = static_cast<double>(figures.peakKb);
    Results[records] = figures;
}
BENCHMARK(WholeFileThroughput)
    ->ArgName("records")
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void PrintSummary() {
    if (Results.empty()) return;
    printf("\n%9s %8s %10s %10s %12s %8s %10s %10s\n", "records", "file MB", "floor s", "run s", "records/s",
           "ratio", "us/record", "peak kB");
    for (const auto& [records, f] : Results)
        printf("%9ld %8.1f %10.3f %10.3f %12.0f %8.2f %10.1f %10ld\n", records, f.fileMb, f.floorSeconds, f.seconds,
               records / f.seconds, f.seconds / f.floorSeconds, 1e6 * f.seconds / records, f.peakKb);
    const SIZE_FIGURES& small = Results.begin()->second;
    const SIZE_FIGURES& large = Results.rbegin()->second;
    if (small.records == large.records) return;
    printf("time per record, %ld / %ld records: %.2f (target: flat)\n", large.records, small.records,
           (large.seconds / large.records) / (small.seconds / small.records));
    printf("peak memory, %ld / %ld records: %.3f (target: at most 1.10)\n", large.records, small.records,
           static_cast<double>(large.peakKb) / static_cast<double>(small.peakKb));
    printf("expat floor peak: %ld kB\n", small.floorPeakKb);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && strcmp(argv[1], "--child") == 0) {
        if (strcmp(argv[2], "floor") == 0 && argc == 4) return FloorChild(argv[3]);
        if (strcmp(argv[2], "validate") == 0 && argc == 6) return ValidateChild(argv[3], argv[4], argv[5]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
