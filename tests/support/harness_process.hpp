#pragma once
// The player's test harness (tests/tidewhistle-harness) as a process of its
// own, with a data directory of its own, and the way to reach its page: the
// port, host and token it writes to its page file once it listens.
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {

struct HarnessOptions {
    // A program and its arguments that the harness runs under
    // ({"/usr/bin/prlimit", "--nofile=256:256", "--"}, say); none when empty.
    std::vector<std::string> launcher;
    // More arguments of the harness, after its page file and idle limit.
    std::vector<std::string> args;
};

class HarnessProcess {
  public:
    // Returns once the page file is there (a failed expectation when it
    // never comes).
    explicit HarnessProcess(const HarnessOptions& options = {});

    int port() const { return port_; }
    int pid() const { return child_->pid(); }
    const std::string& host() const { return host_; }
    // A request's head for the route under the page's token.
    std::string request(const std::string& method, const std::string& route) const;
    HttpResponse call(const std::string& method, const std::string& route) const;
    HttpResponse page() const { return call("GET", ""); }
    HttpResponse beat() const { return call("POST", "beat"); }
    bool running();
    // The player's log in its data directory.
    std::string log() const;
    // A field of /proc/PID/status in KiB ("VmRSS", "VmHWM", "VmSize"); -1 when
    // it cannot be read.
    long statusKiB(const std::string& field) const;
    // A line of /proc/PID/limits ("Max open files  ..."); empty when missing.
    std::string limitLine(const std::string& name) const;

  private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> child_;
    std::string host_, prefix_;
    int port_ = 0;
};

}  // namespace tw::test
