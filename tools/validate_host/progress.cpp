// Watching the library read a submission file, from a thread that only looks at /proc and the file.
#include "tools/validate_host/progress.h"

#include "tools/validate_host/run_files.h"

#include <dirent.h>
#include <expat.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using CLOCK = std::chrono::steady_clock;

// The library reads the submission with pread, which leaves the descriptor's position where it was: the
// end of its last pread through the watched descriptor is kept here instead (see pread below).
std::atomic<int> watchedDescriptor{-1};
std::atomic<long long> watchedEnd{0};

// The position the library has read the file to through fd: the descriptor's own position (plain reads),
// or the end of the last pread through it, whichever is further.
long long ReadPosition(int fd, long long descriptorPosition) {
    if (watchedDescriptor.load() != fd) {
        watchedEnd.store(0);
        watchedDescriptor.store(fd);
    }
    return std::max(descriptorPosition, watchedEnd.load());
}

// Nothing is shown for a file read within this time; then the line is redrawn at this interval. Until then
// the descriptor is looked at often, so that the library's fast first pass over the file is seen (it is
// told from the records pass only by the position going back to the start).
constexpr auto FIRST_SHOWN = std::chrono::milliseconds(1000);
constexpr auto WATCHED_FIRST = std::chrono::milliseconds(20);
constexpr auto REDRAWN = std::chrono::milliseconds(250);
constexpr double MEGABYTE = 1e6;
constexpr size_t COUNT_BLOCK = 1 << 16;

// The descriptor through which this process reads the file (other than skip), and its position.
bool FindReader(dev_t device, ino_t inode, int skip, int* fd, long long* position) {
    DIR* directory = opendir("/proc/self/fd");
    if (directory == nullptr) return false;
    bool found = false;
    for (dirent* entry = readdir(directory); entry != nullptr && !found; entry = readdir(directory)) {
        char* end = nullptr;
        const long number = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || number == skip || number == dirfd(directory)) continue;
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        struct stat status;
        if (stat(link.c_str(), &status) != 0 || status.st_dev != device || status.st_ino != inode) continue;
        FILE* info = fopen((std::string("/proc/self/fdinfo/") + entry->d_name).c_str(), "r");
        if (info == nullptr) continue;
        long long at = 0;
        if (fscanf(info, "pos: %lld", &at) == 1) {
            *fd = static_cast<int>(number);
            *position = at;
            found = true;
        }
        fclose(info);
    }
    closedir(directory);
    return found;
}

// The records of the file up to a position, counted as the library's reader counts them: the elements that
// end one level below the top element. Stops counting at an error, where the library stops reading.
class RECORD_COUNTER {
public:
    explicit RECORD_COUNTER(const std::string& path)
        : file(fopen(path.c_str(), "rb")), parser(XML_ParserCreate("US-ASCII")) {
        if (parser == nullptr) return;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, OnStart, OnEnd);
    }
    ~RECORD_COUNTER() {
        if (parser != nullptr) XML_ParserFree(parser);
        if (file != nullptr) fclose(file);
    }
    RECORD_COUNTER(const RECORD_COUNTER&) = delete;
    RECORD_COUNTER& operator=(const RECORD_COUNTER&) = delete;

    int Descriptor() const { return file != nullptr ? fileno(file) : -1; }
    long Records() const { return records; }

    void AdvanceTo(long long position) {
        if (file == nullptr || parser == nullptr || stopped) return;
        std::vector<char> block(COUNT_BLOCK);
        while (offset < position && !stopped) {
            const size_t wanted = static_cast<size_t>(std::min<long long>(position - offset, COUNT_BLOCK));
            const size_t n = fread(block.data(), 1, wanted, file);
            if (n == 0) return;
            offset += static_cast<long long>(n);
            if (XML_Parse(parser, block.data(), static_cast<int>(n), XML_FALSE) == XML_STATUS_ERROR) stopped = true;
        }
    }

private:
    static void XMLCALL OnStart(void* data, const XML_Char*, const XML_Char**) {
        ++static_cast<RECORD_COUNTER*>(data)->depth;
    }
    static void XMLCALL OnEnd(void* data, const XML_Char*) {
        auto* self = static_cast<RECORD_COUNTER*>(data);
        if (--self->depth == 1) ++self->records;
    }

    FILE* file;
    XML_Parser parser;
    long long offset = 0;
    long depth = 0;
    long records = 0;
    bool stopped = false;
};

std::string Megabytes(long long bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f", static_cast<double>(bytes) / MEGABYTE);
    return text;
}

}  // namespace

// Every pread of the process passes here (the program exports the name, so the loaded library's calls come
// here too) and goes on to the system unchanged; one through the watched descriptor notes where it ended.
extern "C" __attribute__((visibility("default"))) ssize_t pread(int fd, void* buffer, size_t count,
                                                                 off_t offset) {
    const ssize_t got = static_cast<ssize_t>(syscall(SYS_pread64, fd, buffer, count, offset));
    if (got > 0 && fd == watchedDescriptor.load(std::memory_order_relaxed))
        watchedEnd.store(static_cast<long long>(offset) + got, std::memory_order_relaxed);
    return got;
}

long long LibraryReadPosition(int fd, long long descriptorPosition) {
    return ReadPosition(fd, descriptorPosition);
}

PROGRESS::PROGRESS(CONSOLE& console_, const std::string& path_, const std::string& name_,
                   const std::atomic<long>* records_)
    : console(console_), path(path_), name(name_), records(records_) {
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
    BlockRunSignalsInThisThread();
    struct stat file;
    if (stat(path.c_str(), &file) != 0) return;
    // The records are counted here only for a whole-file call; a stepwise loop counts its own.
    RECORD_COUNTER* counter = records == nullptr ? new RECORD_COUNTER(path) : nullptr;
    const CLOCK::time_point started = CLOCK::now();
    int pass = 0;
    int lastFd = -1;
    long long lastPosition = -1;
    CLOCK::time_point passStarted = started, lastSeen = started;
    std::unique_lock<std::mutex> lock(mutex);
    const auto interval = [&] { return CLOCK::now() - started < FIRST_SHOWN ? WATCHED_FIRST : REDRAWN; };
    while (!wake.wait_for(lock, interval(), [this] { return stopping; })) {
        int fd = -1;
        long long position = 0;
        if (!FindReader(file.st_dev, file.st_ino, counter != nullptr ? counter->Descriptor() : -1, &fd, &position))
            continue;
        position = ReadPosition(fd, position);
        const CLOCK::time_point now = CLOCK::now();
        // A new descriptor, or a position that went back: the library has begun its next pass over the file,
        // from its start, at about the time the last pass was last seen.
        if (fd != lastFd || position < lastPosition) {
            ++pass;
            passStarted = lastSeen;
        }
        lastFd = fd;
        lastPosition = position;
        lastSeen = now;
        if (now - started < FIRST_SHOWN) continue;
        const double seconds = std::chrono::duration<double>(now - passStarted).count();
        const double rate = seconds > 0 ? static_cast<double>(position) / MEGABYTE / seconds : 0;
        char speed[32];
        snprintf(speed, sizeof speed, "%.1f MB/s", rate);
        std::string line = name + ": ";
        if (pass <= 1) {
            line += "checking";
        } else {
            if (counter != nullptr) counter->AdvanceTo(position);
            line += RecordsText(counter != nullptr ? counter->Records() : records->load());
        }
        line += ", " + Megabytes(position) + " of " + Megabytes(file.st_size) + " MB, " + speed;
        console.ShowProgress(line);
    }
    delete counter;
}
