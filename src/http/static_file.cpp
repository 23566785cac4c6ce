/*
 * Answers a request with seekable content, whole or in byte ranges. serveFile finds the size and
 * time of a file and wraps its stream in a ReadAt; serveContent then decides in a fixed order:
 * preconditions, content type, ranges, header, body. Refusals and 304 return before the normal
 * header is written. Once writeHeader has run the status cannot change, so a later read or write
 * failure only cuts the body short.
 */
#include "http/static_file.hpp"

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "core/strings.hpp"
#include "http/byte_range.hpp"
#include "http/preconditions.hpp"
#include "platform/random.hpp"
#include "util/mime_ext.hpp"

namespace tw::http {

namespace {

constexpr std::size_t kChunk = 64 * 1024;

// Error answers carry no validator of the representation they replace.
void fail(ResponseWriter& w, int status, std::string_view message) {
    w.header().remove("Last-Modified");
    plainError(w, status, message);
}

// A 304 has no body, so the fields describing one go. Last-Modified stays only when there is no
// ETag, as the client's remaining means to revalidate.
void notModified(ResponseWriter& w) {
    auto& h = w.header();
    h.remove("Content-Type");
    h.remove("Content-Length");
    h.remove("Content-Encoding");
    if (h.has("ETag")) h.remove("Last-Modified");
    w.writeHeader(304);
}

// Copies [start, start+length) to w in chunks; false once reading or the
// client fails (the connection then ends short of its Content-Length).
bool copyRange(ResponseWriter& w, const ReadAt& readAt, std::uint64_t start, std::uint64_t length,
               std::vector<char>& buf) {
    // With a 65536-byte buffer, 150000 bytes go out as 65536, 65536 and 18928. A length of 0
    // succeeds without a read.
    while (length > 0) {
        std::size_t n = length < buf.size() ? std::size_t(length) : buf.size();
        if (!readAt(start, std::span<char>(buf.data(), n))) return false;
        if (!w.write(std::string_view(buf.data(), n))) return false;
        start += n;
        length -= n;
    }
    return true;
}

// The part headers of one range in a multipart/byteranges body.
std::string partHeader(bool first, std::string_view boundary, const ByteRange& ra,
                       std::string_view type, std::uint64_t size) {
    // The CRLF before a later delimiter ends the preceding part's data; the first part has none
    // before it.
    std::string out = first ? "--" : "\r\n--";
    out += boundary;
    out += "\r\nContent-Range: " + ra.contentRange(size) + "\r\n";
    out += "Content-Type: ";
    out += type;
    out += "\r\n\r\n";
    return out;
}

std::string closingDelimiter(std::string_view boundary) {
    return "\r\n--" + std::string(boundary) + "--\r\n";
}

FileTime toFileTime(std::filesystem::file_time_type t) {
    return std::chrono::time_point_cast<FileTime::duration>(std::chrono::file_clock::to_sys(t));
}

}  // namespace

void serveContent(ResponseWriter& w, const Request& r, std::string_view name, FileTime modTime,
                  std::uint64_t size, const ReadAt& readAt) {
    auto& h = w.header();
    if (modTime.time_since_epoch().count() != 0) h.set("Last-Modified", httpDate(modTime));

    // The ETag is the one the caller has set on w. The result also carries the range to honour,
    // which is why ranges are parsed from ev and not from r.
    Evaluation ev = evaluatePreconditions(r, h.value("ETag"), modTime);
    if (ev.verdict == Verdict::preconditionFailed) {
        fail(w, 412, "412 Precondition Failed");
        return;
    }
    if (ev.verdict == Verdict::notModified) {
        notModified(w);
        return;
    }

    std::string type;
    if (auto set = h.get("Content-Type")) {
        type = *set;
    } else {
        type = typeByExtension(extensionOf(name));
        // Unknown content is offered for download rather than guessed at.
        if (type.empty()) type = "application/octet-stream";
        h.set("Content-Type", type);
    }

    auto parsed = parseRange(ev.range, size);
    if (!parsed) {
        if (parsed.error().is(ErrorKind::outOfRange))
            h.set("Content-Range", "bytes */" + std::to_string(size));
        fail(w, 416, parsed.error().text);
        return;
    }
    std::vector<ByteRange> ranges = std::move(parsed.value());
    // Ranges that add up to more than the whole are served as the whole,
    // so overlapping requests cannot multiply the transfer.
    std::uint64_t asked = 0;
    // Of 1000 bytes, 0-599 and 400-999 ask for 1200, so the list is cleared and a 200 carries all
    // 1000.
    for (const auto& ra : ranges) asked += ra.length;
    if (asked > size) ranges.clear();

    int status = 200;
    std::uint64_t sendSize = size;
    std::string boundary;
    if (ranges.size() == 1) {
        status = 206;
        sendSize = ranges[0].length;
        h.set("Content-Range", ranges[0].contentRange(size));
    } else if (ranges.size() > 1) {
        auto random = platform::randomBytes(30);
        if (!random) {
            fail(w, 500, "500 Internal Server Error");
            return;
        }
        // Hex digits need no quoting in the header, and random ones are unlikely to occur in the
        // content.
        boundary = hexLower(*random);
        status = 206;
        sendSize = 0;
        // Content-Length goes out before the body, so the part headers are built here for their
        // size and again while sending. Both passes must use the same boundary, type and first
        // flag, or the length would not match the body.
        for (std::size_t i = 0; i < ranges.size(); ++i)
            sendSize +=
                partHeader(i == 0, boundary, ranges[i], type, size).size() + ranges[i].length;
        sendSize += closingDelimiter(boundary).size();
        h.set("Content-Type", "multipart/byteranges; boundary=" + boundary);
    }

    h.set("Accept-Ranges", "bytes");
    if (h.value("Content-Encoding").empty()) h.set("Content-Length", std::to_string(sendSize));
    w.writeHeader(status);
    // HEAD gets the same status and header as GET would, computed lengths included, without any
    // content being read.
    if (r.method == "HEAD") return;

    std::vector<char> buf(std::size_t(std::min<std::uint64_t>(kChunk, size ? size : 1)));
    if (ranges.empty()) {
        (void)copyRange(w, readAt, 0, size, buf);
    } else if (ranges.size() == 1) {
        (void)copyRange(w, readAt, ranges[0].start, ranges[0].length, buf);
    } else {
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            if (!w.write(partHeader(i == 0, boundary, ranges[i], type, size))) return;
            if (!copyRange(w, readAt, ranges[i].start, ranges[i].length, buf)) return;
        }
        (void)w.write(closingDelimiter(boundary));
    }
}

OpenFailure openFailure(std::error_code ec) {
    if (ec == std::errc::no_such_file_or_directory) return {404, "404 page not found"};
    if (ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted)
        return {403, "403 Forbidden"};
    return {500, "500 Internal Server Error"};
}

void serveFile(ResponseWriter& w, const Request& r, const std::filesystem::path& file) {
    auto refuse = [&](std::error_code ec) {
        OpenFailure f = openFailure(ec);
        fail(w, f.status, f.message);
    };
    std::error_code ec;
    auto st = std::filesystem::status(file, ec);
    if (ec) return refuse(ec);
    // A folder in the file's place is no file to serve.
    if (std::filesystem::is_directory(st))
        return refuse(std::make_error_code(std::errc::no_such_file_or_directory));

    // A stream reports failure without a reason, so errno is read for one; zeroing it first keeps
    // out a stale value, and EIO stands in when none is set.
    errno = 0;
    std::ifstream in(file, std::ios::binary);
    if (!in) return refuse(std::error_code(errno ? errno : EIO, std::generic_category()));
    in.seekg(0, std::ios::end);
    std::streamoff end = in.tellg();
    if (!in || end < 0) return refuse(std::make_error_code(std::errc::io_error));

    // If the time can't be read the file is still served; the epoch left in modTime then drops
    // Last-Modified.
    FileTime modTime{};
    auto written = std::filesystem::last_write_time(file, ec);
    if (!ec) modTime = toFileTime(written);

    ReadAt readAt = [&in](std::uint64_t offset, std::span<char> buf) -> Status {
        // A stream left at its end or failed would refuse the seek and the read, so its state is
        // cleared first.
        in.clear();
        in.seekg(std::streamoff(offset));
        in.read(buf.data(), std::streamsize(buf.size()));
        if (std::size_t(in.gcount()) != buf.size()) return Error{"short read"};
        return {};
    };
    serveContent(w, r, file.filename().string(), modTime, std::uint64_t(end), readAt);
}

}  // namespace tw::http
