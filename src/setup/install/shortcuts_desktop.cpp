#include "setup/install/shortcuts_desktop.hpp"

#include <fstream>

#include "core/strings.hpp"
#include "platform/paths.hpp"
#include "setup/install/install_layout.hpp"

namespace tw::setup {

namespace {

// Escapes of a desktop-entry string value.
std::string stringValue(std::string_view s) {
    return escapeChars(s, {{'\\', "\\\\"}, {'\n', "\\n"}, {'\t', "\\t"}, {'\r', "\\r"}});
}

// One Exec argument, always quoted; inside the quotes ", `, $ and \ take a
// backslash, and % is doubled so it is never read as a field code.
std::string execArg(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        if (c == '%') out += '%';
        out += c;
    }
    out += '"';
    return out;
}

std::filesystem::path home() {
    return platform::env("HOME").value_or("");
}

}  // namespace

std::string desktopEntry(const ShortcutTarget& t) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Version=1.0\n"
           "Name=TideWhistle Radio\n"
           "Exec=" +
           stringValue(execArg(pathText(t.player))) +
           "\n"
           "Path=" +
           stringValue(pathText(t.workingDir)) +
           "\n"
           "Icon=" +
           stringValue(pathText(t.icon)) +
           "\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Player;\n";
}

std::filesystem::path applicationsFolder() {
    if (auto v = platform::env("XDG_DATA_HOME"); v && !v->empty())
        return std::filesystem::path(*v) / "applications";
    return home() / ".local" / "share" / "applications";
}

std::filesystem::path desktopFolder() {
    // user-dirs.dirs holds lines like XDG_DESKTOP_DIR="$HOME/Desktop".
    if (auto cfg = platform::userConfigDir()) {
        std::ifstream in(*cfg / "user-dirs.dirs");
        std::string line;
        while (std::getline(in, line)) {
            auto v = trimSpace(line);
            const std::string_view key = "XDG_DESKTOP_DIR=";
            if (!startsWith(v, key)) continue;
            v.remove_prefix(key.size());
            if (v.size() < 2 || v.front() != '"' || v.back() != '"') break;
            std::string value(v.substr(1, v.size() - 2));
            // A desktop equal to home means the user has none of its own.
            if (value == "$HOME" || value == "$HOME/") break;
            if (startsWith(value, "$HOME/")) return home() / value.substr(6);
            if (startsWith(value, "/")) return value;
            break;
        }
    }
    return home() / "Desktop";
}

}  // namespace tw::setup
