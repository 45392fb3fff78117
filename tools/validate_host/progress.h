// The progress of the library's reading of one submission file, on one line of the terminal: a thread of
// the example host that never calls the library. It finds the descriptor through which the library reads
// the file and takes the position the library has read it to (its preads through that descriptor, which
// leave the descriptor's position alone, are watched; plain reads move that position), and counts the
// records up to there with a parser of its own, or takes the count that a stepwise loop keeps. The library's first pass over the file (the
// syntax check) shows as "checking". The line appears only when the file takes more than a moment, only
// when the console wants it (standard error is a terminal), and is cleared when the reading is over.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "tools/validate_host/console.h"

// The position the library has read the file to through descriptor fd, whose own position is given: from
// now on the preads through fd are watched (a call with another descriptor starts anew).
long long LibraryReadPosition(int fd, long long descriptorPosition);

class PROGRESS {
public:
    // records: the count a stepwise loop keeps, or null for a whole-file call, whose records are counted here.
    PROGRESS(CONSOLE& console, const std::string& path, const std::string& name, const std::atomic<long>* records);
    // Stops the thread and clears the line.
    ~PROGRESS();
    PROGRESS(const PROGRESS&) = delete;
    PROGRESS& operator=(const PROGRESS&) = delete;

private:
    void Run();

    CONSOLE& console;
    const std::string path;
    const std::string name;
    const std::atomic<long>* records;
    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::thread thread;
};
