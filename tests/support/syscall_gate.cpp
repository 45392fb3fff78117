// The gate: a seccomp filter whose listener the child hands to the test before it runs the program.
#include "support/syscall_gate.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/close_range.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <stddef.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <thread>

#include "support/run_program.h"

namespace {

// The filter: the calls of the given numbers go to the listener, every other call on as it is.
std::vector<sock_filter> Filter(const std::vector<int>& numbers) {
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (size_t i = 0; i < numbers.size(); ++i)
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(numbers[i]),
                                  static_cast<uint8_t>(numbers.size() - i), 0));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
    return filter;
}

void SendDescriptor(int socket, int fd) {
    char data = 0;
    iovec part{&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof fd)] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof fd);
    memcpy(CMSG_DATA(header), &fd, sizeof fd);
    sendmsg(socket, &message, 0);
}

int ReceiveDescriptor(int socket) {
    char data = 0;
    iovec part{&data, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (recvmsg(socket, &message, 0) != 1) return -1;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
    int fd = -1;
    memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

// Puts the filter on the calling thread (and what it starts from now on): the listener, or -1.
int InstallFilter(std::vector<sock_filter>& filter) {
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
    return static_cast<int>(syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER,
                                    &program));
}

// Answers the next call stopped at the listener that comes within the wait (-1: for ever), as decide says:
// false when no gated process is left.
bool AnswerOne(int listener, int wait, const std::function<int(const GATED_CALL&)>& decide) {
    pollfd ready{listener, POLLIN, 0};
    const int got = poll(&ready, 1, wait);
    if (got == 0) return true;
    if (got < 0 || (ready.revents & POLLIN) == 0) return false;
    seccomp_notif request{};
    if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) return true;
    GATED_CALL call{static_cast<pid_t>(request.pid), request.data.nr, {}, {}};
    memcpy(call.args, request.data.args, sizeof call.args);
    // Checked between the calls it answers meanwhile, so that done() is asked again soon.
    call.Hold = [&](const std::function<bool()>& done) {
        while (!done() && AnswerOne(listener, 10, decide)) {
        }
    };
    const int error = decide(call);
    seccomp_notif_resp response{};
    response.id = request.id;
    response.error = error == 0 ? 0 : -error;
    response.flags = error == 0 ? SECCOMP_USER_NOTIF_FLAG_CONTINUE : 0;
    ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    return true;
}

// Hands every call stopped at the listener to decide and answers it, until no gated process is left; closes
// the listener.
void Answer(int listener, const std::function<int(const GATED_CALL&)>& decide) {
    while (AnswerOne(listener, -1, decide)) {
    }
    close(listener);
}

}  // namespace

std::string GATED_CALL::Path(int path, int directory) const {
    const std::string process = "/proc/" + std::to_string(pid);
    const int memory = open((process + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    char text[PATH_MAX] = "";
    const ssize_t n = memory < 0 ? -1 : pread(memory, text, sizeof text - 1, static_cast<off_t>(args[path]));
    if (memory >= 0) close(memory);
    std::string name(text, n > 0 ? strnlen(text, static_cast<size_t>(n)) : 0);
    for (const std::string self : {"/proc/self/", "/proc/thread-self/"})
        if (name.rfind(self, 0) == 0) name = process + "/" + name.substr(self.size());
    if (!name.empty() && name[0] == '/') return name;
    const int at = static_cast<int>(args[directory]);
    return (at == AT_FDCWD ? process + "/cwd/" : process + "/fd/" + std::to_string(at) + "/") + name;
}

int RunGated(const std::vector<std::string>& argv, const std::vector<int>& numbers,
             const std::function<int(const GATED_CALL&)>& decide, const std::string& outPath,
             const std::string& errPath, const std::function<void()>& prepare) {
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return -2;
    std::vector<sock_filter> filter = Filter(numbers);
    // The program's calls are answered here while RunChildProgram waits for it; the listener comes from the
    // new process, and none comes where it could not set the filter up.
    bool gated = false;
    std::thread gate([&] {
        const int listener = ReceiveDescriptor(sockets[0]);
        gated = listener >= 0;
        if (gated) Answer(listener, decide);
    });
    const CHILD_RUN run = RunChildProgram(argv, {}, outPath, errPath, [&] {
        // The test's own descriptors stay with the test; those that prepare makes go with the program.
        close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        if (prepare != nullptr) prepare();
        const int listener = InstallFilter(filter);
        if (listener < 0) return false;
        SendDescriptor(sockets[1], listener);
        close(listener);
        return true;
    });
    close(sockets[1]);
    gate.join();
    close(sockets[0]);
    return gated ? run.exitCode : -2;
}

bool GateThisThread(const std::vector<int>& numbers, const std::function<int(const GATED_CALL&)>& decide) {
    std::vector<sock_filter> filter = Filter(numbers);
    // The thread that answers is started before the filter, which therefore never stops its own calls; it
    // learns the listener through the pipe.
    int handOver[2];
    if (pipe2(handOver, O_CLOEXEC) != 0) return false;
    std::thread([decide, handOver] {
        int listener = -1;
        const bool received = read(handOver[0], &listener, sizeof listener) == sizeof listener;
        close(handOver[0]);
        if (received && listener >= 0) Answer(listener, decide);
    }).detach();
    const int listener = InstallFilter(filter);
    const bool handed = write(handOver[1], &listener, sizeof listener) == sizeof listener;
    close(handOver[1]);
    return handed && listener >= 0;
}

bool CanGateThisThread() {
    std::vector<sock_filter> filter = Filter({});
    fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) _exit(InstallFilter(filter) >= 0 ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
