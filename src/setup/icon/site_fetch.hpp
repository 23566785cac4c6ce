#pragma once
// The site client: plain GET requests to the maker's web site for the brand
// icon, each bounded in time and size.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tw::net::curl {
class Easy;
}

namespace tw::setup {

struct SiteOptions {
    // Certificate authorities to trust, as a PEM file; empty = the system's.
    std::string caFile;
    // Whole request: connection, redirects and the complete body.
    std::chrono::milliseconds timeout{7000};
    // The addresses the site may be reached at (4 or 16 bytes, network
    // order); empty = public internet addresses only, as for the player's
    // station fetches. Tests let their sites on loopback through here.
    std::function<bool(const std::vector<unsigned char>& ip)> allow{};
};

// One client for the process; connections are kept for reuse between requests.
class SiteClient {
  public:
    explicit SiteClient(SiteOptions options = {});
    ~SiteClient();
    SiteClient(const SiteClient&) = delete;
    SiteClient& operator=(const SiteClient&) = delete;

    // Null when curl could not make a handle.
    net::curl::Easy* handle() const { return easy_.get(); }
    const SiteOptions& options() const { return options_; }

  private:
    SiteOptions options_;
    std::unique_ptr<net::curl::Easy> easy_;
};

struct Fetched {
    std::string body;
    std::string finalAddress;  // address of the last request, after redirects
};

// GET through the site client, following up to 10 redirects, each to https
// only, connecting only to addresses the options allow (never through a
// proxy). Fails with "HTTP error" when the final status is not 200 and with
// "Too large" when the body holds more than limit bytes; an address refused
// is a refused error; other transport failures carry curl's text.
Result<Fetched> fetch(SiteClient& client, std::string_view address, std::size_t limit);

}  // namespace tw::setup
