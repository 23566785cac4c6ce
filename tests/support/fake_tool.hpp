#pragma once
// Stand-ins for outside programs (zenity, powershell.exe, reg.exe) in a
// folder that PATH points to, and only there, while the object lives. Each
// records the arguments and environment of its last run.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace tw::test {

// Sets (or with nullopt unsets) one environment variable for the scope.
class ScopedEnv {
  public:
    ScopedEnv(std::string name, const std::optional<std::string>& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

class FakeTools {
  public:
    FakeTools();
    FakeTools(const FakeTools&) = delete;
    FakeTools& operator=(const FakeTools&) = delete;

    // A program called name that prints output and exits with exitCode.
    void add(const std::string& name, int exitCode, const std::string& output = "");
    // The folder on PATH.
    const std::filesystem::path& dir() const { return bin_; }
    // How often name ran.
    int calls(const std::string& name) const;
    // Arguments of name's last run; nullopt when it never ran.
    std::optional<std::vector<std::string>> args(const std::string& name) const;
    // Environment entries of name's last run, in order.
    std::vector<std::string> env(const std::string& name) const;

  private:
    TempDir root_;
    std::filesystem::path bin_;
    std::filesystem::path logs_;
    ScopedEnv path_;
};

}  // namespace tw::test
