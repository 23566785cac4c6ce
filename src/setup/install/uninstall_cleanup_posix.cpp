#include <string>
#include <vector>

#include "platform/process.hpp"
#include "setup/install/uninstall_cleanup.hpp"

namespace tw::setup {

namespace {
platform::ProcessOptions hidden() {
    platform::ProcessOptions o;
    o.hidden = true;
    // The tools by their standard places, whatever PATH the user has.
    o.env = {{"PATH", "/usr/bin:/bin"}};
    return o;
}
}  // namespace

void startCleanup(const std::filesystem::path& exe, const std::filesystem::path& folder,
                  int delaySeconds) {
    // The paths travel as positional parameters, never inside the script
    // text; rmdir removes the folder only when it is empty (hidden files
    // included).
    std::vector<std::string> args{
        "-c",         "sleep \"$1\"; rm -f -- \"$2\"; rmdir -- \"$3\" 2>/dev/null; exit 0",
        "sh",         std::to_string(delaySeconds),
        exe.string(), folder.string()};
    (void)platform::startDetached("/bin/sh", args, hidden());
}

}  // namespace tw::setup
