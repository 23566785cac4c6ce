/*
 * Writes shell scripts into a temporary folder and points PATH at it, so that programs looked up
 * by name resolve to them. Each script leaves its arguments, its environment and one line per run
 * in log files carrying its name, and calls, args and env read those files back. PATH returns to
 * its former state when the object goes.
 */
#include "support/fake_tool.hpp"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

namespace tw::test {

namespace fs = std::filesystem;

ScopedEnv::ScopedEnv(std::string name, const std::optional<std::string>& value)
    : name_(std::move(name)) {
    // Copied before the change, since setenv may invalidate getenv's pointer. An empty old_ means
    // the variable was unset, which differs from set to nothing.
    if (const char* v = std::getenv(name_.c_str())) old_ = v;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

namespace {

// Inside single quotes the shell treats only the quote itself specially, so it's becomes
// 'it'\''s'.
std::string shellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::vector<std::string> splitNul(const std::string& data) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < data.size()) {
        auto end = data.find('\0', start);
        // A last piece without a NUL still counts, and empty arguments survive: "a\0\0b\0" gives
        // "a", "" and "b".
        if (end == std::string::npos) end = data.size();
        out.push_back(data.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

FakeTools::FakeTools()
    : bin_(root_.path() / "bin"),
      logs_(root_.path() / "logs"),
      path_("PATH", (root_.path() / "bin").string()) {
    fs::create_directories(bin_);
    fs::create_directories(logs_);
}

void FakeTools::add(const std::string& name, int exitCode, const std::string& output) {
    const std::string log = shellQuote((logs_ / name).string());
    std::string script = "#!/bin/sh\n";
    script += "for a in \"$@\"; do printf '%s' \"$a\"; printf '\\000'; done > " + log + ".args\n";
    // PATH may hold only the fake folder here, so env needs its full path. The arguments and
    // environment are overwritten by each run, while the calls file grows.
    script += "/usr/bin/env -0 > " + log + ".env\n";
    script += "echo run >> " + log + ".calls\n";
    if (!output.empty()) script += "printf '%s' " + shellQuote(output) + "\n";
    script += "exit " + std::to_string(exitCode) + "\n";
    writeFile(bin_ / name, script);
    ::chmod((bin_ / name).c_str(), 0755);
}

int FakeTools::calls(const std::string& name) const {
    std::ifstream in(logs_ / (name + ".calls"));
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
}

std::optional<std::vector<std::string>> FakeTools::args(const std::string& name) const {
    const auto p = logs_ / (name + ".args");
    if (!fs::exists(p)) return std::nullopt;
    return splitNul(readFile(p));
}

std::vector<std::string> FakeTools::env(const std::string& name) const {
    const auto p = logs_ / (name + ".env");
    if (!fs::exists(p)) return {};
    return splitNul(readFile(p));
}

}  // namespace tw::test
