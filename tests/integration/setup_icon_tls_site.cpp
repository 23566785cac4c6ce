/*
 * Runs an https server on loopback that answers from a handler given by the test. The key and
 * certificate are made once and shared by the process, while each site loads them into its own TLS
 * context. For each connection the server's callback does the handshake, reads one request header,
 * records its target, asks the handler and writes the reply. The list of targets is guarded by a
 * mutex, since the callback fills it while the test may read it.
 */
#include "setup_icon_tls_site.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "net/client.hpp"
#include "support/temp_dir.hpp"

namespace tw::test {
namespace {

struct Credentials {
    TempDir dir;
    std::string cert, key;
    Credentials() {
        cert = (dir.path() / "cert.pem").string();
        key = (dir.path() / "key.pem").string();
        // The address is also given as a subjectAltName of type IP, because clients check an IP
        // host against that entry.
        std::string cmd =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout '" +
            key + "' -out '" + cert + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("openssl could not make a certificate");
    }
};

// Made at the first call; C++ runs the initialization of a local static once even when threads
// race.
const Credentials& credentials() {
    static Credentials c;
    return c;
}

// Returns an empty string if the peer closes or fails before the blank line, so the caller sends
// no reply.
std::string readTlsHeader(SSL* ssl) {
    std::string h;
    char buf[4096];
    while (h.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) return "";
        h.append(buf, std::size_t(n));
    }
    return h;
}

bool writeTls(SSL* ssl, const std::string& bytes) {
    std::size_t off = 0;
    while (off < bytes.size()) {
        int n = SSL_write(ssl, bytes.data() + off, int(bytes.size() - off));
        if (n <= 0) return false;
        off += std::size_t(n);
    }
    return true;
}

}  // namespace

// Accepts 127.x.x.x as four bytes and ::1 as sixteen; the rest is left to net::publicIP.
bool loopbackOrPublic(const std::vector<unsigned char>& ip) {
    static const std::vector<unsigned char> v6loop{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return (ip.size() == 4 && ip[0] == 127) || ip == v6loop || net::publicIP(ip);
}

struct TlsSite::Tls {
    SSL_CTX* ctx = nullptr;
    Tls() {
        ctx = SSL_CTX_new(TLS_server_method());
        const auto& c = credentials();
        if (!ctx || SSL_CTX_use_certificate_chain_file(ctx, c.cert.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, c.key.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("TLS set-up failed");
    }
    ~Tls() { SSL_CTX_free(ctx); }
};

TlsSite::TlsSite(Handler handler) : handler_(std::move(handler)), tls_(std::make_unique<Tls>()) {
    // A client that gave up (its time ran out) leaves the answer unwritable:
    // that is an error for the write, not the end of the test process.
    std::signal(SIGPIPE, SIG_IGN);
    // Created last, because a connection may use the handler and the TLS context at once.
    server_ = std::make_unique<LoopbackServer>([this](Conn& conn) {
        SSL* ssl = SSL_new(tls_->ctx);
        if (!ssl) return;
        SSL_set_fd(ssl, conn.fd());
        if (SSL_accept(ssl) == 1) {
            std::string header = readTlsHeader(ssl);
            if (!header.empty()) {
                std::string target = requestTarget(header);
                {
                    // The lock covers only the push, so a handler may itself call targets().
                    std::lock_guard<std::mutex> lock(mu_);
                    targets_.push_back(target);
                }
                SiteReply r = handler_(target);
                writeTls(ssl, httpResponse(r.status, r.contentType, r.body, r.extraHeaders));
                SSL_shutdown(ssl);
            }
        }
        SSL_free(ssl);
    });
}

TlsSite::~TlsSite() {
    // The server goes first, since its callback uses the other members.
    server_.reset();
}

std::string TlsSite::base() const {
    return "https://127.0.0.1:" + std::to_string(server_->port());
}

std::string TlsSite::caFile() {
    return credentials().cert;
}

std::vector<std::string> TlsSite::targets() const {
    std::lock_guard<std::mutex> lock(mu_);
    return targets_;
}

}  // namespace tw::test
