/*
 * Splits and joins host:port texts; IPv6 hosts carry brackets only in the joined form. The port is
 * kept as text and not checked.
 */
#include "net/safe_dial.hpp"

namespace tw::net {

Result<HostPort> splitHostPort(std::string_view address) {
    auto fail = [&](const char* why) {
        return Error{"address " + std::string(address) + ": " + why};
    };
    // The last colon divides: "[::1]:80" gives ::1 and 80, while "::1:80" leaves an unbracketed
    // ::1 and is refused.
    std::size_t colon = address.rfind(':');
    if (colon == std::string_view::npos) return fail("missing port in address");
    HostPort out;
    std::string_view host = address.substr(0, colon);
    if (!host.empty() && host.front() == '[') {
        if (host.back() != ']') return fail("missing ']' in address");
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string_view::npos) {
        return fail("too many colons in address");
    } else if (host.find_first_of("[]") != std::string_view::npos) {
        return fail("unexpected bracket in address");
    }
    out.host = std::string(host);
    out.port = std::string(address.substr(colon + 1));
    return out;
}

std::string joinHostPort(std::string_view host, std::string_view port) {
    std::string out;
    // A colon marks an IPv6 host, which must come without brackets: ::1 and 443 give [::1]:443.
    if (host.find(':') != std::string_view::npos) {
        out = "[";
        out += host;
        out += "]";
    } else {
        out = std::string(host);
    }
    out += ":";
    out += port;
    return out;
}

}  // namespace tw::net
