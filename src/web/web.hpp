#pragma once
#include <string_view>

namespace tw::web {

// The built-in page and script, exactly as built.
std::string_view indexHtml();
std::string_view appJs();

}  // namespace tw::web
