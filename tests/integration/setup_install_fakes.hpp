#pragma once
// The outside world of an installation, on loopback and in temporary
// folders: the package registry with an hls.js 1.7.3 package, the maker's
// web site, zenity, and a home folder of one's own.
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {

// Sets (or unsets) an environment variable for the scope.
class EnvVar {
  public:
    EnvVar(const char* name, std::optional<std::string> value);
    ~EnvVar();
    EnvVar(const EnvVar&) = delete;
    EnvVar& operator=(const EnvVar&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// A user of one's own: HOME, the XDG folders and TMPDIR in a temporary
// folder, LOCALAPPDATA unset, so the install directory is
// home/.local/share/Programs/TideWhistleRadio.
class FakeHome {
  public:
    FakeHome();
    const std::filesystem::path& home() const { return home_; }
    std::filesystem::path dataHome() const { return home_ / ".local/share"; }
    std::filesystem::path configHome() const { return home_ / ".config"; }
    std::filesystem::path tmp() const { return root_.path() / "tmp"; }
    std::filesystem::path installDir() const { return dataHome() / "Programs/TideWhistleRadio"; }
    std::filesystem::path desktop() const { return home_ / "Desktop"; }
    std::filesystem::path applications() const { return dataHome() / "applications"; }

  private:
    TempDir root_;
    std::filesystem::path home_;
    EnvVar h_, d_, c_, t_, l_, x_;
};

// The hls.js package as the registry has it.
struct AudioPackage {
    std::string library;  // package/dist/hls.min.js
    std::string license;  // package/LICENSE
    std::string tarball;
    std::string metadata;
};
AudioPackage makeAudioPackage();

// A registry that serves the package at its two paths and 404 elsewhere.
class FakeRegistry {
  public:
    // hold, when set, runs before the package is served (to keep a worker
    // busy until the test has seen what it waits for).
    explicit FakeRegistry(AudioPackage pkg, std::function<void()> hold = {});
    std::string base() const { return server_->base(); }
    const AudioPackage& package() const { return pkg_; }

  private:
    AudioPackage pkg_;
    std::function<void()> hold_;
    std::unique_ptr<LoopbackServer> server_;
};

// A registry address where nothing listens.
std::string unreachableBase();

// The maker's site: a home page without icon links and "/favicon.ico" when an
// icon is set; 404 for everything else. Counts the requests.
class FakeMakerSite {
  public:
    FakeMakerSite();
    void setIcon(std::string ico);
    std::string home() const { return server_->base() + "/"; }
    int requests() const { return requests_.load(); }

  private:
    mutable std::mutex mu_;
    std::string icon_;
    std::atomic<int> requests_{0};
    std::unique_ptr<LoopbackServer> server_;
};

// A structurally valid one-image ICO whose image bytes carry the tag.
std::string makeIco(const std::string& tag);

// zenity on PATH, alone in its folder: it records every call and answers
// from a list set up front (exit status and printed text per call; calls
// beyond the list answer 0 with no text). A progress call reads its input
// to the end, as zenity does.
class FakeZenity {
  public:
    explicit FakeZenity(bool alone = true);
    void answer(int call, int code, const std::string& output = "");
    // The window of that call is closed by the user at once (exit status 1,
    // its input unread).
    void closeAtOnce(int call);
    int calls() const;
    std::vector<std::string> args(int call) const;  // 1-based
    std::string input(int call) const;
    const std::filesystem::path& bin() const { return bin_; }
    // Adds another program to the folder on PATH.
    void addProgram(const std::string& name, const std::string& script);

  private:
    TempDir root_;
    std::filesystem::path bin_;
    std::filesystem::path log_;
    EnvVar path_;
};

// The value of "--name=" in args, or nullopt.
std::optional<std::string> option(const std::vector<std::string>& args, const std::string& name);
bool hasArg(const std::vector<std::string>& args, const std::string& arg);

// Every path below root (relative, "/" appended to folders), sorted.
std::vector<std::string> listTree(const std::filesystem::path& root);

}  // namespace tw::test
