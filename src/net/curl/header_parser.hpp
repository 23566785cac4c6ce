#pragma once
// Response header lines as curl hands them over, one line a call: status
// lines ("HTTP/…" and Shoutcast's "ICY …"), fields, folded continuation
// lines and the blank line that ends a header. An interim answer (1xx) is
// followed by the real one; a new status line after a complete header (a
// redirect curl follows) starts the next header; anything else after it is
// a trailer and ignored.
#include <string_view>

#include "core/headers.hpp"

namespace tw::net::curl {

class HeaderParser {
  public:
    // True when this line completed a final header.
    bool feed(std::string_view line);

    bool complete() const { return complete_; }
    int status() const { return status_; }  // 0 until a status line was read
    Headers& headers() { return headers_; }
    const Headers& headers() const { return headers_; }

  private:
    int status_ = 0;
    Headers headers_;
    bool complete_ = false;
};

}  // namespace tw::net::curl
