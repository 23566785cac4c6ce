#include <boost/url/parse.hpp>
#include <boost/url/url_view.hpp>

#include "core/strings.hpp"
#include "net/client.hpp"

namespace tw::net {

namespace {

bool invalidByte(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Bytes that browsers and lenient clients send percent-encoded although a
// strict parser refuses them raw (spaces and non-ASCII in station addresses).
bool encodeOnWire(unsigned char c) {
    return c == ' ' || c >= 0x80 || c == '"' || c == '<' || c == '>' || c == '\\' || c == '^' ||
           c == '`' || c == '{' || c == '|' || c == '}';
}

}  // namespace

std::string wireURL(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (encodeOnWire(c)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

Result<ParsedUrl> validURL(std::string_view text) {
    const Error invalid{"Invalid URL"};
    for (unsigned char c : text)
        if (invalidByte(c)) return invalid;
    std::string wire = wireURL(text);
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
