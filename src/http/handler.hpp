#pragma once
#include <functional>

#include "http/request.hpp"
#include "http/response.hpp"

namespace tw::http {

using Handler = std::function<void(ResponseWriter&, Request&)>;

}  // namespace tw::http
