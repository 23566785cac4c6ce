#pragma once
// A writer that pushes every write straight to the browser.
#include <string_view>

#include "core/io.hpp"
#include "http/response.hpp"

namespace tw::player {

struct flushWriter : ByteWriter {
    explicit flushWriter(http::ResponseWriter& writer) : w(writer) {}
    // Writes data to w, then flushes w whether or not the write succeeded;
    // the result is the write's.
    Status write(std::string_view data) override;

    http::ResponseWriter& w;
};

}  // namespace tw::player
