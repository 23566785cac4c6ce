#pragma once
// The player executable that the setup program carries, embedded at build
// time byte for byte.
#include <string_view>

namespace tw::setup {

std::string_view playerPayload();

}  // namespace tw::setup
