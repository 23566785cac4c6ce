/*
 * Finds the per-user folders through environment variables, falling back to fixed places below
 * HOME, and the executable through /proc. A folder variable that is set but empty counts as unset.
 */
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/paths.hpp"

namespace tw::platform {

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

namespace {
std::string home() {
    return env("HOME").value_or("");
}
}  // namespace

std::string localAppData() {
    if (auto v = env("LOCALAPPDATA"); v && !v->empty()) return *v;
    if (auto v = env("XDG_DATA_HOME"); v && !v->empty()) return *v;
    // Without HOME the path would be the relative .local/share, which depends on the current
    // folder, so the answer is empty instead.
    if (home().empty()) return "";
    return (std::filesystem::path(home()) / ".local" / "share").string();
}

std::optional<std::filesystem::path> userConfigDir() {
    if (auto v = env("XDG_CONFIG_HOME"); v && !v->empty()) return std::filesystem::path(*v);
    if (home().empty()) return std::nullopt;
    return std::filesystem::path(home()) / ".config";
}

std::optional<std::filesystem::path> executablePath() {
    std::error_code ec;
    // The kernel points this link at the running program's file, whatever name or folder it was
    // started from.
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p;
}

std::filesystem::path executableDir() {
    auto p = executablePath();
    return p ? p->parent_path() : std::filesystem::path();
}

}  // namespace tw::platform
