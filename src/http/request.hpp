#pragma once
// One incoming request as the handlers see it.
#include <string>

#include "core/cancel.hpp"
#include "core/headers.hpp"
#include "core/io.hpp"
#include "util/query.hpp"

namespace tw::http {

struct Request {
    std::string method;    // as sent, case kept ("GET", "get", ...)
    std::string target;    // the request target exactly as sent
    int versionMinor = 1;  // HTTP/1.<versionMinor>
    std::string host;      // Host header, or the authority of an absolute target
    std::string path;      // decoded path
    std::string rawPath;   // escaped path when it differs from path, else ""
    std::string rawQuery;  // text after "?", without it
    Headers headers;
    ByteReader* body = nullptr;  // never null while a handler runs; empty when no body
    Context context;             // cancelled when the client connection goes away
    std::string remoteAddress;

    std::string query(std::string_view key) const { return queryValue(rawQuery, key); }
};

}  // namespace tw::http
