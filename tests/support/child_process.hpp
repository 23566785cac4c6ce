#pragma once
// Runs a program of ours as a child for tests: chosen environment, standard
// error captured to a file, bounded waits.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tw::test {

class ChildProcess {
  public:
    // env replaces the whole environment ("NAME=value" entries).
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::filesystem::path& stderrFile);
    ~ChildProcess();  // kills the child if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Exit status once it ended within the timeout (128+signal when killed).
    std::optional<int> wait(std::chrono::milliseconds timeout);
    void kill();
    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    std::optional<int> status_;
};

// The environment entries of this test process that a child usually needs.
std::vector<std::string> baseEnv(const std::string& path);

// True while some process on the machine has arg among its arguments (a
// detached helper that works on a given folder, say).
bool anyProcessNames(const std::string& arg);

// Writes an executable shell script.
void writeScript(const std::filesystem::path& p, const std::string& body);

}  // namespace tw::test
