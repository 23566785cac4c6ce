#pragma once
// The setup program's message boxes.
#include <string>

#include "platform/dialog.hpp"

namespace tw::setup {

// Styles: OK with the error icon, Yes/No with the question icon, OK with the
// information icon.
inline constexpr unsigned kStyleError = platform::kBoxOk | platform::kBoxIconError;
inline constexpr unsigned kStyleQuestion = platform::kBoxYesNo | platform::kBoxIconQuestion;
inline constexpr unsigned kStyleInfo = platform::kBoxOk | platform::kBoxIconInfo;
// The answer when the user chose Yes.
using platform::kAnswerYes;

inline constexpr const char* kSetupCaption = "TideWhistle Radio Setup";

// Shows a modal message box with no owner and returns the answer unchanged.
int dialog(const std::string& text, const std::string& caption, unsigned style);

}  // namespace tw::setup
