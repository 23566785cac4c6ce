#pragma once
// The setup program's message boxes.
#include <string>

namespace tw::setup {

// Style values: OK with the error icon, Yes/No with the question icon, OK
// with the information icon.
inline constexpr unsigned kStyleError = 16;
inline constexpr unsigned kStyleQuestion = 36;
inline constexpr unsigned kStyleInfo = 64;
// The answer when the user chose Yes.
inline constexpr int kAnswerYes = 6;

inline constexpr const char* kSetupCaption = "TideWhistle Radio Setup";

// Shows a modal message box with no owner and returns the answer unchanged.
int dialog(const std::string& text, const std::string& caption, unsigned style);

}  // namespace tw::setup
