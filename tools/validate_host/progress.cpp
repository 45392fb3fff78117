// The progress line's thread.
#include "tools/validate_host/progress.h"

#include <chrono>

#include "tools/validate_host/run_files.h"

namespace {

// Nothing is shown for a file read within this time; then the line is redrawn at this interval.
constexpr auto FIRST_SHOWN = std::chrono::seconds(1);
constexpr auto REDRAWN = std::chrono::milliseconds(250);

}  // namespace

PROGRESS::PROGRESS(CONSOLE& console_, const std::string& name_, const std::atomic<long>* records_)
    : console(console_), name(name_), records(records_) {
    // Started with the run's signals blocked, which it keeps: their handler runs on the calling thread.
    RUN_SIGNALS_HELD held;
    if (console.ProgressWanted()) thread = std::thread(&PROGRESS::Run, this);
}

PROGRESS::~PROGRESS() {
    if (!thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
    console.ClearProgress();
}

void PROGRESS::Run() {
    const auto started = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(mutex);
    if (wake.wait_for(lock, FIRST_SHOWN, [this] { return stopping; })) return;
    do {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
        const std::string read = records != nullptr ? RecordsText(records->load()) + ", " : "validating, ";
        console.ShowProgress(name + ": " + read + std::to_string(seconds.count()) + " s");
    } while (!wake.wait_for(lock, REDRAWN, [this] { return stopping; }));
}
