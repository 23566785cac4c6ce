/*
 * Runs one player as a child process in a fresh temporary directory and talks HTTP to it over
 * loopback. The constructor returns right after the fork, so waitForPage must run before host,
 * tokenPath, port and request, which use what it parsed from the recorded browser arguments.
 * request builds the text of a GET, and Connection sends it and returns the status. The destructor
 * kills and reaps the player before it deletes the directory.
 */
#pragma once
// The built player started for a measurement: its own data directory, and a
// stand-in browser first on PATH that records the arguments it was started
// with, so the bench learns the page address exactly as a browser would.
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "loopback_socket.hpp"

namespace bench {

using Clock = std::chrono::steady_clock;

inline const char* playerBinary() {
    return TW_PLAYER_BINARY;
}

class PlayerProcess {
  public:
    // cpus > 0 pins the player to the first cpus processors.
    explicit PlayerProcess(int cpus = 0) {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char tmpl[] = "/tmp/tw-bench-XXXXXX";
        if (!::mkdtemp(tmpl)) fail("mkdtemp");
        dir_ = tmpl;
        std::filesystem::create_directories(dir_ / "bin");
        auto browser = dir_ / "bin" / "microsoft-edge-stable";
        // The script writes args.tmp and renames it within the same directory, so args appears
        // only once complete and waitForPage never reads half of it.
        std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \""
                               << (dir_ / "args.tmp").string() << "\" && mv \""
                               << (dir_ / "args.tmp").string() << "\" \""
                               << (dir_ / "args").string() << "\"\n";
        std::filesystem::permissions(browser, std::filesystem::perms::owner_all);

        std::string path = (dir_ / "bin").string() + ":/usr/bin:/bin";
        std::string data = (dir_ / "data").string();
        // Taken before the fork, so times measured from here include process creation and exec.
        started_ = Clock::now();
        pid_ = ::fork();
        if (pid_ < 0) fail("fork");
        if (pid_ == 0) {
            // The mask is set in the child alone and survives exec. With cpus = 2 it holds
            // processors 0 and 1; the bench itself stays unpinned.
            if (cpus > 0) {
                cpu_set_t set;
                CPU_ZERO(&set);
                for (int i = 0; i < cpus; ++i) CPU_SET(i, &set);
                ::sched_setaffinity(0, sizeof set, &set);
            }
            ::setenv("PATH", path.c_str(), 1);
            ::setenv("TIDEWHISTLE_DATA", data.c_str(), 1);
            ::execl(playerBinary(), playerBinary(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~PlayerProcess() {
        // SIGKILL cannot be ignored, so waitpid returns soon, and the player is gone before its
        // directory is removed.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    // A copy would kill the same pid and delete the same directory a second time.
    PlayerProcess(const PlayerProcess&) = delete;
    PlayerProcess& operator=(const PlayerProcess&) = delete;

    Clock::time_point started() const { return started_; }
    pid_t pid() const { return pid_; }

    // Waits for the browser start and takes the page address from --app=.
    void waitForPage(std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
        auto deadline = Clock::now() + limit;
        auto file = dir_ / "args";
        while (!std::filesystem::exists(file)) {
            if (Clock::now() > deadline) fail("the player did not start the browser");
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        std::ifstream in(file);
        std::string line;
        while (std::getline(in, line)) {
            const std::string app = "--app=http://";
            // rfind with position 0 can match only at the start of the line, which makes it a
            // prefix test.
            if (line.rfind(app, 0) != 0) continue;
            std::string rest = line.substr(app.size());
            auto slash = rest.find('/');
            host_ = rest.substr(0, slash);
            token_ = rest.substr(slash);
            port_ = std::stoi(host_.substr(host_.find(':') + 1));
            return;
        }
        fail("no --app argument");
    }

    const std::string& host() const { return host_; }
    const std::string& tokenPath() const { return token_; }
    int port() const { return port_; }

    std::string request(const std::string& route) const {
        // The route is appended directly to the token path, so callers pass "beat" without a
        // leading slash.
        return "GET " + token_ + route + " HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n";
    }

    // Resident set size in KiB from /proc.
    long rssKiB() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string key;
        while (in >> key) {
            if (key == "VmRSS:") {
                long kb = 0;
                in >> kb;
                return kb;
            }
            // Skips the rest of the line, so the next word read is again a key at the start of a
            // line.
            in.ignore(1 << 16, '\n');
        }
        // Reached when the status file cannot be read or has no VmRSS line.
        return -1;
    }

    [[noreturn]] static void fail(const std::string& what) {
        std::cerr << "bench: " << what << std::endl;
        std::exit(1);
    }

  private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
    Clock::time_point started_;
    std::string host_, token_;
    int port_ = 0;
};

// A blocking keep-alive connection to 127.0.0.1.
class Connection {
  public:
    explicit Connection(int port) : fd_(tryConnectLoopback(port)) {}
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    bool ok() const { return fd_ >= 0; }

    // Sends one request and reads its answer; the status, or 0 on failure.
    int roundTrip(const std::string& req) {
        // A partial send counts as a failure; the remainder is not retried.
        if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) != ssize_t(req.size())) return 0;
        return readResponse();
    }

  private:
    // Loops until buf_ holds a header and its whole body, then removes just that answer, so bytes
    // of a following one stay for the next call.
    int readResponse() {
        for (;;) {
            auto end = buf_.find("\r\n\r\n");
            if (end != std::string::npos) {
                std::size_t length = 0;
                auto cl = buf_.find("Content-Length: ");
                // 16 is the length of "Content-Length: ". The name is matched in this exact case
                // and only inside the header; without it the body counts as empty, as with a 204.
                if (cl != std::string::npos && cl < end) length = std::stoul(buf_.substr(cl + 16));
                if (buf_.size() >= end + 4 + length) {
                    // In "HTTP/1.1 204 No Content" the status starts at offset 9.
                    int status = std::stoi(buf_.substr(9, 3));
                    buf_.erase(0, end + 4 + length);
                    return status;
                }
            }
            char tmp[16384];
            ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
            if (n <= 0) return 0;
            buf_.append(tmp, std::size_t(n));
        }
    }
    int fd_ = -1;
    std::string buf_;
};

}  // namespace bench
