/*
 * Converts through localtime_r, which fills the caller's tm, not a shared static one.
 */
#include "platform/calendar.hpp"

namespace tw::platform {

std::tm localTime(std::time_t t) {
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm;
}

}  // namespace tw::platform
