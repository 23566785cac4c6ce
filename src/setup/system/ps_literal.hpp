#pragma once
// Paths go into PowerShell commands as single-quoted literals.
#include <string>
#include <string_view>

namespace tw::setup {

// The text (UTF-8) between apostrophes, with every character PowerShell
// treats as a single quote (U+0027, U+2018, U+2019, U+201A, U+201B) doubled.
std::string psLiteral(std::string_view text);

}  // namespace tw::setup
