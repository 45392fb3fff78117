// Peak memory of validating a whole file: the example host validates generated submission files of 1,000
// and of 100,000 records (whole-file export, mode 3: every record check and the file-level checks, result
// file written), each in a child process of its own, and the peak resident size of each child is printed
// with their ratio. A run keeps one record in memory and its messages, record keys and input on disk, so
// the peak must not grow with the file: the larger file should stay within 10% of the smaller.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct CHILD_RUN {
    int exitCode;     // -1 when the child did not end by itself
    long peakKb;      // the child's peak resident size
    double seconds;
    std::string out;  // what it printed
};

// Runs a program with its output in outPath; its peak resident size from its own resource usage (wait4),
// so that neither this process nor another child counts.
CHILD_RUN RunChild(const std::vector<std::string>& arguments, const std::string& outPath) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            close(out);
        }
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return {-1, 0, 0.0, ""};
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::ifstream in(outPath);
    std::ostringstream out;
    out << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss, seconds, out.str()};
}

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
    const char* base = getenv("TMPDIR");
    std::string directory = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ravok-bench-XXXXXX";
    if (mkdtemp(directory.data()) == nullptr) {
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
    std::filesystem::remove_all(directory);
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
