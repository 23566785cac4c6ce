/*
 * Runs a TCP listener on the loopback address and hands each accepted connection to a script on
 * its own thread, next to helpers that take request text apart and build response text. Reads on a
 * Conn share a buffer of bytes received but not yet consumed, so header, body and close checks can
 * follow one another without losing data. The server lists open descriptors under a mutex, and its
 * destructor uses that list to wake blocked scripts before it joins their threads.
 */
#include "support/loopback_server.hpp"

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "support/eventually.hpp"

namespace tw::test {

Conn::~Conn() {
    if (fd_ >= 0) ::close(fd_);
}

std::string Conn::readHeader() {
    char buf[4096];
    for (;;) {
        // Looks in pending_ before receiving, since an earlier recv may already have brought the
        // whole header.
        auto end = pending_.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string h = pending_.substr(0, end + 4);
            // Bytes after the blank line, such as the start of a body, stay for the next read.
            pending_.erase(0, end + 4);
            return h;
        }
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return "";
        pending_.append(buf, std::size_t(n));
    }
}

std::string Conn::readBytes(std::size_t n) {
    char buf[4096];
    while (pending_.size() < n) {
        // Asks for no more than is missing: with n = 10 and 4 bytes pending, at most 6 are
        // received.
        ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - pending_.size()), 0);
        if (got <= 0) break;
        pending_.append(buf, std::size_t(got));
    }
    std::string out = pending_.substr(0, n);
    pending_.erase(0, out.size());
    return out;
}

bool Conn::write(const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        // MSG_NOSIGNAL makes a vanished peer an error return; a SIGPIPE would end the test
        // process.
        ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        off += std::size_t(n);
    }
    return true;
}

bool Conn::delivered(int timeoutMs) {
    return eventually(
        [&] {
            // SIOCOUTQ gives the bytes in the send queue that the peer has not acknowledged yet.
            int unacked = 0;
            return ::ioctl(fd_, SIOCOUTQ, &unacked) == 0 && unacked == 0;
        },
        std::chrono::milliseconds(timeoutMs));
}

void Conn::reset() {
    // Linger switched on with a time of zero makes close() drop the connection with a reset.
    linger l{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    ::close(fd_);
    // Keeps the destructor from closing the number again, which may belong to another connection
    // by then.
    fd_ = -1;
}

bool Conn::peerClosed(int timeoutMs) {
    pollfd p{fd_, POLLIN | POLLRDHUP, 0};
    for (;;) {
        int r = ::poll(&p, 1, timeoutMs);
        if (r <= 0) return false;
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) return true;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n == 0) return true;
        // Kept for later reads; taking it off the socket also stops poll from reporting the same
        // bytes again.
        if (n > 0) pending_.append(buf, std::size_t(n));
    }
}

std::string requestLine(const std::string& header) {
    return header.substr(0, header.find("\r\n"));
}

std::string requestTarget(const std::string& header) {
    std::string line = requestLine(header);
    auto a = line.find(' ');
    auto b = line.rfind(' ');
    // With a single space, as in "GET /x", a and b are equal and there is no target.
    if (a == std::string::npos || b <= a) return "";
    return line.substr(a + 1, b - a - 1);
}

std::string headerValue(const std::string& header, const std::string& name) {
    std::size_t pos = header.find("\r\n");
    while (pos != std::string::npos && pos + 2 < header.size()) {
        std::size_t start = pos + 2;
        std::size_t end = header.find("\r\n", start);
        std::string line = header.substr(start, end - start);
        auto colon = line.find(':');
        // The length test keeps "Host" from matching "Host-X" and std::equal from running past the
        // line.
        if (colon != std::string::npos && colon == name.size() &&
            std::equal(name.begin(), name.end(), line.begin(),
                       [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
            std::string v = line.substr(colon + 1);
            v.erase(0, v.find_first_not_of(" \t"));
            v.erase(v.find_last_not_of(" \t") + 1);
            return v;
        }
        pos = end;
    }
    return "";
}

std::string httpResponse(int status, const std::string& contentType, const std::string& body,
                         const std::string& extraHeaders) {
    std::string out = "HTTP/1.1 " + std::to_string(status) + " X\r\n";
    if (!contentType.empty()) out += "Content-Type: " + contentType + "\r\n";
    out += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n";
    out += extraHeaders;
    out += "\r\n";
    out += body;
    return out;
}

LoopbackServer::LoopbackServer(Script script) : script_(std::move(script)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the kernel picks a free one, which getsockname then reports.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd_, 128) != 0)
        throw std::runtime_error("loopback server: bind failed");
    socklen_t len = sizeof a;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer() {
    // Set before the shutdown, so that acceptLoop finds it true when accept4 fails.
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    acceptor_.join();
    ::close(listenFd_);
    {
        std::lock_guard lock(mu_);
        for (int fd : openFds_) ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, because a finishing worker needs mu_ itself.
    for (auto& t : workers_) t.join();
}

void LoopbackServer::acceptLoop() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_) return;
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        ++accepted_;
        std::lock_guard lock(mu_);
        // Listed before the worker starts, so that its erase finds the entry.
        openFds_.push_back(fd);
        workers_.emplace_back([this, fd] {
            {
                Conn c(fd);
                script_(c);
                std::lock_guard lock(mu_);
                // After reset() c.fd() is -1, so the number captured at accept names the entry.
                std::erase(openFds_, c.fd() >= 0 ? c.fd() : fd);
            }
        });
    }
}

}  // namespace tw::test
