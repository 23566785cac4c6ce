#pragma once
// libcurl's result codes as our errors.
#include <curl/curl.h>

#include "core/result.hpp"

namespace tw::net::curl {

ErrorKind kindOf(CURLcode rc);
// The error of a failed transfer: curl's detailed message when it wrote one,
// its generic text for the code otherwise.
Error transferError(CURLcode rc, const char* detail);

}  // namespace tw::net::curl
