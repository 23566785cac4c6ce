/*
 * Shows a message by running zenity and waiting for it to exit, with standard error as the
 * fallback. The button bits of the style decide both the kind of dialog and how its exit code is
 * read.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "platform/dialog.hpp"
#include "platform/process.hpp"

namespace tw::platform {

namespace {

// The zenity dialog kind that stands for a message-box style.
const char* zenityKind(unsigned style) {
    // Buttons come before the icon: a yes/no box with a warning icon is still a question.
    if ((style & kBoxButtonMask) == kBoxYesNo) return "--question";
    switch (style & kBoxIconMask) {
        case kBoxIconError:
            return "--error";
        case kBoxIconWarning:
            return "--warning";
        default:
            return "--info";
    }
}

}  // namespace

int messageBox(const std::string& text, const std::string& caption, unsigned style) {
    const bool yesNo = (style & kBoxButtonMask) == kBoxYesNo;
    if (auto zenity = findOnPath("zenity")) {
        // --no-markup keeps '&' and '<' in paths and messages literal.
        std::vector<std::string> args{zenityKind(style), "--no-markup", "--title=" + caption,
                                      "--text=" + text};
        auto run = runAndWait(*zenity, args, {}, false);
        if (run) {
            // A box without a choice answers OK whatever the exit code.
            if (!yesNo) return kAnswerOk;
            return run->exitCode == 0 ? kAnswerYes : kAnswerNo;
        }
    }
    // Also reached when zenity was found but runAndWait gave no result.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return kAnswerNo;
}

}  // namespace tw::platform
