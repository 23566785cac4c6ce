/*
 * Starts the harness as a child, waits for its page file and splits the address found there into
 * host, port and token prefix. The request methods put that prefix before their route, so callers
 * name routes without the token. Other methods read the child's log and its entries under /proc,
 * which depend on its pid.
 */
#include "support/harness_process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "support/eventually.hpp"

namespace tw::test {

namespace fs = std::filesystem;

namespace {
const fs::path kHarness = fs::path(TW_BINARY_DIR) / "tests/tidewhistle-harness";
}  // namespace

HarnessProcess::HarnessProcess(const HarnessOptions& options) {
    fs::path program = kHarness;
    std::vector<std::string> args;
    if (!options.launcher.empty()) {
        // The launcher's first entry becomes the program and the harness path follows the
        // launcher's own arguments, so {"/usr/bin/prlimit", "--"} runs prlimit -- HARNESS
        // --page-file and so on.
        program = options.launcher.front();
        args.assign(options.launcher.begin() + 1, options.launcher.end());
        args.push_back(kHarness.string());
    }
    const fs::path pageFile = dir_.path() / "page";
    for (const std::string& a : {std::string("--page-file"), pageFile.string(),
                                 std::string("--idle-limit-ms"), std::string("600000")})
        args.push_back(a);
    args.insert(args.end(), options.args.begin(), options.args.end());
    auto env = baseEnv("/usr/bin:/bin");
    env.push_back("TIDEWHISTLE_DATA=" + (dir_.path() / "data").string());
    child_ = std::make_unique<ChildProcess>(program, args, env, dir_.path() / "stderr");
    EXPECT_TRUE(eventually([&] { return fs::exists(pageFile); }));
    std::string page;
    std::ifstream(pageFile) >> page;
    // http://127.0.0.1:PORT/TOKEN/
    auto hostEnd = page.find('/', 7);
    host_ = page.substr(7, hostEnd - 7);
    port_ = std::stoi(host_.substr(host_.find(':') + 1));
    prefix_ = page.substr(hostEnd);
}

std::string HarnessProcess::request(const std::string& method, const std::string& route) const {
    return method + " " + prefix_ + route + " HTTP/1.1\r\nHost: " + host_ + "\r\n\r\n";
}

HttpResponse HarnessProcess::call(const std::string& method, const std::string& route) const {
    return httpRequest(port_, method, prefix_ + route, host_);
}

bool HarnessProcess::running() {
    // A zero timeout looks without blocking. If the child has ended, this also reaps it and stores
    // its status.
    return !child_->wait(std::chrono::milliseconds(0)).has_value();
}

std::string HarnessProcess::log() const {
    return readFile(dir_.path() / "data" / "radio.log");
}

long HarnessProcess::statusKiB(const std::string& field) const {
    std::ifstream in("/proc/" + std::to_string(pid()) + "/status");
    std::string k;
    while (in >> k) {
        // The colon makes the match exact, since the file writes names as "VmRSS:". For other
        // fields the rest of the line is skipped, so that words of a value are not taken for
        // names.
        if (k == field + ":") {
            long kib = 0;
            in >> kib;
            return kib;
        }
        in.ignore(1 << 16, '\n');
    }
    return -1;
}

std::string HarnessProcess::limitLine(const std::string& name) const {
    std::ifstream in("/proc/" + std::to_string(pid()) + "/limits");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(name, 0) == 0) return line;
    return "";
}

}  // namespace tw::test
