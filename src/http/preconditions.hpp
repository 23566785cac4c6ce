#pragma once
// Conditional request evaluation for a static representation (If-Match,
// If-Unmodified-Since, If-None-Match, If-Modified-Since, If-Range).
#include <string>
#include <string_view>

#include "http/http_date.hpp"
#include "http/request.hpp"

namespace tw::http {

enum class Verdict {
    serve,               // go on and send the content (see range)
    notModified,         // 304
    preconditionFailed,  // 412
};

struct Evaluation {
    Verdict verdict = Verdict::serve;
    // The Range header still to honour ("" = send the whole content).
    std::string range;
};

// Evaluates the request's conditions in the standard order against the
// representation's entity tag ("" when none is sent) and modification time
// (the epoch when unknown). Dates are compared to the second.
Evaluation evaluatePreconditions(const Request& r, std::string_view etag, FileTime modTime);

}  // namespace tw::http
