#pragma once
// A modal message box with no owner window. Windows: MessageBoxW of
// user32.dll, bound on first use. Linux: zenity when on PATH, else the text
// goes to standard error and the answer is "No".
#include <string>

namespace tw::platform {

// Message-box style bits that the setup program uses.
inline constexpr unsigned kBoxOk = 0x0;
inline constexpr unsigned kBoxYesNo = 0x4;
inline constexpr unsigned kBoxButtonMask = 0xF;
inline constexpr unsigned kBoxIconError = 0x10;
inline constexpr unsigned kBoxIconQuestion = 0x20;
inline constexpr unsigned kBoxIconWarning = 0x30;
inline constexpr unsigned kBoxIconInfo = 0x40;
inline constexpr unsigned kBoxIconMask = 0xF0;

// Answers, as MessageBoxW returns them.
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerYes = 6;
inline constexpr int kAnswerNo = 7;

// Shows text under caption with the given style and returns the answer.
int messageBox(const std::string& text, const std::string& caption, unsigned style);

}  // namespace tw::platform
