/*
 * Walks the user through installation in zenity windows: a ready page, a progress window and a
 * final page. The installation itself runs in a separate worker process, which hands back an exit
 * status and, on failure, may leave a message in a file. A failed attempt leads back to the ready
 * page with a new description and the user's shortcut choice kept, so the loop ends only on
 * success, on cancelling or when the ready page cannot be shown.
 */
#include "setup/wizard/wizard_linux.hpp"

#include <chrono>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/strings.hpp"
#include "platform/process.hpp"
#include "platform/random.hpp"
#include "setup/install/install_copy.hpp"
#include "setup/install/install_layout.hpp"
#include "setup/wizard/wizard_child.hpp"

namespace fs = std::filesystem;

namespace tw::setup {

namespace {

const char* const kTitle = "TideWhistle Radio Setup";
const char* const kDesktopOption = "Create a desktop shortcut";
const char* const kLaunchOption = "Launch TideWhistle Radio";
const char* const kReadyText =
    "Set up TideWhistle Radio on your computer. Your existing favorites and settings will be kept.";
const std::chrono::milliseconds kPoll{250};

// Only the text is escaped; escaping the finished string would show the tags as text.
std::string heading(std::string_view text) {
    return "<big><b>" + zenityMarkup(text) + "</b></big>";
}

struct Answer {
    int code = -1;
    std::string output;
};

class Zenity {
  public:
    explicit Zenity(fs::path program) : program_(std::move(program)) {}

    // nullopt means that zenity could not be run; a non-zero exit is still an Answer, whose code
    // the caller must check.
    std::optional<Answer> run(const std::vector<std::string>& args) const {
        auto r = platform::runAndWait(program_, args);
        if (!r) return std::nullopt;
        return Answer{r->exitCode, r->output};
    }

    // A window with one tick box; nullopt when the window could not be shown.
    // Without a cancel label the window keeps zenity's own second button.
    std::optional<Answer> choice(const std::string& text, const std::string& ok,
                                 const std::string& cancel, const char* option, bool ticked) const {
        // The list has two columns, the tick box and its label. Printing column 2 outputs the
        // label of a ticked row, which is what ticked() looks for.
        std::vector<std::string> args{
            "--list",           "--checklist",     std::string("--title=") + kTitle,
            "--width=550",      "--height=340",    "--text=" + text,
            "--hide-header",    "--column=",       "--column=Option",
            "--print-column=2", "--ok-label=" + ok};
        if (!cancel.empty()) args.push_back("--cancel-label=" + cancel);
        args.push_back(ticked ? "TRUE" : "FALSE");
        args.push_back(option);
        return run(args);
    }

    void error(const std::string& text, const std::string& title) const {
        (void)run({"--error", "--no-markup", "--title=" + title, "--text=" + text});
    }

    // Opened with an input channel because zenity reads its progress from standard input; with
    // --auto-close the window ends when it reads 100.
    Result<ChildProcess> progress(const std::string& text) const {
        return ChildProcess::start(
            program_,
            {"--progress", "--pulsate", "--no-cancel", "--auto-close",
             std::string("--title=") + kTitle, "--width=550", "--text=" + text},
            true);
    }

  private:
    fs::path program_;
};

bool ticked(const Answer& a, std::string_view option) {
    // zenity prints the ticked rows, one a line; GTK may add warnings.
    std::size_t start = 0;
    // The last line may lack a line break: end then becomes the output's size and start passes it,
    // which ends the loop.
    while (start <= a.output.size()) {
        auto end = a.output.find('\n', start);
        if (end == std::string::npos) end = a.output.size();
        if (trimSpace(std::string_view(a.output).substr(start, end - start)) == option) return true;
        start = end + 1;
    }
    return false;
}

// Polls the worker every 250 ms while a pulsating progress window is up; a
// progress window the user closes is shown again until the worker is done.
int watchWorker(const Zenity& zenity, ChildProcess& worker) {
    const std::string text =
        heading("Installing TideWhistle Radio") + "\n\n" +
        zenityMarkup(
            "Please keep this window open while Setup prepares the application and its "
            "audio components.");
    std::optional<ChildProcess> window;
    auto open = [&] {
        // The old child must be gone first, and emplace is needed because ChildProcess has no move
        // assignment. If the new window fails to start, the worker is still polled without one.
        window.reset();
        if (auto w = zenity.progress(text)) window.emplace(std::move(w.value()));
    };
    open();
    for (;;) {
        // The worker is checked before the window, so a window closed just as the worker ends is
        // not opened again.
        if (auto code = worker.exitCode()) {
            if (window) {
                window->send("100\n");
                window->closeInput();
                window->wait();
            }
            return *code;
        }
        // This tests whether there is a status, not its value: a window that ended with 0 is
        // closed as well.
        if (window && window->exitCode()) open();
        std::this_thread::sleep_for(kPoll);
    }
}

}  // namespace

// For plain text that goes into a label: "A & B" becomes "A &amp; B". Backslashes are doubled so
// that zenity's own unescaping gives back a single one.
std::string zenityMarkup(std::string_view text) {
    return escapeChars(text, {{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'\\', "\\\\"}});
}

fs::path newErrorFilePath() {
    std::string id(16, '\0');
    if (auto bytes = platform::randomBytes(16)) id = *bytes;
    // A version-4 GUID, written without hyphens or braces.
    id[6] = char((id[6] & 0x0F) | 0x40);
    // Sets the top two bits to 10 and keeps the other six: 0xFF becomes 0xBF.
    id[8] = char((id[8] & 0x3F) | 0x80);
    std::error_code ec;
    return fs::temp_directory_path(ec) / ("TWSetup-" + hexLower(id) + ".txt");
}

// Each pass of the loop is one attempt. Once the ready page has been answered with Install, a
// later failure to show it counts as a normal end.
int runLinuxWizard(const fs::path& setupExe, const fs::path& installDir) {
    auto program = platform::findOnPath("zenity");
    if (!program) return 127;
    Zenity zenity(*program);
    std::string description = kReadyText;
    bool desktop = false;
    bool shown = false;
    for (;;) {
        auto ready = zenity.choice(heading("Install TideWhistle Radio") + "\n\n" +
                                       zenityMarkup(description) + "\n\n<b>Install location</b>\n" +
                                       zenityMarkup(pathText(installDir)),
                                   "Install", "Cancel", kDesktopOption, desktop);
        if (!ready) return shown ? 0 : 127;
        // zenity: 0 is the main button, 1 Cancel or a closed window; anything
        // else means it could not show the window at all.
        if (ready->code != 0) return (shown || ready->code == 1) ? 0 : ready->code;
        shown = true;
        // Kept outside the loop, so the next ready page opens with the same choice.
        desktop = ticked(*ready, kDesktopOption);

        // Each attempt has its own path, so a message left by an earlier one is not shown again.
        fs::path errorFile = newErrorFilePath();
        auto worker = ChildProcess::start(
            setupExe, {"--install", desktop ? "1" : "0", errorFile.string()}, false);
        // Nothing has been installed yet, so the error is shown and the ready page comes back.
        if (!worker) {
            description = "Setup could not start. Please try again.";
            zenity.error(worker.error().text, "Setup");
            continue;
        }
        int code = watchWorker(zenity, *worker);
        std::error_code ec;
        if (code == 0) {
            fs::remove(errorFile, ec);
            auto done = zenity.choice(heading("Installation complete") + "\n\n" +
                                          zenityMarkup("TideWhistle Radio is ready to use."),
                                      "Finish", "", kLaunchOption, true);
            // The player starts only if Finish was pressed with the box still ticked. Closing this
            // page, or failing to show it, does not change the result, as the installation is
            // already done.
            if (done && done->code == 0 && ticked(*done, kLaunchOption)) {
                if (auto st = platform::startDetached(installDir / kPlayerFile, {}); !st)
                    zenity.error(st.error().text, "TideWhistle Radio");
            }
            return 0;
        }
        description = "Installation could not be completed. You can try again.";
        std::string message = "Installation failed.";
        // A worker that ended without writing a message leaves the general text in place.
        if (fs::exists(errorFile, ec)) {
            if (auto text = readFileBytes(errorFile)) message = *text;
        }
        zenity.error(message, kTitle);
        fs::remove(errorFile, ec);
    }
}

}  // namespace tw::setup
