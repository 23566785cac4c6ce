#pragma once
#include "http/handler.hpp"

namespace tw::player {

// "/" → the built-in page, "/app.js" → its script, every other path 404.
http::Handler pageHandler();

}  // namespace tw::player
