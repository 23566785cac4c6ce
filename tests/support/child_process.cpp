/*
 * Runs a child through posix_spawn with no usable standard input or output and its standard error
 * in a file, then waits for it on a pidfd. The status is kept in status_ once the child is reaped,
 * and both wait and kill look there first, so a pid that the kernel may have given to another
 * process is not signalled. The free functions prepare a child's environment and scripts and
 * search /proc for an argument.
 */
#include "support/child_process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "support/temp_dir.hpp"

namespace tw::test {

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::vector<std::string>& env,
                           const std::filesystem::path& stderrFile) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> ap, ep;
    // These arrays point into argv and env, so neither vector may change before the spawn;
    // posix_spawn finds each array's end by its null pointer.
    for (auto& a : argv) ap.push_back(const_cast<char*>(a.c_str()));
    ap.push_back(nullptr);
    for (auto& e : env) ep.push_back(const_cast<char*>(e.c_str()));
    ep.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    int rc = ::posix_spawn(&pid_, program.c_str(), &fa, nullptr, ap.data(), ep.data());
    posix_spawn_file_actions_destroy(&fa);
    // The error comes back as the return value. Throwing here means the destructor does not run,
    // so it cannot signal a pid_ that names no child.
    if (rc != 0) throw std::runtime_error("spawn failed: " + program.string());
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        kill();
        // Reaps the killed child so that it does not stay a zombie, but gives up after five
        // seconds.
        wait(std::chrono::milliseconds(5000));
    }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    // The child's pidfd becomes readable when it ends: no polling.
    int pidfd = int(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd < 0) throw std::runtime_error("pidfd_open failed");
    pollfd p{pidfd, POLLIN, 0};
    int ready = ::poll(&p, 1, int(timeout.count()));
    ::close(pidfd);
    int st = 0;
    // On a timeout nothing is reaped and status_ stays empty, so a later wait can try again.
    if (ready <= 0 || ::waitpid(pid_, &st, WNOHANG) != pid_) return std::nullopt;
    // An exit code of 3 gives 3; death by SIGKILL (9) gives 137.
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    return status_;
}

void ChildProcess::kill() {
    if (!status_) ::kill(pid_, SIGKILL);
}

std::vector<std::string> baseEnv(const std::string& path) {
    std::vector<std::string> env{"PATH=" + path};
    for (const char* name : {"HOME", "TMPDIR", "LANG", "TZ"})
        if (const char* v = std::getenv(name)) env.push_back(std::string(name) + "=" + v);
    return env;
}

void writeScript(const std::filesystem::path& p, const std::string& body) {
    writeFile(p, body);
    ::chmod(p.c_str(), 0755);
}

bool anyProcessNames(const std::string& arg) {
    std::error_code ec;
    std::filesystem::directory_iterator it("/proc", ec), last;
    for (; !ec && it != last; it.increment(ec)) {
        // Read with read(2): a process that ends while its command line is
        // read fails the read with ESRCH, which a stream would throw. Such
        // a process names nothing any more.
        int fd = ::open((it->path() / "cmdline").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        std::string cmdline;
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) cmdline.append(buf, std::size_t(n));
        ::close(fd);
        // Each argument ends in a NUL, so "sh\0-c\0" yields "sh" and "-c"; only a whole argument
        // matches, not a part of one.
        std::size_t start = 0;
        for (std::size_t end; (end = cmdline.find('\0', start)) != std::string::npos;
             start = end + 1) {
            if (cmdline.compare(start, end - start, arg) == 0) return true;
        }
    }
    return false;
}

}  // namespace tw::test
