#pragma once
// The real player process for the capture tests: the harness started with a
// data directory of the test's own, in a mount namespace of its own when
// the test needs odd folders, and the page address it writes.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <regex>

#include "platform/process.hpp"
#include "support/child_process.hpp"
#include "support/eventually.hpp"
#include "support/http_client.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {

inline const std::filesystem::path kHarness =
    std::filesystem::path(TW_BINARY_DIR) / "tests/tidewhistle-harness";
inline const std::string kCaptureId = "9b2c1c1e-5f7a-4c1e-8e0d-3a6f1d2b4c5e";

// unshare's flags for a mount namespace we may change, or nothing when this
// system lets us have none.
inline std::vector<std::string> mountNamespace() {
    auto unshare = platform::findOnPath("unshare");
    if (!unshare) return {};
    std::vector<std::string> flags = {platform::runningAsRoot() ? "-m" : "-Urm"};
    auto probe = platform::runAndWait(
        *unshare, {flags[0], "sh", "-c", "mount -t tmpfs tmpfs /mnt && umount /mnt"});
    if (!probe || probe->exitCode != 0) return {};
    return flags;
}

struct Page {
    int port = 0;
    std::string host, token;
    HttpResponse call(const std::string& route) const {
        return httpRequest(port, "GET", token + route, host);
    }
    HttpResponse post(const std::string& route, const std::string& body) const {
        return httpRequest(port, "POST", token + route, host, "Content-Type: application/json\r\n",
                           body);
    }
    // The number of tracks /tracks lists for the capture id, or -1.
    int tracks() const {
        auto list = call("tracks?id=" + kCaptureId);
        if (list.status != 200) return -1;
        return int(boost::json::parse(list.body).at("tracks").as_array().size());
    }
};

inline std::optional<Page> waitForPage(const std::filesystem::path& file,
                                       std::chrono::milliseconds timeout) {
    static const std::regex re(R"(http://(127\.0\.0\.1:(\d+))(/[0-9a-f]{32}/)\s*)");
    std::optional<Page> page;
    eventually(
        [&] {
            std::smatch m;
            std::string text = std::filesystem::exists(file) ? readFile(file) : "";
            if (std::regex_match(text, m, re)) page = Page{std::stoi(m[2]), m[1], m[3]};
            return page.has_value();
        },
        timeout);
    return page;
}

// The harness with its data in data. With ns (mountNamespace()'s flags) it
// runs in a mount namespace of its own after the shell command prepare, in
// which $D is the data directory.
inline std::unique_ptr<ChildProcess> startPlayer(const std::filesystem::path& data,
                                                 const std::filesystem::path& work,
                                                 const std::vector<std::string>& ns = {},
                                                 const std::string& prepare = "") {
    std::vector<std::string> player = {
        kHarness.string(), "--page-file", (work / "page").string(), "--idle-step-ms", "100",
        "--idle-limit-ms", "4000"};
    auto env = baseEnv("/usr/sbin:/usr/bin:/sbin:/bin");
    env.push_back("TIDEWHISTLE_DATA=" + data.string());
    env.push_back("D=" + data.string());
    if (ns.empty())
        return std::make_unique<ChildProcess>(
            kHarness, std::vector<std::string>(player.begin() + 1, player.end()), env,
            work / "stderr");
    std::string script = (prepare.empty() ? "" : prepare + " && ") + "exec \"$@\"";
    std::vector<std::string> args = {ns[0], "sh", "-c", script, "sh"};
    args.insert(args.end(), player.begin(), player.end());
    return std::make_unique<ChildProcess>(*platform::findOnPath("unshare"), args, env,
                                          work / "stderr");
}

// A path inside the process's own view of the file system (its mount
// namespace), for a test outside it.
inline std::filesystem::path inViewOf(int pid, const std::filesystem::path& p) {
    return std::filesystem::path("/proc") / std::to_string(pid) / "root" / p.relative_path();
}

}  // namespace tw::test
