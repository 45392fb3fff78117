// A submission larger than 2 GB: the library keeps positions in 32 bits, so such a file must end in a clear
// result code, never in a position that wrapped round. Not a test and not run in CI: it writes more than
// 2 GB into the temporary directory (TMPDIR, else /tmp), refuses to start when the device has not room for
// it, and deletes what it wrote.
//
// Three whole-file runs (mode 3, result file written) over generated records: the file over 2 GB; the same
// file cut at the last record that ends below 2 GB, read to its end; and that file with stray text after
// the root's end tag, whose first-pass message must name its true line.
// Usage: bench_large_file [--gigabytes G] (the first file's size, 2.1 by default; more than 2).
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "include/ravok.h"
#include "support/generated_submission.h"
#include "support/scratch_directory.h"

namespace {

constexpr double GIGABYTE = 1024.0 * 1024.0 * 1024.0;
// Room beside the submission for the result file and the run's scratch files.
constexpr double SPARE_GIGABYTES = 0.5;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double FreeGigabytes(const std::string& directory) {
    struct statvfs info = {};
    if (statvfs(directory.c_str(), &info) != 0) return -1;
    return static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize) / GIGABYTE;
}

struct RUN_RESULT {
    int32_t result;
    int16_t completed;
    double seconds;
    long rows;
    std::string firstRow;
    std::string lastRow;
};

RUN_RESULT Validate(const std::string& submission, const std::string& csv) {
    int16_t completed = 0;
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = ValidateVudeFileWithModeOptions(submission.c_str(), csv.c_str(), 0, &completed, 5, 3);
    RUN_RESULT run = {result, completed, SecondsSince(start), 0, "", ""};
    std::ifstream rows(csv);
    for (std::string row; std::getline(rows, row); ++run.rows) {
        if (run.rows == 0) run.firstRow = row;
        run.lastRow = row;
    }
    return run;
}

void Print(const char* what, const RUN_RESULT& run) {
    printf("%s: result %ld, completed %d, %.1f s, %ld result rows\n", what, static_cast<long>(run.result),
           run.completed, run.seconds, run.rows);
    if (!run.firstRow.empty()) printf("  first row: %s\n", run.firstRow.c_str());
    if (run.rows > 1) printf("  last row:  %s\n", run.lastRow.c_str());
}

// Cuts the file after the last whole record that ends below 2 GB and closes the root there; the number of
// that record (from its patient number), or -1.
int64_t CutBelowTwoGigabytes(const std::string& path) {
    constexpr int64_t LIMIT = 0x7FFFFFFF;
    const std::string rootEnd = "</VudeRecords>\n";
    FILE* file = fopen(path.c_str(), "rb");
    if (file == nullptr) return -1;
    // The last line end that leaves room for the root's end tag and a stray line, in the last 64 kB below
    // the limit.
    std::string tail(65536, '\0');
    const int64_t from = LIMIT - static_cast<int64_t>(rootEnd.size()) - 16 - static_cast<int64_t>(tail.size());
    const bool read = fseeko(file, from, SEEK_SET) == 0 && fread(tail.data(), 1, tail.size(), file) == tail.size();
    fclose(file);
    const size_t lineEnd = read ? tail.rfind('\n') : std::string::npos;
    const size_t previous = lineEnd != std::string::npos ? tail.rfind('\n', lineEnd - 1) : std::string::npos;
    if (previous == std::string::npos) return -1;
    const std::string lastRecord = tail.substr(previous + 1, lineEnd - previous - 1);
    const size_t patient = lastRecord.find("<PatientId>P");
    if (patient == std::string::npos) return -1;
    const int64_t number = atoll(lastRecord.c_str() + patient + 12);
    std::error_code failed;
    std::filesystem::resize_file(path, static_cast<uintmax_t>(from + static_cast<int64_t>(lineEnd) + 1), failed);
    FILE* out = failed ? nullptr : fopen(path.c_str(), "ab");
    if (out == nullptr) return -1;
    const bool closed = fputs(rootEnd.c_str(), out) >= 0;
    return fclose(out) == 0 && closed ? number : -1;
}

}  // namespace

int main(int argc, char** argv) {
    double gigabytes = 2.1;
    if (argc == 3 && strcmp(argv[1], "--gigabytes") == 0) gigabytes = atof(argv[2]);
    else if (argc != 1) {
        fprintf(stderr, "usage: %s [--gigabytes G]\n", argv[0]);
        return 2;
    }
    if (gigabytes <= 2.0) {
        fprintf(stderr, "the file must be larger than 2 GB\n");
        return 2;
    }
    const std::string base = TemporaryBase();
    const double free = FreeGigabytes(base);
    if (free < gigabytes + SPARE_GIGABYTES) {
        fprintf(stderr, "refused: %.1f GB free in %s, %.1f GB needed\n", free, base.c_str(),
                gigabytes + SPARE_GIGABYTES);
        return 2;
    }
    const BENCH_SCRATCH scratch("ravok-large");
    const std::string& directory = scratch.Path();
    if (directory.empty()) {
        fprintf(stderr, "no scratch directory\n");
        return 2;
    }
    const std::string submission = directory + "/large.xml";
    const std::string csv = directory + "/large.csv";

    const auto start = std::chrono::steady_clock::now();
    const int64_t records =
        WriteGeneratedSubmissionFile(submission, 0, static_cast<int64_t>(gigabytes * GIGABYTE));
    std::error_code ignored;
    const auto bytes = static_cast<int64_t>(std::filesystem::file_size(submission, ignored));
    if (records < 0) {
        fprintf(stderr, "the submission could not be written\n");
        return 1;
    }
    printf("wrote %lld records, %lld bytes (%.2f GB) in %.0f s\n", static_cast<long long>(records),
           static_cast<long long>(bytes), static_cast<double>(bytes) / GIGABYTE, SecondsSince(start));

    // The library's own files go to the scratch directory, which is also the current one.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    DllEntryPoint(nullptr, 1, nullptr);
    int status = 0;
    if (InitializeRavok(RAVOK_DATA_DIR, directory.c_str()) != 0) {
        fprintf(stderr, "the library did not initialise\n");
        status = 1;
    } else {
        Print("file over 2 GB", Validate(submission, csv));
        const int64_t cut = CutBelowTwoGigabytes(submission);
        if (cut < 0) {
            fprintf(stderr, "the file could not be cut below 2 GB\n");
            status = 1;
        } else {
            printf("cut after record %lld: %lld bytes\n", static_cast<long long>(cut),
                   static_cast<long long>(std::filesystem::file_size(submission, ignored)));
            Print("file just below 2 GB", Validate(submission, csv));
            // Text after the root: the first pass stops on the line after the root's end tag, which follows
            // the prologue's two lines and one line per record.
            FILE* file = fopen(submission.c_str(), "ab");
            if (file != nullptr) {
                fputs("stray\n", file);
                fclose(file);
                printf("stray text on line %lld\n", static_cast<long long>(cut + 4));
                Print("stray text after the root", Validate(submission, csv));
            }
        }
        ShutdownRavok();
    }
    DllEntryPoint(nullptr, 0, nullptr);
    std::filesystem::current_path(previous);
    return status;
}
