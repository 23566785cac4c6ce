#pragma once
// libcurl's process-wide start.
#include "core/result.hpp"

namespace tw::net::curl {

// Runs curl_global_init once per process; every handle's create() calls it,
// so nothing else needs to.
Status globalInit();

// Whether this libcurl was built with HTTP/2 (the Windows build is not).
bool supportsHttp2();

}  // namespace tw::net::curl
