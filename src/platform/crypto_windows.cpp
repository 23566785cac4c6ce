// Digests through CNG; Base64 through the system's own encoder.
#include <windows.h>
// windows.h first: these need its types.
#include <bcrypt.h>
#include <wincrypt.h>

#include "platform/crypto.hpp"

namespace tw::platform {

namespace {

// Opens the provider, creates a hash, feeds it the data and finishes it. Once a step fails, ok
// skips the later ones, while the handles are still released. Failure gives an empty string, and
// size must match the algorithm's digest length.
std::string digest(LPCWSTR algorithm, std::size_t size, std::string_view data) {
    std::string out(size, '\0');
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (::BCryptOpenAlgorithmProvider(&alg, algorithm, nullptr, 0) != 0) return {};
    BCRYPT_HASH_HANDLE h = nullptr;
    bool ok = ::BCryptCreateHash(alg, &h, nullptr, 0, nullptr, 0, 0) == 0;
    // BCryptHashData takes ULONG lengths: feed large inputs in pieces.
    while (ok && !data.empty()) {
        // At most 1 GiB a round, so 2.5 GiB goes in as 1, 1 and 0.5.
        ULONG n = ULONG(std::min<std::size_t>(data.size(), 1u << 30));
        ok = ::BCryptHashData(h, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), n, 0) ==
             0;
        data.remove_prefix(n);
    }
    ok = ok && ::BCryptFinishHash(h, reinterpret_cast<PUCHAR>(out.data()), ULONG(size), 0) == 0;
    // The hash is destroyed before the provider it was created from is closed; h stays null when
    // creation failed.
    if (h) ::BCryptDestroyHash(h);
    ::BCryptCloseAlgorithmProvider(alg, 0);
    return ok ? out : std::string();
}

}  // namespace

std::string sha256(std::string_view data) {
    return digest(BCRYPT_SHA256_ALGORITHM, 32, data);
}

std::string sha512(std::string_view data) {
    return digest(BCRYPT_SHA512_ALGORITHM, 64, data);
}

std::string base64(std::string_view data) {
    if (data.empty()) return {};
    const auto* in = reinterpret_cast<const BYTE*>(data.data());
    DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD n = 0;
    // With no buffer, this call only stores the needed length in n, terminating NUL included. The
    // second call writes the text and sets n to the length without the NUL.
    if (!::CryptBinaryToStringA(in, DWORD(data.size()), flags, nullptr, &n)) return {};
    std::string out(n, '\0');
    if (!::CryptBinaryToStringA(in, DWORD(data.size()), flags, out.data(), &n)) return {};
    out.resize(n);
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

}  // namespace tw::platform
