// Peak memory of validating a whole file: the example host validates generated submission files of 1,000
// and of 100,000 records (whole-file export, mode 3: every record check and the file-level checks, result
// file written), each in a child process of its own, and the peak resident size of each child is printed
// with their ratio. A run keeps one record in memory and its messages, record keys and input on disk, so
// the peak must not grow with the file: the larger file should stay within 10% of the smaller.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/child_run.h"
#include "support/scratch_directory.h"

namespace {

struct FILE_FIGURES {
    long records;
    long peakKb;
    double seconds;
    long fileBytes;
};

// Generates a file of this many records in directory and validates it; false (with the reason) on failure.
bool ValidateGenerated(const std::string& directory, long records, FILE_FIGURES* figures, std::string* error) {
    const std::string submission = directory + "/generated_" + std::to_string(records) + ".xml";
    const CHILD_RUN made =
        RunChild({VUDE_SAMPLE_TOOL, "--count", std::to_string(records), submission}, directory + "/sample.out");
    if (made.exitCode != 0) {
        *error = "vude_sample failed";
        return false;
    }
    const CHILD_RUN run = RunChild({VUDE_VALIDATE_TOOL, "--temp", directory, "--csv", directory + "/result.csv",
                                    "--mode", "3", submission},
                                   directory + "/validate.out");
    // The generated records carry level-1 messages: exit status 1.
    const std::string summary = ": " + std::to_string(records) + " records, read to the end";
    if (run.exitCode != 1 || run.out.find(summary) == std::string::npos) {
        *error = "vude_validate did not read the whole file: " + run.out;
        return false;
    }
    *figures = {records, run.peakKb, run.seconds, static_cast<long>(std::filesystem::file_size(submission))};
    std::filesystem::remove(submission);
    std::filesystem::remove(directory + "/result.csv");
    return true;
}

void WholeFilePeakMemory(benchmark::State& state) {
    const BENCH_SCRATCH scratch;
    const std::string& directory = scratch.Path();
    if (directory.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    FILE_FIGURES small = {}, large = {};
    std::string error;
    for (auto _ : state) {
        if (!ValidateGenerated(directory, 1000, &small, &error) ||
            !ValidateGenerated(directory, 100000, &large, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
    if (small.peakKb == 0) return;
    const double ratio = static_cast<double>(large.peakKb) / static_cast<double>(small.peakKb);
    state.counters["peak_kb_1000"] = static_cast<double>(small.peakKb);
    state.counters["peak_kb_100000"] = static_cast<double>(large.peakKb);
    state.counters["ratio"] = ratio;
    for (const FILE_FIGURES& figures : {small, large})
        printf("%7ld records (%ld MB file): peak resident %ld kB, %.1f s\n", figures.records,
               figures.fileBytes / (1024 * 1024), figures.peakKb, figures.seconds);
    printf("peak ratio 100,000 / 1,000 records: %.3f (target: at most 1.10)\n", ratio);
}

BENCHMARK(WholeFilePeakMemory)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
