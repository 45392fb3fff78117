// Removing the files of a run of the example host, also from a signal handler: fixed buffers, system calls.
#include "tools/validate_host/run_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/validate_host/descriptors.h"

namespace {

constexpr size_t PATH_SIZE = 4096;

char scratchToRemove[PATH_SIZE];
char noteFile[PATH_SIZE];
// Set last, after the buffer is written, so that a handler never reads a half-written name.
volatile sig_atomic_t scratchSet = 0;

bool clearProgressLine = false;
// The file-size limit as text, made when the handlers are set (a handler cannot format numbers safely).
char fileSizeLimit[64];

void Write(const char* text) {
    WriteAll(STDERR_FILENO, text, strlen(text));
}

// Every entry of the directory removed, then the directory: getdents64 and unlinkat, no allocation.
void RemoveDirectory(const char* path) {
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        alignas(8) char entries[4096];
        for (;;) {
            const long n = syscall(SYS_getdents64, fd, entries, sizeof entries);
            if (n <= 0) break;
            bool removed = false;
            for (long at = 0; at < n;) {
                struct ENTRY {
                    uint64_t inode;
                    int64_t offset;
                    unsigned short length;
                    unsigned char type;
                    char name[1];
                };
                const auto* entry = reinterpret_cast<const ENTRY*>(entries + at);
                if (strcmp(entry->name, ".") != 0 && strcmp(entry->name, "..") != 0)
                    removed = unlinkat(fd, entry->name, 0) == 0 || removed;
                at += entry->length;
            }
            // Entries removed while listing: list again from the start until a pass removes nothing.
            if (removed) lseek(fd, 0, SEEK_SET);
        }
        close(fd);
    }
    rmdir(path);
}

// The signals that end a run. One that somebody sends and the parent set to be ignored (a background job's
// SIGINT, nohup's SIGHUP) stays ignored, as the usual tools leave it; SIGPIPE and SIGXFSZ, a write that
// failed, end the run whatever the parent set.
const struct {
    int number;
    const char* name;
    bool keepsIgnored;
} RUN_SIGNALS[] = {{SIGINT, "SIGINT", true},
                   {SIGTERM, "SIGTERM", true},
                   {SIGHUP, "SIGHUP", true},
                   {SIGPIPE, "SIGPIPE", false},
                   {SIGXFSZ, "SIGXFSZ", false}};

const char* SignalName(int number) {
    for (const auto& known : RUN_SIGNALS)
        if (known.number == number) return known.name;
    return "a signal";
}

void OnRunSignal(int number) {
    RemoveRunFiles();
    if (number != SIGPIPE) {
        if (clearProgressLine) Write("\r\033[K");
        Write("vude_validate: ");
        if (number == SIGXFSZ) {
            Write("a file reached the file-size limit (");
            Write(fileSizeLimit);
            Write("); the run was stopped");
        } else {
            Write("stopped by ");
            Write(SignalName(number));
        }
        Write("\n");
    }
    _exit(128 + number);
}

volatile sig_atomic_t memoryStatus = 0;

[[noreturn]] void EndForMemory(const char* text) {
    RemoveRunFiles();
    if (clearProgressLine) Write("\r\033[K");
    Write(text);
    _exit(memoryStatus);
}

void OnNoMemory() {
    EndForMemory("vude_validate: memory ran out (a limit on the address space, ulimit -v?); the run was stopped\n");
}

void OnTerminate() {
    EndForMemory("vude_validate: the run was stopped: memory ran out (a limit on the address space, ulimit -v?) "
                 "or an error the program cannot handle\n");
}

sigset_t RunSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (const auto& known : RUN_SIGNALS) sigaddset(&set, known.number);
    return set;
}

}  // namespace

void OpenStandardDescriptors(int failedStatus) {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        // The lowest free number: the one that is closed. Only for reading, so that a write there still
        // fails as it did on the closed descriptor.
        if (open("/dev/null", O_RDONLY) != fd) _exit(failedStatus);
    }
}

std::string MakeScratchDirectory(const std::string& tempDir) {
    std::string name = tempDir + "/vude_validate.XXXXXX";
    if (name.size() >= PATH_SIZE) {
        errno = ENAMETOOLONG;
        return "";
    }
    // Made and noted for removal in one step.
    RUN_SIGNALS_HELD held;
    if (mkdtemp(name.data()) == nullptr) return "";
    memcpy(scratchToRemove, name.c_str(), name.size() + 1);
    scratchSet = 1;
    return name;
}

void SetNoteFile(const char* name) {
    if (strlen(name) < PATH_SIZE) memcpy(noteFile, name, strlen(name) + 1);
}

void RemoveRunFiles() {
    if (scratchSet != 0) {
        RemoveDirectory(scratchToRemove);
        scratchSet = 0;
    }
    // Only a note that no other process holds: its lock is taken first, as the library takes it.
    const int note = noteFile[0] != '\0' ? open(noteFile, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
    if (note < 0) return;
    if (Lock(note, F_WRLCK) == 0) unlink(noteFile);
    close(note);
}

void EndRunOnSignals(bool errorIsTerminal) {
    clearProgressLine = errorIsTerminal;
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        snprintf(fileSizeLimit, sizeof fileSizeLimit, "ulimit -f: %llu bytes",
                 static_cast<unsigned long long>(limit.rlim_cur));
    else
        snprintf(fileSizeLimit, sizeof fileSizeLimit, "ulimit -f");
    struct sigaction action {};
    action.sa_handler = OnRunSignal;
    // One handler at a time: a second signal waits until the first has ended the process.
    action.sa_mask = RunSignals();
    for (const auto& known : RUN_SIGNALS) {
        struct sigaction inherited {};
        if (!known.keepsIgnored || sigaction(known.number, nullptr, &inherited) != 0 || inherited.sa_handler != SIG_IGN)
            sigaction(known.number, &action, nullptr);
    }
}

RUN_SIGNALS_HELD::RUN_SIGNALS_HELD() {
    const sigset_t set = RunSignals();
    pthread_sigmask(SIG_BLOCK, &set, &previous);
}

void RUN_SIGNALS_HELD::WaitWritable(int fd) const {
    struct pollfd ready {fd, POLLOUT, 0};
    while (ppoll(&ready, 1, nullptr, &previous) < 0 && errno == EINTR) {
    }
}

void RUN_SIGNALS_HELD::Discard(int number) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, number);
    const struct timespec now {};
    sigtimedwait(&set, nullptr, &now);
}

RUN_SIGNALS_HELD::~RUN_SIGNALS_HELD() {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void EndRunWhenMemoryRunsOut(int status) {
    memoryStatus = status;
    std::set_new_handler(OnNoMemory);
    std::set_terminate(OnTerminate);
}
