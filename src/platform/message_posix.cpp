/*
 * Shows the message in zenity's error dialog and waits for it to close, discarding its output and
 * exit code.
 */
#include "platform/message.hpp"
#include "platform/process.hpp"

namespace tw::platform {

void showPlayerMessage(const std::string& text, const std::string& title) {
    auto zenity = findOnPath("zenity");
    if (!zenity) return;
    (void)runAndWait(*zenity, {"--error", "--title=" + title, "--text=" + text}, {}, false);
}

}  // namespace tw::platform
