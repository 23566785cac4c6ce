/*
 * Passes text, caption and style straight through to the platform layer's message box.
 */
#include "setup/system/dialog.hpp"

#include "platform/dialog.hpp"

namespace tw::setup {

int dialog(const std::string& text, const std::string& caption, unsigned style) {
    return platform::messageBox(text, caption, style);
}

}  // namespace tw::setup
