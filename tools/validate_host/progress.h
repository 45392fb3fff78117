// That the library is at work on a long file, on one line of the terminal: a thread of the example host that
// never calls the library. It shows how far each of the library's two passes over the file has come, from the
// kernel's count of the bytes the process has read since the call began (rchar of /proc/self/io: the file
// twice, and little else), and the time so far; where the stepwise loop counts them, the records read. The
// line appears only when the file takes more than a moment, only when the console wants it (standard error
// is a terminal), and is cleared when the reading is over.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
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

private:
    void Run();
    std::string Line(int64_t seconds) const;

    CONSOLE& console;
    const std::string name;
    const int64_t size;
    const std::atomic<long>* records;
    const int64_t startRead;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
