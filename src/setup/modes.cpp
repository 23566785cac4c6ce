/*
 * Picks one mode from the executable's name and the arguments, runs the matching callback from
 * Modes and turns its result into an exit code. A failed install leaves its text in a file named
 * by the caller, whereas a wizard that fails is reported in a dialog. Exceptions derived from
 * std::exception are caught in runSetup and reported in the way that suits the mode that was
 * running.
 */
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
    // The block above has closed the stream by now, so the text is flushed before the file is
    // narrowed to owner read and write.
    std::error_code ec;
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, ec);
}

}  // namespace

fs::path installDirFor(const std::string& localAppData) {
    return pathFromText(localAppData) / "Programs" / "TideWhistleRadio";
}

namespace {

enum class Mode { uninstall, install, wrongCount, wizard };

// The file name is tested first, so a program carrying the uninstaller's name uninstalls even when
// it is given --install.
Mode chooseMode(const std::vector<std::string>& args, const fs::path& setupExe) {
    if (iequals(pathText(setupExe.filename()), kUninstallerFile) ||
        (!args.empty() && args[0] == "--uninstall"))
        return Mode::uninstall;
    // Three arguments are needed: --install, the desktop flag and the error file's path. This
    // check is what lets the install branches read args[1] and args[2] without testing the size
    // again.
    if (!args.empty() && args[0] == "--install")
        return args.size() == 3 ? Mode::install : Mode::wrongCount;
    return Mode::wizard;
}

int runMode(Mode mode, const std::vector<std::string>& args, const fs::path& setupExe,
            const fs::path& installDir, const Modes& modes) {
    switch (mode) {
        case Mode::uninstall:
            return modes.uninstall(setupExe.parent_path(), setupExe) ? 0 : 1;
        case Mode::wrongCount:
            return 2;
        case Mode::install: {
            const bool desktop = args[1] == "1";
            auto done = modes.install(installDir, setupExe, desktop);
            if (done) return 0;
            writeErrorFile(pathFromText(args[2]), done.error().text);
            return 1;
        }
        case Mode::wizard:
            break;
    }
    // A wizard failure is shown to the user but still ends with exit code 0, unlike a failed
    // install or uninstall, which gives 1.
    if (!modes.wizard(setupExe, installDir))
        dialog("The installation wizard could not start.", kSetupCaption, kStyleError);
    return 0;
}

// Nothing that goes wrong inside a mode may end the program without a word:
// an exception left over ends as that mode's failure.
int failedMode(Mode mode, const std::vector<std::string>& args, const std::string& what) {
    switch (mode) {
        case Mode::uninstall:
            dialog("TideWhistle Radio could not be removed: " + what, "TideWhistle Radio Uninstall",
                   kStyleError);
            return 1;
        case Mode::install:
            // This already runs inside runSetup's handler, so a second exception from here would
            // leave runSetup; it is swallowed and the exit code alone tells of the failure.
            try {
                writeErrorFile(pathFromText(args[2]), what);
            } catch (const std::exception&) {
            }
            return 1;
        case Mode::wrongCount:
            return 2;
        case Mode::wizard:
            break;
    }
    dialog("The installation wizard could not start.", kSetupCaption, kStyleError);
    return 0;
}

}  // namespace

int runSetup(const std::vector<std::string>& args, const std::optional<fs::path>& setupExe,
             const std::string& localAppData, const Modes& modes) {
    if (!setupExe) return 0;
    if (localAppData.empty()) {
        dialog("Windows local app data is unavailable.", kSetupCaption, kStyleError);
        return 0;
    }
    // Declared outside the try so that the handler knows which mode failed; an exception thrown
    // while still choosing is reported as the wizard's.
    Mode mode = Mode::wizard;
    try {
        mode = chooseMode(args, *setupExe);
        return runMode(mode, args, *setupExe, installDirFor(localAppData), modes);
    } catch (const std::exception& e) {
        return failedMode(mode, args, e.what());
    }
}

}  // namespace tw::setup
