// That the library is at work on a long file, on one line of the terminal: a thread of the example host that
// never calls the library. It shows how long the file has taken, and the records read where the stepwise loop
// counts them; how far the library has read a whole-file call's file cannot be known from outside it. The
// line appears only when the file takes more than a moment, only when the console wants it (standard error is
// a terminal), and is cleared when the reading is over.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tools/validate_host/console.h"

class PROGRESS {
public:
    // records: the count a stepwise loop keeps, or null for a whole-file call.
    PROGRESS(CONSOLE& console, const std::string& name, const std::atomic<long>* records);
    // Stops the thread and clears the line.
    ~PROGRESS();
    PROGRESS(const PROGRESS&) = delete;
    PROGRESS& operator=(const PROGRESS&) = delete;

private:
    void Run();

    CONSOLE& console;
    const std::string name;
    const std::atomic<long>* records;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
