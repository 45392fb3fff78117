// The progress line's thread.
#include "tools/validate_host/progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "tools/validate_host/run_files.h"

namespace {

// Nothing is shown for a file read within this time; then the line is redrawn at this interval.
constexpr auto FIRST_SHOWN = std::chrono::seconds(1);
constexpr auto REDRAWN = std::chrono::milliseconds(250);
constexpr int64_t MB = 1000000;

// The bytes the process has read so far, as the kernel counts them in io (0 where it cannot tell).
int64_t BytesRead(int io) {
    char text[256] = "";
    int64_t bytes = 0;
    if (pread(io, text, sizeof text - 1, 0) <= 0 || sscanf(text, "rchar: %" SCNd64, &bytes) != 1) return 0;
    return bytes;
}

}  // namespace

PROGRESS::PROGRESS(CONSOLE& console_, const std::string& name_, int64_t size_, const std::atomic<long>* records_)
    : console(console_),
      name(name_),
      size(size_),
      records(records_),
      io(open("/proc/self/io", O_RDONLY | O_CLOEXEC)),
      startRead(BytesRead(io)) {
    // Started with the run's signals blocked, which it keeps: their handler runs on the calling thread.
    RUN_SIGNALS_HELD held;
    if (console.ProgressWanted()) thread = std::jthread([this](std::stop_token stop) { Run(stop); });
}

PROGRESS::~PROGRESS() {
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
        console.ClearProgress();
    }
    if (io >= 0) close(io);
}

// "first pass, 120.4 of 340.2 MB read, 3 s", then "second pass (records), 80.1 of 340.2 MB read, 5 s": the
// bytes read only grow, so the line never goes back, and the second pass is held to the file's size. Both
// figures are cut to a tenth of a megabyte alike, so that a pass read whole shows its total.
std::string PROGRESS::Line(int64_t seconds) const {
    const int64_t read = std::max<int64_t>(BytesRead(io) - startRead, 0);
    const bool first = read < size;
    const int64_t through = first ? read : std::min(read - size, size);
    char text[160];
    snprintf(text, sizeof text, "%s, %" PRId64 ".%" PRId64 " of %" PRId64 ".%" PRId64 " MB read",
             first ? "first pass" : "second pass (records)", through / MB, through % MB / (MB / 10), size / MB,
             size % MB / (MB / 10));
    const std::string counted = records != nullptr ? " (" + RecordsText(records->load()) + ")" : "";
    return name + ": " + text + counted + ", " + std::to_string(seconds) + " s";
}

void PROGRESS::Run(std::stop_token stop) {
    const auto started = std::chrono::steady_clock::now();
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock<std::mutex> lock(mutex);
    for (std::chrono::milliseconds wait = FIRST_SHOWN; !wake.wait_for(lock, stop, wait, [&] { return stop.stop_requested(); });
         wait = REDRAWN) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        console.ShowProgress(Line(seconds.count()));
    }
}
