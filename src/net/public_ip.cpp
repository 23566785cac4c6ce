#include <algorithm>

#include "net/client.hpp"

namespace tw::net {

namespace {

bool allZero(const unsigned char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

bool refusedV4(const unsigned char* a) {
    if (a[0] == 0 && a[1] == 0 && a[2] == 0 && a[3] == 0) return true;          // unspecified
    if (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255) return true;  // broadcast
    if (a[0] == 127) return true;                                               // loopback
    if (a[0] >= 224 && a[0] <= 239) return true;                                // multicast
    if (a[0] == 169 && a[1] == 254) return true;                                // link-local
    if (a[0] == 10) return true;                                                // private
    // The mask keeps the top four bits of the second byte, so 172.16 to 172.31 match: 31 & 0xf0 is
    // 16, while 32 & 0xf0 is 32.
    if (a[0] == 172 && (a[1] & 0xf0) == 16) return true;                        // private
    if (a[0] == 192 && a[1] == 168) return true;                                // private
    if (a[0] == 100 && a[1] >= 64 && a[1] <= 127) return true;                  // shared (CGNAT)
    return false;
}

bool refusedV6(const unsigned char* a) {
    if (allZero(a, 16)) return true;                         // unspecified
    if (allZero(a, 15) && a[15] == 1) return true;           // loopback
    if (a[0] == 0xff) return true;                           // multicast
    // Only the top two bits of the second byte count, so fe80 to febf match.
    if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) return true;  // link-local
    // Clearing the lowest bit lets both fc and fd match.
    if ((a[0] & 0xfe) == 0xfc) return true;                  // unique local
    return false;
}

}  // namespace

bool publicIP(const IpBytes& addr) {
    if (addr.size() == 4) return !refusedV4(addr.data());
    // A malformed length counts as not public; the code below reads 16 bytes.
    if (addr.size() != 16) return false;
    // IPv4-mapped addresses are judged as the IPv4 address they carry.
    static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(mapped, mapped + 12, addr.begin())) return !refusedV4(addr.data() + 12);
    return !refusedV6(addr.data());
}

}  // namespace tw::net
