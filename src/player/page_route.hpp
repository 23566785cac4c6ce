#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "http/handler.hpp"

namespace tw::player {

// "/" → the built-in page, "/app.js" → its script, every other path 404.
http::Handler pageHandler();

// The page's files by name ("index.html", "app.js"); nullopt when missing.
using PageFiles = std::function<std::optional<std::string>(std::string_view name)>;

// The same routes over files read at each request (the test harness's
// development loop serves the page from the source tree this way).
http::Handler pageHandler(PageFiles files);

}  // namespace tw::player
