/*
 * A small blocking HTTP/1.1 client for the loopback address. Received bytes collect in buf_, and
 * each reader takes from its front only what belongs to its response, so bytes of a following
 * response stay for the next read. Failures while reading end in a partial response, with status 0
 * when no complete header came. httpRequest wraps one connection around one exchange.
 */
#include "support/http_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace tw::test {

namespace {
bool ieq(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
}  // namespace

// Names compare without regard to case, and the first match wins in header; has tells a missing
// header from an empty one.
bool HttpResponse::has(const std::string& name) const {
    for (auto& [n, v] : headers)
        if (ieq(n, name)) return true;
    return false;
}

std::string HttpResponse::header(const std::string& name) const {
    for (auto& [n, v] : headers)
        if (ieq(n, name)) return v;
    return "";
}

HttpConnection::HttpConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(std::uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("connect failed");
}

HttpConnection::~HttpConnection() {
    close();
}

void HttpConnection::close() {
    if (fd_ >= 0) ::close(fd_);
    // Marks the socket as closed, so that the destructor does nothing after an explicit close.
    fd_ = -1;
}

bool HttpConnection::send(const std::string& raw) {
    std::size_t off = 0;
    while (off < raw.size()) {
        // The kernel may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to
        // a closed peer into an error instead of a SIGPIPE that would end the test program.
        ssize_t n = ::send(fd_, raw.data() + off, raw.size() - off, MSG_NOSIGNAL);
        if (n <= 0) return false;
        off += std::size_t(n);
    }
    return true;
}

// Does one wait and one receive. False covers a timeout, an error and the peer's close alike.
bool HttpConnection::fill(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(timeout.count())) <= 0) return false;
    char tmp[65536];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return false;
    buf_.append(tmp, std::size_t(n));
    return true;
}

HttpResponse HttpConnection::readHeader() {
    HttpResponse r;
    std::size_t end;
    while ((end = buf_.find("\r\n\r\n")) == std::string::npos)
        if (!fill(std::chrono::milliseconds(10000))) return r;
    std::string head = buf_.substr(0, end);
    buf_.erase(0, end + 4);
    std::size_t lineEnd = head.find("\r\n");
    std::string status = head.substr(0, lineEnd);
    // In "HTTP/1.1 200 OK" the code takes up the three characters from index 9.
    r.status = std::stoi(status.substr(9, 3));
    std::size_t pos = lineEnd;
    while (pos != std::string::npos && pos < head.size()) {
        // pos stands on the CRLF before the line. The last header has none after it, as the blank
        // line was cut off with the head, so e is npos there and the loop ends.
        std::size_t start = pos + 2;
        std::size_t e = head.find("\r\n", start);
        std::string line =
            head.substr(start, e == std::string::npos ? std::string::npos : e - start);
        auto colon = line.find(':');
        if (colon != std::string::npos) {
            std::string v = line.substr(colon + 1);
            v.erase(0, v.find_first_not_of(' '));
            r.headers.emplace_back(line.substr(0, colon), v);
        }
        pos = e;
    }
    return r;
}

HttpResponse HttpConnection::read(bool head) {
    HttpResponse r = readHeader();
    // These responses carry no body whatever their headers say; a HEAD reply may well give a
    // Content-Length, and waiting for those bytes would run into the timeout.
    if (r.status == 0 || head || r.status == 204 || r.status == 304 || r.status / 100 == 1)
        return r;
    if (ieq(r.header("Transfer-Encoding"), "chunked")) {
        for (;;) {
            std::size_t e;
            while ((e = buf_.find("\r\n")) == std::string::npos)
                if (!fill(std::chrono::milliseconds(10000))) return r;
            std::size_t size = std::stoul(buf_.substr(0, e), nullptr, 16);
            buf_.erase(0, e + 2);
            // The data is followed by its own CRLF: after "5\r\n" this waits for 7 bytes, keeps
            // "hello" and drops all 7. The closing chunk of size 0 takes the same path, which
            // removes the final blank line.
            while (buf_.size() < size + 2)
                if (!fill(std::chrono::milliseconds(10000))) return r;
            r.body += buf_.substr(0, size);
            buf_.erase(0, size + 2);
            if (size == 0) return r;
        }
    }
    if (r.has("Content-Length")) {
        std::size_t n = std::stoul(r.header("Content-Length"));
        // The ten seconds bound each wait for more bytes, not the whole body. If they run out, the
        // body is what arrived so far.
        while (buf_.size() < n)
            if (!fill(std::chrono::milliseconds(10000))) break;
        r.body = buf_.substr(0, n);
        buf_.erase(0, r.body.size());
        return r;
    }
    // With neither length nor chunks, the body runs until the peer closes or stays silent for ten
    // seconds.
    while (fill(std::chrono::milliseconds(10000))) {
    }
    r.body = buf_;
    buf_.clear();
    return r;
}

std::string HttpConnection::readSome(std::chrono::milliseconds timeout) {
    // Bytes left over from an earlier read are returned at once, without looking at the socket.
    if (buf_.empty()) fill(timeout);
    std::string out;
    out.swap(buf_);
    return out;
}

// Reads until the close shows up, because unread data would hide it; the deadline covers all
// rounds together.
bool HttpConnection::closedByPeer(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Rounded up: a short timeout still looks once rather than not at all.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                                 std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) return false;
        char tmp[4096];
        ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
        // Zero is an orderly close and a negative result an error such as a reset; both count as
        // closed.
        if (n <= 0) return true;
        buf_.append(tmp, std::size_t(n));
    }
}

HttpResponse httpRequest(int port, const std::string& method, const std::string& target,
                         const std::string& host, const std::string& extra,
                         const std::string& body) {
    HttpConnection c(port);
    std::string req = method + " " + target + " HTTP/1.1\r\n";
    if (!host.empty()) req += "Host: " + host + "\r\n";
    // Goes in as it stands, so each extra header line must bring its own CRLF.
    req += extra;
    if (!body.empty()) req += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    // Asking the server to close lets a body without a stated length end at the close.
    req += "Connection: close\r\n\r\n" + body;
    c.send(req);
    return c.read(method == "HEAD");
}

}  // namespace tw::test
