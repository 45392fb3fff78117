// Removing the files of a run of the example host, also from a signal handler: fixed buffers, system calls.
#include "tools/validate_host/run_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <cstdint>
#include <cstring>

#include "tools/validate_host/descriptors.h"
#include "tools/validate_host/run_end.h"

namespace {

constexpr size_t PATH_SIZE = 4096;
constexpr size_t NOTE_SIZE = 512;

// The scratch directory, held, with the temporary directory it was made in and its name there.
int scratch = -1, scratchParent = -1;
char scratchName[64];
char noteFile[PATH_SIZE];
char stopNote[NOTE_SIZE];
// Set last, after the buffers are written, so that a handler never reads a half-written name.
volatile sig_atomic_t scratchSet = 0;

bool clearProgressLine = false;

void Write(const char* text) {
    WriteAll(STDERR_FILENO, text, strlen(text));
}

// Every entry of the directory held at fd removed, never a link followed: getdents64 and unlinkat, no allocation.
void RemoveEntries(int fd) {
    struct ENTRY {
        uint64_t inode;
        int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
    alignas(8) char entries[4096];
    // Entries removed while listing: list again from the start until a pass removes nothing.
    for (bool removed = true; removed;) {
        removed = false;
        lseek(fd, 0, SEEK_SET);
        for (long n; (n = syscall(SYS_getdents64, fd, entries, sizeof entries)) > 0;) {
            for (long at = 0; at < n; at += reinterpret_cast<const ENTRY*>(entries + at)->length) {
                const char* name = reinterpret_cast<const ENTRY*>(entries + at)->name;
                if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0) removed = unlinkat(fd, name, 0) == 0 || removed;
            }
        }
    }
}

// The signals that end a run. One that somebody sends and the parent set to be ignored (a background job's
// SIGINT, nohup's SIGHUP) stays ignored, as the usual tools leave it; SIGPIPE and SIGXFSZ, a write that
// failed, end the run whatever the parent set.
const struct {
    int number;
    const char* name;
    bool keepsIgnored;
} RUN_SIGNALS[] = {{SIGINT, "SIGINT", true},    {SIGTERM, "SIGTERM", true},  {SIGHUP, "SIGHUP", true},
                   {SIGPIPE, "SIGPIPE", false}, {SIGXFSZ, "SIGXFSZ", false}};

void OnRunSignal(int number) {
    RemoveRunFiles();
    if (number != SIGPIPE) {
        if (clearProgressLine) Write("\r\033[K");
        Write("vude_validate: ");
        if (number == SIGXFSZ) {
            Write("a file reached ");
            Write(FileSizeLimit());
            Write("; the run was stopped");
        } else {
            Write("stopped by ");
            for (const auto& known : RUN_SIGNALS) Write(known.number == number ? known.name : "");
            Write(stopNote);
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

int MakeScratchDirectory(const std::string& tempDir) {
    const int parent = open(tempDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::string name = HeldPath(parent) + "/vude_validate.XXXXXX";
    // Made and noted for removal in one step.
    RUN_SIGNALS_HELD held;
    if (parent < 0 || mkdtemp(name.data()) == nullptr) {
        if (parent >= 0) close(parent);
        return -1;
    }
    name = name.substr(name.rfind('/') + 1);
    const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat made {};
    // The directory made, and no other that somebody put at its name in between.
    if (fd < 0 || fstat(fd, &made) != 0 || made.st_uid != geteuid() || made.st_nlink != 2 || fchmod(fd, 0700) != 0) {
        if (fd >= 0) close(fd);
        close(parent);
        errno = EEXIST;
        return -1;
    }
    scratch = fd;
    scratchParent = parent;
    memcpy(scratchName, name.c_str(), name.size() + 1);
    scratchSet = 1;
    return fd;
}

int ScratchDirectory() {
    return scratch;
}

void SetNoteFile(const char* name) {
    if (strlen(name) < PATH_SIZE) memcpy(noteFile, name, strlen(name) + 1);
}

void SetStopNote(const std::string& note) {
    memcpy(stopNote, note.c_str(), std::min(note.size() + 1, sizeof stopNote));
    stopNote[sizeof stopNote - 1] = '\0';
}

void RemoveRunFiles() {
    struct stat held {}, named {};
    if (scratchSet != 0) {
        RemoveEntries(scratch);
        if (fstat(scratch, &held) == 0 && fstatat(scratchParent, scratchName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            SameFile(held, named))
            unlinkat(scratchParent, scratchName, AT_REMOVEDIR);
        scratchSet = 0;
    }
    // The note under the library's own rule: a plain file (regular, one link) that no other process holds,
    // opened only once it is known to be one, through the very file looked at.
    const int path = noteFile[0] != '\0' ? open(noteFile, O_PATH | O_NOFOLLOW | O_CLOEXEC) : -1;
    char reopened[32];
    HeldPath(path, reopened);
    const bool plain = path >= 0 && fstat(path, &held) == 0 && S_ISREG(held.st_mode) && held.st_nlink == 1;
    const int note = plain ? open(reopened, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    if (note >= 0 && Lock(note, F_WRLCK) == 0 && fstatat(AT_FDCWD, noteFile, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(named, held))
        unlinkat(AT_FDCWD, noteFile, 0);
    for (const int fd : {note, path})
        if (fd >= 0) close(fd);
}

void EndRunOnSignals(bool errorIsTerminal) {
    clearProgressLine = errorIsTerminal;
    FileSizeLimit();  // its words made now: a handler cannot format numbers safely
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

void RUN_SIGNALS_HELD::LetThrough() const {
    const sigset_t set = RunSignals();
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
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
