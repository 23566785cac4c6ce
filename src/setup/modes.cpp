#include "setup/modes.hpp"

#include <fstream>
#include <system_error>

#include "core/strings.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/system/dialog.hpp"

namespace tw::setup {

namespace fs = std::filesystem;

namespace {

// The worker's failure text goes to the error file for the wizard to show;
// if even that fails there is nobody left to tell.
void writeErrorFile(const fs::path& file, const std::string& text) {
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out) return;
        out << text;
    }
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
}

}  // namespace

fs::path installDirFor(const std::string& localAppData) {
    return fs::path(localAppData) / "Programs" / "TideWhistleRadio";
}

int runSetup(const std::vector<std::string>& args, const std::optional<fs::path>& setupExe,
             const std::string& localAppData, const Modes& modes) {
    if (!setupExe) return 0;
    if (localAppData.empty()) {
        dialog("Windows local app data is unavailable.", kSetupCaption, kStyleError);
        return 0;
    }
    const fs::path installDir = installDirFor(localAppData);

    if (iequals(setupExe->filename().string(), kUninstallerFile) ||
        (!args.empty() && args[0] == "--uninstall")) {
        return modes.uninstall(setupExe->parent_path(), *setupExe) ? 0 : 1;
    }

    if (!args.empty() && args[0] == "--install") {
        if (args.size() != 3) return 2;
        const bool desktop = args[1] == "1";
        auto done = modes.install(installDir, *setupExe, desktop);
        if (done) return 0;
        writeErrorFile(args[2], done.error().text);
        return 1;
    }

    if (!modes.wizard(*setupExe, installDir))
        dialog("The installation wizard could not start.", kSetupCaption, kStyleError);
    return 0;
}

}  // namespace tw::setup
