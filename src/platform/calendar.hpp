#pragma once
// Broken-down local time, thread-safe on every platform.
#include <ctime>

namespace tw::platform {

std::tm localTime(std::time_t t);

}  // namespace tw::platform
