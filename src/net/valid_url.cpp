#include <boost/url/parse.hpp>
#include <boost/url/pct_string_view.hpp>
#include <boost/url/url_view.hpp>

#include <optional>

#include "core/strings.hpp"
#include "net/client.hpp"

namespace tw::net {

namespace {

bool invalidByte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Bytes that browsers and lenient clients send percent-encoded although a
// strict parser refuses them raw (spaces and non-ASCII in station addresses);
// every other byte stays.
constexpr ByteSet kKeptOnWire = ~(ByteSet(" \"<>\\^`{|}").addRange(0x80, 0xFF));

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Length of the dotted quad ("1.2.3.4") that text begins with, or 0.
std::size_t quadPrefix(std::string_view text) {
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= text.size() || text[i] != '.') return 0;
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && digit(text[i]) && i - start < 3) ++i;
        if (i == start) return 0;
    }
    return i;
}

bool regNameByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || digit(c) ||
           std::string_view("-._~!$&'()*+,;=%").find(c) != std::string_view::npos;
}

// Where the host of an absolute address stands, when it is a name that
// begins with a dotted quad (1.2.3.4.example.net, 127.0.0.1.). The URL
// parser would read the quad as the host and the rest as the path; a host
// is an IPv4 literal only when the whole host is one.
struct HostSpan {
    std::size_t pos = 0;
    std::size_t size = 0;
};
std::optional<HostSpan> quadLedName(std::string_view wire) {
    std::size_t start = wire.find("://");
    if (start == std::string_view::npos) return std::nullopt;
    start += 3;
    std::size_t end = wire.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = wire.size();
    std::string_view authority = wire.substr(start, end - start);
    std::string_view host = authority.substr(0, authority.find(':'));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::size_t quad = quadPrefix(host);
    if (quad == 0 || quad == host.size()) return std::nullopt;
    return HostSpan{start, host.size()};
}

}  // namespace

std::string wireURL(std::string_view text) {
    return percentEncode(text, kKeptOnWire);
}

Result<ParsedUrl> validURL(std::string_view text) {
    const Error invalid{"Invalid URL"};
    for (unsigned char c : text)
        if (invalidByte(c)) return invalid;
    std::string wire = wireURL(text);
    // Such a name is checked here and a plain one-label name stands in for it
    // while the parser reads the rest.
    auto name = quadLedName(wire);
    std::string nameText;
    if (name) {
        nameText = wire.substr(name->pos, name->size);
        for (char c : nameText)
            if (!regNameByte(c)) return invalid;
        wire = wire.substr(0, name->pos) + "h" + wire.substr(name->pos + name->size);
    }
    auto parsed = boost::urls::parse_uri_reference(wire);
    if (!parsed) return invalid;
    const boost::urls::url_view& u = *parsed;
    ParsedUrl out;
    out.text = std::string(text);
    out.scheme = toLower(u.scheme());
    if (out.scheme != "http" && out.scheme != "https") return invalid;
    if (!u.has_authority() || u.has_userinfo()) return invalid;
    auto host = u.encoded_host_address();
    if (host.empty()) return invalid;
    out.host = host.decode();
    if (name) {
        auto decoded = boost::urls::make_pct_string_view(nameText);
        if (!decoded) return invalid;
        out.host = decoded->decode();
    }
    if (out.host.empty()) return invalid;
    // The parser lets a non-numeric port through (as the start of the
    // path); a port is digits only and a path after a host begins with "/".
    std::string_view path = u.encoded_path();
    if (!path.empty() && path.front() != '/') return invalid;
    std::string_view authority = u.encoded_authority();
    std::string_view rest = authority.substr(u.encoded_host().size());
    if (!rest.empty()) {
        if (rest.front() != ':') return invalid;
        rest.remove_prefix(1);
        for (char c : rest)
            if (c < '0' || c > '9') return invalid;
    }
    out.port = std::string(rest);
    return out;
}

}  // namespace tw::net
