/*
 * Starts programs through posix_spawn. startDetached and runAndWait each describe the child's
 * standard streams as file actions and pass them to spawn, which adds the argument list and the
 * merged environment. startDetached leaves collecting the exit status to a background thread;
 * runAndWait first reads the output to its end and then waits itself.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "core/strings.hpp"
#include "platform/paths.hpp"
#include "platform/process.hpp"

extern char** environ;

namespace tw::platform {

namespace {

// Closes its descriptor when the scope ends, on the error returns too; -1 means nothing to close.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::vector<std::string> buildEnv(const ProcessOptions& opts) {
    std::vector<std::string> out;
    for (char** e = environ; *e; ++e) out.emplace_back(*e);
    for (const auto& [name, value] : opts.env) {
        std::string prefix = name + "=";
        // The '=' belongs to the prefix, so replacing PATH removes PATH=/bin but keeps PATHEXT=x.
        // When opts.env repeats a name, the last value wins.
        std::erase_if(out, [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
        out.push_back(prefix + value);
    }
    return out;
}

// The pointers lead into v's own strings, so v must outlive the result and stay unchanged. The
// null at the end marks where posix_spawn stops reading.
std::vector<char*> pointers(std::vector<std::string>& v) {
    std::vector<char*> p;
    for (auto& s : v) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

Result<pid_t> spawn(const std::filesystem::path& program, const std::vector<std::string>& args,
                    const ProcessOptions& opts, posix_spawn_file_actions_t* fa,
                    posix_spawnattr_t* attr) {
    std::vector<std::string> argv{program.string()};
    argv.insert(argv.end(), args.begin(), args.end());
    auto envv = buildEnv(opts);
    auto ap = pointers(argv);
    auto ep = pointers(envv);
    pid_t pid = 0;
    // posix_spawn returns the error number itself, so errno is not consulted.
    int rc = ::posix_spawn(&pid, program.c_str(), fa, attr, ap.data(), ep.data());
    if (rc != 0) return Error{"start " + program.string() + ": " + std::strerror(rc)};
    return pid;
}

}  // namespace

std::optional<std::filesystem::path> findOnPath(const std::string& name) {
    if (name.find('/') != std::string::npos) return std::nullopt;
    std::string path = env("PATH").value_or("");
    for (std::string_view dir : splitAt(path, ':')) {
        // By the POSIX rule an empty entry, as in /bin::/usr/bin, means the current folder.
        if (dir.empty() || dir == ".") continue;
        std::filesystem::path cand = std::filesystem::path(dir) / name;
        std::error_code ec;
        // The file check is needed because access with X_OK also succeeds on a folder that may be
        // entered.
        if (std::filesystem::is_regular_file(cand, ec) && ::access(cand.c_str(), X_OK) == 0)
            return cand;
    }
    return std::nullopt;
}

Status startDetached(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const ProcessOptions& opts) {
    // Double fork through a short-lived child so the program is not our child
    // and needs no reaping; its own session keeps it apart from our signals.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // In a session of its own the program has no controlling terminal, so a Ctrl-C or hangup there
    // does not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    auto pid = spawn(program, args, opts, &fa, &attr);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (!pid) return pid.error();
    // Reap it in the background so it never lingers as a zombie.
    pid_t child = *pid;
    // The thread holds only a copy of the pid, so it may run on after this call returns.
    std::thread([child] {
        int st = 0;
        while (::waitpid(child, &st, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

Result<RunResult> runAndWait(const std::filesystem::path& program,
                             const std::vector<std::string>& args, const ProcessOptions& opts,
                             bool captureOutput) {
    int pipefd[2] = {-1, -1};
    // Both ends are close-on-exec, so the child does not keep them under their own numbers. The
    // copies that dup2 makes as 1 and 2 lack that flag and stay open in it.
    if (::pipe2(pipefd, O_CLOEXEC) != 0) return Error{std::string("pipe: ") + std::strerror(errno)};
    Fd readEnd{pipefd[0]};
    Fd writeEnd{pipefd[1]};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (captureOutput) {
        posix_spawn_file_actions_adddup2(&fa, writeEnd.fd, 1);
        posix_spawn_file_actions_adddup2(&fa, writeEnd.fd, 2);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    }
    auto pid = spawn(program, args, opts, &fa, nullptr);
    posix_spawn_file_actions_destroy(&fa);
    if (!pid) return pid.error();
    ::close(writeEnd.fd);
    // Keeps the Fd destructor from closing the number a second time.
    writeEnd.fd = -1;
    RunResult out;
    char buf[4096];
    // The loop ends when the last copy of the write end is closed, which is why ours had to go
    // first. Without capture the child holds no copy, so the first read already finds the end.
    for (;;) {
        ssize_t n = ::read(readEnd.fd, buf, sizeof buf);
        if (n > 0) {
            out.output.append(buf, std::size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    int st = 0;
    // Waiting comes after reading: a child with more output than the pipe holds would block and
    // never exit.
    while (::waitpid(*pid, &st, 0) < 0) {
        if (errno != EINTR) return Error{std::string("wait: ") + std::strerror(errno)};
    }
    // A child ended by a signal reports 128 plus its number, as shells do: SIGKILL, 9, gives 137.
    if (WIFEXITED(st))
        out.exitCode = WEXITSTATUS(st);
    else if (WIFSIGNALED(st))
        out.exitCode = 128 + WTERMSIG(st);
    return out;
}

bool runningAsRoot() {
    return ::geteuid() == 0;
}

}  // namespace tw::platform
