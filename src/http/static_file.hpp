#pragma once
// Static-file answers: validators, conditional requests, byte ranges (one
// range or several as multipart/byteranges) and HEAD, streamed in chunks.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <system_error>

#include "core/result.hpp"
#include "http/http_date.hpp"
#include "http/request.hpp"
#include "http/response.hpp"

namespace tw::http {

// Reads exactly buf.size() bytes of the content starting at offset.
using ReadAt = std::function<Status(std::uint64_t offset, std::span<char> buf)>;

// Answers r with content of the given size and modification time (the epoch
// when unknown: no Last-Modified and no date conditions then). A
// Content-Type already set on w is kept; otherwise it comes from the
// extension of name. An ETag already set on w takes part in the conditions.
void serveContent(ResponseWriter& w, const Request& r, std::string_view name, FileTime modTime,
                  std::uint64_t size, const ReadAt& readAt);

// The answer for a file that could not be opened.
struct OpenFailure {
    int status;
    std::string_view message;
};
OpenFailure openFailure(std::error_code ec);

// Opens the file and serves it with serveContent; open failures become
// 404 / 403 / 500 in the plain-text error form.
void serveFile(ResponseWriter& w, const Request& r, const std::filesystem::path& file);

}  // namespace tw::http
