#pragma once
// A scripted https site on 127.0.0.1 for the brand-icon tests: a throwaway
// self-signed certificate (made once per process with the openssl tool),
// TLS over the shared loopback server, one request per connection.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_server.hpp"

namespace tw::test {

// The address rule for a maker's site on loopback: loopback addresses and
// the public ones that the shipped rule allows.
bool loopbackOrPublic(const std::vector<unsigned char>& ip);

struct SiteReply {
    int status = 200;
    std::string contentType = "application/octet-stream";
    std::string body;
    std::string extraHeaders;  // complete lines, each ending in "\r\n"
};

class TlsSite {
  public:
    // Called with the request target ("/path?query") of every request.
    using Handler = std::function<SiteReply(const std::string& target)>;
    explicit TlsSite(Handler handler);
    ~TlsSite();

    std::string base() const;  // "https://127.0.0.1:port"
    // The certificate to trust (PEM).
    static std::string caFile();
    // Request targets in arrival order.
    std::vector<std::string> targets() const;
    int connections() const { return server_->connections(); }

  private:
    struct Tls;
    Handler handler_;
    std::unique_ptr<Tls> tls_;
    mutable std::mutex mu_;
    std::vector<std::string> targets_;
    std::unique_ptr<LoopbackServer> server_;
};

}  // namespace tw::test
