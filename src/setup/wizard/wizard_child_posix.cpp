/*
 * Starts a child with posix_spawn and looks after it until it has been reaped. The exit status is
 * collected once, by either exitCode() or wait(), and kept in status_, from which later calls
 * answer. Input travels over a socket pair whose near end this object owns, and the destructor
 * closes it, ends the child if needed and waits.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "setup/wizard/wizard_child.hpp"

extern char** environ;

namespace tw::setup {

namespace {

// A child ended by a signal gets 128 plus the signal number, as in a shell: SIGTERM, 15, gives
// 143.
int statusOf(int st) {
    if (WIFEXITED(st)) return WEXITSTATUS(st);
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return -1;
}

}  // namespace

Result<ChildProcess> ChildProcess::start(const std::filesystem::path& program,
                                         const std::vector<std::string>& args, bool input) {
    // A socket pair rather than a pipe: send() with MSG_NOSIGNAL survives a
    // child that has gone away without raising SIGPIPE in this process.
    int fds[2] = {-1, -1};
    // Both ends close on exec, so other children do not inherit them; the dup2 copy on descriptor
    // 0 stays open in this child.
    if (input && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return Error{std::string("socketpair: ") + std::strerror(errno)};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (input)
        posix_spawn_file_actions_adddup2(&fa, fds[1], 0);
    else
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> ap;
    // These pointers refer to the strings in argv, which must not change before the spawn.
    for (auto& a : argv) ap.push_back(a.data());
    ap.push_back(nullptr);
    pid_t pid = 0;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, ap.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop the child's end, or it would never notice that the child has gone.
    if (input) ::close(fds[1]);
    // posix_spawn returns the error number itself, so errno is not used here.
    if (rc != 0) {
        if (input) ::close(fds[0]);
        return Error{"start " + program.string() + ": " + std::strerror(rc)};
    }
    return ChildProcess(pid, input ? fds[0] : -1);
}

ChildProcess::ChildProcess(ChildProcess&& o) noexcept
    : pid_(o.pid_), input_(o.input_), status_(o.status_) {
    // The emptied source no longer owns anything, so its destructor neither signals nor closes.
    o.pid_ = -1;
    o.input_ = -1;
}

ChildProcess::~ChildProcess() {
    closeInput();
    if (pid_ < 0) return;
    if (!exitCode()) {
        ::kill(pid_, SIGTERM);
        wait();
    }
}

std::optional<int> ChildProcess::exitCode() {
    // A reaped pid may be given to another process, so it must not be waited for again.
    if (status_ || pid_ < 0) return status_;
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) status_ = statusOf(st);
    return status_;
}

int ChildProcess::wait() {
    if (status_ || pid_ < 0) return status_.value_or(-1);
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    status_ = statusOf(st);
    return *status_;
}

void ChildProcess::send(std::string_view bytes) {
    while (input_ >= 0 && !bytes.empty()) {
        ssize_t n = ::send(input_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes.remove_prefix(std::size_t(n));
    }
}

void ChildProcess::closeInput() {
    if (input_ < 0) return;
    ::close(input_);
    input_ = -1;
}

}  // namespace tw::setup
