// The example host's output. Every write takes the lock: the progress thread never breaks into a line.
#include "tools/validate_host/console.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/validate_host/run_files.h"

namespace {

const char PROGRAM[] = "vude_validate: ";

// The error of the first write of the report that failed (0: none yet), for the line at the exit: by then
// errno tells of later calls.
int reportError = 0;
int reportFailedStatus = 0;
// Standard output, unless the rows of a result go there (CONSOLE::ReportOnStandardError).
FILE* report = stdout;

// The report's writes all pass here: a failure is kept, the report goes on (standard error may still tell).
void NoteReportWrite(bool written) {
    if (!written && reportError == 0) reportError = errno != 0 ? errno : EIO;
}

void FlushReport() {
    NoteReportWrite(fflush(report) == 0);
}

// A write that failed, or a close that fails with output pending (a full device, a network file system's
// late error), ends the process with the status of a report that was not written.
void CloseReportAtExit() {
    const bool pending = __fpending(stdout) != 0;
    const bool failedBefore = ferror(stdout) != 0 || reportError != 0;
    errno = 0;
    const bool closeFailed = fclose(stdout) != 0;
    const int closeError = errno;
    if (!failedBefore && !(closeFailed && (pending || closeError != EBADF))) return;
    // A write outside the console (--help, --version) leaves no error of its own to tell.
    const int error = reportError != 0 ? reportError : (closeFailed ? closeError : 0);
    fprintf(stderr, "%sthe report could not be written to standard output%s%s\n", PROGRAM, error != 0 ? ": " : "",
            error != 0 ? strerror(error) : "");
    fflush(stderr);
    // Still inside exit(): the status is replaced at once.
    _exit(reportFailedStatus);
}

// The terminal's width, with a sane default when it cannot be told.
size_t TerminalWidth() {
    struct winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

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

std::string Printable(const std::string& text) {
    static const char HEX[] = "0123456789ABCDEF";
    std::string shown;
    shown.reserve(text.size());
    for (const char ch : text) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte >= 32 && byte < 127) {
            shown += ch;
        } else {
            shown += "\\x";
            shown += HEX[byte >> 4];
            shown += HEX[byte & 15];
        }
    }
    return shown;
}

std::string RecordsText(long records) {
    return std::to_string(records) + (records == 1 ? " record" : " records");
}

CONSOLE::CONSOLE() : quiet(QUIET_NONE), errorIsTerminal(isatty(STDERR_FILENO) != 0), progressShown(0) {}

void CONSOLE::SetQuiet(int level) {
    quiet = level < QUIET_NONE ? QUIET_NONE : (level > QUIET_SILENT ? QUIET_SILENT : level);
}

void CONSOLE::Emit(LINE_KIND kind, const char* format, va_list args) {
    // Details and notes belong to the full report; summary lines to every report but a silent one; errors
    // that stop the program are always shown.
    const bool shown = kind == LINE_ERROR || (kind == LINE_SUMMARY ? quiet != QUIET_SILENT : quiet == QUIET_NONE);
    if (!shown) return;
    // Every line is shown printable, whatever names and texts it was made of.
    va_list measured;
    va_copy(measured, args);
    std::string text(static_cast<size_t>(std::max(vsnprintf(nullptr, 0, format, measured), 0)), '\0');
    va_end(measured);
    vsnprintf(text.data(), text.size() + 1, format, args);
    const std::string line = Printable(text) + "\n";
    std::lock_guard<std::mutex> lock(mutex);
    EraseProgress();
    if (kind == LINE_NOTE || kind == LINE_ERROR) {
        FlushReport();
        if (kind == LINE_ERROR) fputs(PROGRAM, stderr);
        fputs(line.c_str(), stderr);
        fflush(stderr);
    } else {
        NoteReportWrite(fputs(line.c_str(), report) != EOF);
    }
}

// The four kinds of line differ only in their kind; a printf-like function needs its own va_start.
#define RAVOK_CONSOLE_LINE(NAME, KIND)                  \
    void CONSOLE::NAME(const char* format, ...) {       \
        va_list args;                                   \
        va_start(args, format);                         \
        Emit(KIND, format, args);                       \
        va_end(args);                                   \
    }
RAVOK_CONSOLE_LINE(Detail, LINE_DETAIL)
RAVOK_CONSOLE_LINE(Summary, LINE_SUMMARY)
RAVOK_CONSOLE_LINE(Note, LINE_NOTE)
RAVOK_CONSOLE_LINE(Error, LINE_ERROR)
#undef RAVOK_CONSOLE_LINE

void CONSOLE::Text(const char* text) {
    std::lock_guard<std::mutex> lock(mutex);
    NoteReportWrite(fputs(text, stdout) != EOF);
}

void CONSOLE::Flush() {
    // The progress line stays: a stepwise run calls the library many times a record.
    std::lock_guard<std::mutex> lock(mutex);
    FlushReport();
}

void CONSOLE::ReportOnStandardError() {
    std::lock_guard<std::mutex> lock(mutex);
    FlushReport();
    report = stderr;
}

void CONSOLE::CheckReportAtExit(int failedStatus) {
    reportFailedStatus = failedStatus;
    atexit(CloseReportAtExit);
}

bool CONSOLE::ProgressWanted() const {
    return errorIsTerminal && quiet != QUIET_SILENT;
}

void CONSOLE::ShowProgress(const std::string& line) {
    if (!ProgressWanted()) return;
    std::lock_guard<std::mutex> lock(mutex);
    // One character short of the width: a line that fills it would wrap on some terminals.
    const size_t width = TerminalWidth();
    const std::string printable = Printable(line);
    const std::string shown = printable.size() < width ? printable : printable.substr(0, width > 1 ? width - 1 : 0);
    // Anything standard output still holds goes first, so the line stays the last one on the terminal.
    FlushReport();
    fprintf(stderr, "\r%s", shown.c_str());
    if (shown.size() < progressShown) fprintf(stderr, "%*s\r%s", static_cast<int>(progressShown - shown.size()), "",
                                              shown.c_str());
    fflush(stderr);
    progressShown = shown.size();
}

void CONSOLE::ClearProgress() {
    std::lock_guard<std::mutex> lock(mutex);
    EraseProgress();
}

void CONSOLE::EraseProgress() {
    if (progressShown == 0) return;
    fprintf(stderr, "\r%*s\r", static_cast<int>(progressShown), "");
    fflush(stderr);
    progressShown = 0;
}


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
    const auto stopped = [&] { return stop.stop_requested(); };
    for (std::chrono::milliseconds wait = FIRST_SHOWN; !wake.wait_for(lock, stop, wait, stopped); wait = REDRAWN) {
        const auto elapsed = std::chrono::steady_clock::now() - started;
        console.ShowProgress(Line(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()));
    }
}
