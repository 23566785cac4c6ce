#pragma once
// Exact-path dispatch after the token has been stripped.
#include <string>
#include <utility>
#include <vector>

#include "http/handler.hpp"

namespace tw::http {

// Collapses repeated "/", resolves "." and ".."; keeps a final "/".
std::string cleanPath(std::string_view path);

class Router {
  public:
    // Routes are matched in registration order; "/" is the fallback for
    // every path that matches no other route.
    void add(std::string path, Handler handler);
    void serve(ResponseWriter& w, Request& r) const;
    std::vector<std::string> paths() const;

  private:
    std::vector<std::pair<std::string, Handler>> routes_;
};

}  // namespace tw::http
