// The example host's output: the report on standard output, diagnostics on standard error, in the order
// they were made also in one file (standard output is flushed before every diagnostic and library call), a
// progress line on a terminal only, and every line printable. It never calls the library.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>

// Every byte below 32, 127 and above 127 written as \xHH: nothing a file holds can garble the terminal.
std::string Printable(const std::string& text);
// "1 record", "26800 records".
std::string RecordsText(long records);

// How much the report says.
enum QUIET_LEVEL : int {
    QUIET_NONE = 0,     // everything: the library used, every detail of every file
    QUIET_SUMMARY = 1,  // the summary line of each file (and of all files), nothing else
    QUIET_SILENT = 2,   // nothing but the errors that stop the program: the exit status says the rest
};

class CONSOLE {
public:
    CONSOLE();
    CONSOLE(const CONSOLE&) = delete;
    CONSOLE& operator=(const CONSOLE&) = delete;

    void SetQuiet(int level);

    // A line of the full report (standard output).
    void Detail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A summary line (standard output): shown unless silent.
    void Summary(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // A diagnostic about one file (standard error): shown in the full report only.
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // An error that stops the program (standard error): always shown, prefixed with the program's name.
    void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Text for standard output as it is (the usage), a failed write kept as a report line's is.
    void Text(const char* text);
    // Before a library call: a fatal-error text from the library lands after everything reported so far.
    void Flush();
    // Sends the report to standard error from now on: standard output takes the rows of a result.
    void ReportOnStandardError();
    // Closes standard output at a normal exit: a report that could not be written is said on standard error
    // and the exit status is failedStatus. Register it before any other exit handler that may write there.
    static void CheckReportAtExit(int failedStatus);

    // Whether a progress line may be shown: standard error is a terminal and the report is not silent.
    bool ProgressWanted() const;
    // Replaces the progress line (cut to the terminal's width); ClearProgress removes it, EraseProgress
    // without the lock: for an exit handler, which must not wait for a thread, and the writers that hold it.
    void ShowProgress(const std::string& line);
    void ClearProgress();
    void EraseProgress();

private:
    enum LINE_KIND { LINE_DETAIL, LINE_SUMMARY, LINE_NOTE, LINE_ERROR };
    void Emit(LINE_KIND kind, const char* format, va_list args);

    std::mutex mutex;
    int quiet;
    bool errorIsTerminal;
    size_t progressShown;  // characters of the progress line on the terminal, 0 when none
};

// How far the library has come with a long file, on a line drawn by a thread after a moment, where the
// console wants it: each of its two passes, by the kernel's count of the bytes the process has read since the
// call began (rchar of /proc/self/io: the file twice, little else), the time, and a stepwise loop's records.
class PROGRESS {
public:
    // size: the file's bytes; records: the count a stepwise loop keeps, or null for a whole-file call.
    PROGRESS(CONSOLE& console, const std::string& name, int64_t size, const std::atomic<long>* records);
    // Stops the thread and clears the line.
    ~PROGRESS();
    PROGRESS(const PROGRESS&) = delete;
    PROGRESS& operator=(const PROGRESS&) = delete;

    // The line as the thread draws it, `seconds` into the call.
    std::string Line(int64_t seconds) const;

private:
    void Run(std::stop_token stop);

    CONSOLE& console;
    const std::string name;
    const int64_t size;
    const std::atomic<long>* records;
    const int io;  // /proc/self/io, opened once
    const int64_t startRead;
    std::jthread thread;
};
