#pragma once
// Requests to the station directory, with fallback over its mirrors.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/cancel.hpp"
#include "core/result.hpp"
#include "player/services.hpp"

namespace tw::player {

// Largest directory answer accepted.
inline constexpr std::size_t kDirectoryLimit = 8 * 1024 * 1024;

// Asks each mirror in turn for path ("/..." with its query) and returns the
// body of the first answer that is 200 with one valid JSON text. Stops at once
// when ctx is cancelled; otherwise the error of the last mirror.
Result<std::string> api(const Services& services, const Context& ctx, std::string_view path);

}  // namespace tw::player
