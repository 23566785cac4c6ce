#pragma once
// UTF-8 (our texts) to and from UTF-16 (the Windows API's). Windows only.
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tw::platform {

std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);
// The system's message for an error code, without the trailing line break.
std::string systemMessage(unsigned long code);
// Error "<what>: <system message>" for the calling thread's last error.
Error lastError(const std::string& what);

}  // namespace tw::platform
