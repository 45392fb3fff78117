// How far the library has come with a long file, on one line of the terminal: each of its two passes, by
// the kernel's count of the bytes the process has read since the call began (rchar of /proc/self/io: the
// file twice, little else), the time, and the records a stepwise loop counts. A thread that never calls
// the library; the line comes after a moment, where the console wants it, and goes with the reading.
#pragma once

#include <atomic>
#include <cstdint>
#include <stop_token>
#include <string>
#include <thread>

#include "tools/validate_host/console.h"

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
