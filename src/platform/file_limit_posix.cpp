/*
 * Lifts the soft descriptor limit to the hard one and reports whichever value is in force
 * afterwards.
 */
#include <sys/resource.h>

#include "platform/file_limit.hpp"

namespace tw::platform {

std::optional<std::size_t> raiseOpenFileLimit() {
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0) return std::nullopt;
    if (lim.rlim_cur != lim.rlim_max) {
        rlimit raised = lim;
        raised.rlim_cur = lim.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) lim = raised;
    }
    // An infinite limit has no count to report.
    if (lim.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return std::size_t(lim.rlim_cur);
}

}  // namespace tw::platform
