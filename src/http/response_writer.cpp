/*
 * Turns a handler's status, headers and body writes into one HTTP/1.x response on a sink. Body
 * bytes gather in pending_ until they exceed kHoldBack, flush() is called or finish() ends the
 * response. commit() then runs once, fixes the framing (declared length, chunked or connection
 * close) and sends the header with the gathered bytes; later writes pass through sendBody() in
 * that same framing. finish() comes last and tells whether the connection can carry another
 * response.
 */
#include "http/response_writer.hpp"

#include <charconv>
#include <chrono>
#include <mutex>

#include "core/strings.hpp"
#include "http/http_date.hpp"

namespace tw::http {

namespace {

// Small bodies are held back so that a whole answer goes out in one write
// with a Content-Length; beyond this the response streams.
constexpr std::size_t kHoldBack = 4096;

// The Date field of the current second, formatted once a second. The second
// comes from system_clock, not time(): glibc's time() reads a coarse clock
// that can still show the last second for a few milliseconds after it ended.
std::string currentDate() {
    using namespace std::chrono;
    static std::mutex mu;
    static sys_seconds cachedAt{};
    static std::string cached;
    auto now = floor<seconds>(system_clock::now());
    // Guards both cache variables; the returned string is copied while the lock is still held.
    std::lock_guard lock(mu);
    if (now != cachedAt) {
        cached = httpDate(now);
        cachedAt = now;
    }
    return cached;
}

// The entire trimmed text must be a decimal number that fits: "12x", "-1" and an overflowing value
// all give nullopt, and commit() then drops the header.
std::optional<std::size_t> parseLength(const std::string& v) {
    std::size_t n = 0;
    auto t = trimSpace(v);
    if (t.empty()) return std::nullopt;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
    if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
    return n;
}

}  // namespace

const char* reasonPhrase(int s) {
    switch (s) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 304:
            return "Not Modified";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Request Entity Too Large";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Requested Range Not Satisfiable";
        case 431:
            return "Request Header Fields Too Large";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "";
    }
}

void ConnectionResponseWriter::writeHeader(int status) {
    if (status_ != 0 || sent_) return;
    status_ = status;
}

bool ConnectionResponseWriter::bodyAllowed() const {
    int s = status();
    // These statuses end at the blank line after the header; body bytes would be read as the start
    // of the next response.
    return !(s / 100 == 1 || s == 204 || s == 304);
}

std::string ConnectionResponseWriter::headerBlock() {
    std::string out;
    out.reserve(256);
    int s = status();
    out += http11_ ? "HTTP/1.1 " : "HTTP/1.0 ";
    out += std::to_string(s);
    out += ' ';
    out += reasonPhrase(s);
    out += "\r\n";
    for (const auto& [name, value] : headers_.fields()) {
        // Header values never carry line breaks onto the wire.
        if (name.find_first_of("\r\n:") != std::string::npos) continue;
        out += name;
        out += ": ";
        for (char c : value) out.push_back(c == '\r' || c == '\n' ? ' ' : c);
        out += "\r\n";
    }
    if (!headers_.has("Date")) out += "Date: " + currentDate() + "\r\n";
    out += "\r\n";
    return out;
}

Status ConnectionResponseWriter::commit(bool final) {
    if (status_ == 0) status_ = 200;
    // Set before sending, so a failed send cannot lead to a second header.
    sent_ = true;
    bool allowed = bodyAllowed();
    if (!allowed) {
        headers_.remove("Transfer-Encoding");
        // A 304 may state the length of the content it stands for, so there the header stays
        // although no body follows.
        if (status() != 304) headers_.remove("Content-Length");
        pending_.clear();
    }
    // Framing is decided here alone, so a handler's own value is discarded; the chunked branch
    // below sets it again when it applies.
    headers_.remove("Transfer-Encoding");
    if (auto cl = headers_.get("Content-Length")) {
        length_ = parseLength(*cl);
        if (!length_) {
            headers_.remove("Content-Length");
        }
    }
    if (allowed && !length_) {
        if (final) {
            // The whole body is known: send it with its length.
            if (!head_ || !pending_.empty()) {
                length_ = pending_.size();
                headers_.set("Content-Length", std::to_string(pending_.size()));
            }
        } else if (!head_) {
            if (http11_) {
                chunked_ = true;
                headers_.set("Transfer-Encoding", "chunked");
            } else {
                // HTTP/1.0 has no chunked coding, so the end of the connection marks the end of
                // the body.
                close_ = true;
            }
        }
    }
    if (iequals(headers_.value("Connection"), "close")) close_ = true;
    // Has to follow the framing choice, which may set close_, and precede headerBlock(), which
    // writes the fields out.
    if (close_) headers_.set("Connection", "close");
    std::string head = headerBlock();
    std::string body;
    body.swap(pending_);
    if (head_ || !allowed) return sink_.send({head});
    // Held bytes beyond the declared length are cut: with a Content-Length of 5 and 8 bytes held,
    // 5 go out and written_ becomes 5.
    if (length_ && body.size() > *length_) body.resize(*length_);
    written_ += body.size();
    // An empty chunk would read as the end of the body, so a flush with nothing held sends the
    // header alone.
    if (chunked_ && !body.empty()) {
        char size[20];
        // Chunk sizes are hexadecimal: 5000 bytes are announced as "1388".
        auto [p, ec] = std::to_chars(size, size + sizeof size, body.size(), 16);
        (void)ec;
        return sink_.send(
            {head, std::string_view(size, std::size_t(p - size)), "\r\n", body + "\r\n"});
    }
    return sink_.send({head, body});
}

Status ConnectionResponseWriter::sendBody(std::string_view data) {
    // In chunked framing a zero-sized chunk would end the body early.
    if (data.empty()) return {};
    if (length_) {
        // The write is refused whole: with 10 declared and 8 written, 5 more bytes fail, written_
        // stays 8 and a write of 2 still fits.
        if (written_ + data.size() > *length_) {
            return Error{ErrorKind::tooLarge, "http: wrote more than the declared Content-Length"};
        }
        written_ += data.size();
        return sink_.send({data});
    }
    if (chunked_) {
        char size[20];
        auto [p, ec] = std::to_chars(size, size + sizeof size, data.size(), 16);
        (void)ec;
        written_ += data.size();
        return sink_.send({std::string_view(size, std::size_t(p - size)), "\r\n", data, "\r\n"});
    }
    written_ += data.size();
    return sink_.send({data});
}

Status ConnectionResponseWriter::write(std::string_view data) {
    if (failed_) return Error{"http: connection closed"};
    if (!sent_) {
        if (status_ == 0) status_ = 200;
        // Before the header is sent such bytes are dropped and success is reported, so a handler
        // need not treat HEAD specially.
        if (head_ || !bodyAllowed()) return {};
        pending_.append(data);
        // Exactly 4096 bytes are still held; one more commits the response as a stream, and
        // commit() sends the new data along with the older bytes.
        if (pending_.size() <= kHoldBack) return {};
        auto st = commit(false);
        if (!st) failed_ = true;
        return st;
    }
    // Nobody reads the body of a HEAD answer: a relay writing one ends here
    // instead of copying its source to nowhere.
    if (head_) return Error{ErrorKind::cancelled, "http: a HEAD answer has no body"};
    if (!bodyAllowed()) return {};
    auto st = sendBody(data);
    // Writing past the declared length refuses the bytes but keeps the
    // connection usable; any other failure means the connection is gone.
    if (!st && !st.error().is(ErrorKind::tooLarge)) failed_ = true;
    return st;
}

Status ConnectionResponseWriter::flush() {
    if (failed_) return Error{"http: connection closed"};
    // Once the header is out, writes go straight to the sink, so nothing is left to push.
    if (sent_) return {};
    auto st = commit(false);
    if (!st) failed_ = true;
    return st;
}

bool ConnectionResponseWriter::finish() {
    if (failed_) return false;
    if (!sent_) {
        if (!commit(true)) return false;
    }
    // A response first committed here is never chunked, so the terminator follows only a body that
    // was already streaming.
    if (chunked_) {
        if (!sink_.send({"0\r\n\r\n"})) return false;
    }
    // With 100 bytes declared and 60 written the client would still wait for 40, so the connection
    // cannot be reused.
    if (length_ && !head_ && bodyAllowed() && written_ < *length_) return false;
    return !close_;
}

}  // namespace tw::http
