#pragma once
// A raw HTTP/1.1 client for tests: sends request text byte for byte and
// parses responses (Content-Length, chunked, or until close).
#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

struct HttpResponse {
    int status = 0;  // 0 when no response arrived
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool has(const std::string& name) const;
    std::string header(const std::string& name) const;  // "" when absent
};

class HttpConnection {
  public:
    explicit HttpConnection(int port);
    ~HttpConnection();
    HttpConnection(const HttpConnection&) = delete;
    HttpConnection& operator=(const HttpConnection&) = delete;

    bool send(const std::string& raw);
    // Reads one response; for a HEAD request pass head = true (no body).
    HttpResponse read(bool head = false);
    // Reads just the status line and header; the body then comes from readSome().
    HttpResponse readHeader();
    // Next raw bytes of the body stream ("" at EOF or after the timeout).
    std::string readSome(std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // True when the server closed the connection (waits up to timeout).
    bool closedByPeer(std::chrono::milliseconds timeout);
    void close();
    int fd() const { return fd_; }

  private:
    bool fill(std::chrono::milliseconds timeout);
    int fd_ = -1;
    std::string buf_;
};

// One request on a fresh connection. target is e.g. "/tok/beat"; host is the
// Host header value ("" sends none). extra holds further header lines, each
// ending in "\r\n".
HttpResponse httpRequest(int port, const std::string& method, const std::string& target,
                         const std::string& host, const std::string& extra = "",
                         const std::string& body = "");

}  // namespace tw::test
