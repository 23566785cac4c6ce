#pragma once
// A scripted TCP server on 127.0.0.1 that stands in for the outside world
// (directory mirrors, stations, registries). Each accepted connection runs
// the script on its own thread with the raw socket, so a test can answer
// byte for byte, stall, or reset.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw::test {

class Conn {
  public:
    explicit Conn(int fd) : fd_(fd) {}
    ~Conn();
    Conn(const Conn&) = delete;
    Conn& operator=(const Conn&) = delete;

    // Reads up to and including the blank line after the header; "" on EOF.
    std::string readHeader();
    // Reads exactly n bytes (fewer at EOF).
    std::string readBytes(std::size_t n);
    // Writes all bytes; false once the peer is gone.
    bool write(const std::string& bytes);
    // True once the peer has acknowledged every byte written (waits up to
    // timeoutMs): they are the peer's even if a reset follows.
    bool delivered(int timeoutMs);
    // Closes with a reset instead of an orderly close.
    void reset();
    // True when the peer has closed its side (waits up to timeoutMs).
    bool peerClosed(int timeoutMs);
    int fd() const { return fd_; }

  private:
    int fd_;
    std::string pending_;
};

// First line of the request header: "GET /path HTTP/1.1".
std::string requestLine(const std::string& header);
// Request target of the header ("/path?query").
std::string requestTarget(const std::string& header);
// Value of a header field (case-insensitive name), "" when absent.
std::string headerValue(const std::string& header, const std::string& name);

// A complete HTTP/1.1 response with Content-Length and Connection: close.
std::string httpResponse(int status, const std::string& contentType, const std::string& body,
                         const std::string& extraHeaders = "");

class LoopbackServer {
  public:
    using Script = std::function<void(Conn&)>;
    explicit LoopbackServer(Script script);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // Connections accepted so far.
    int connections() const { return accepted_.load(); }

  private:
    void acceptLoop();
    Script script_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptor_;
    std::mutex mu_;
    std::vector<std::thread> workers_;
    std::vector<int> openFds_;
};

}  // namespace tw::test
