#pragma once
#include <string>

namespace tw::platform {

// The player's one message to the user, shown modally; returns when it is
// dismissed. Failures are ignored (Linux: zenity when present, else nothing).
void showPlayerMessage(const std::string& text, const std::string& title);

}  // namespace tw::platform
