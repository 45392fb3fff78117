/*
 * Child-process work for the whole-run benchmarks: a timer, a bare expat parse read in fixed
 * blocks that serves as the floor, and the library's whole-file call under an optional
 * address-space limit, which prints its figures for the parent.
 */
#include "support/whole_run.h"

#include <expat.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "include/ravok.h"

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

bool ExpatParseFile(const char* path, size_t blockSize) {
    const int file = open(path, O_RDONLY);
    if (file < 0) return false;
    XML_Parser parser = XML_ParserCreate("US-ASCII");
    std::vector<char> block(blockSize);
    bool ok = true;
    for (;;) {
        const ssize_t n = read(file, block.data(), block.size());
        // A read of 0 bytes is passed to expat as the final call, and a negative read fails the
        // parse.
        ok = n >= 0 && XML_Parse(parser, block.data(), static_cast<int>(n), n == 0) != XML_STATUS_ERROR;
        if (n <= 0 || !ok) break;
    }
    XML_ParserFree(parser);
    close(file);
    return ok;
}

int ValidateWholeFileChild(const char* dataDirectory, const char* path, const char* csv, const char* directory,
                           const char* limitMb) {
    if (limitMb != nullptr) {
        // For example, limitMb "512" gives 512 × 1,048,576 = 536,870,912 bytes as both the soft
        // and the hard limit.
        const rlim_t bytes = static_cast<rlim_t>(atoll(limitMb)) * static_cast<rlim_t>(1024 * 1024);
        const struct rlimit limit = {bytes, bytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return 2;
    }
    // The whole-file call writes its file-version note into the current directory.
    if (chdir(directory) != 0) return 2;
    DllEntryPoint(nullptr, 1, nullptr);
    if (InitializeRavok(dataDirectory, directory) != 0) return 2;
    int16_t completed = 0;
    // Only the validation call is timed, not setup or shutdown.
    const auto start = std::chrono::steady_clock::now();
    const int32_t result = ValidateVudeFileWithModeOptions(path, csv, 0, &completed, 5, 3);
    const double seconds = SecondsSince(start);
    ShutdownRavok();
    DllEntryPoint(nullptr, 0, nullptr);
    printf("%.6f %ld %d\n", seconds, static_cast<long>(result), completed);
    return 0;
}
