// The maker's home page: icon candidates and HTML entity unescaping. Every
// candidate is an https address.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/icon/html_unescape.hpp"
#include "setup/icon/icon_candidates.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)tw::setup::htmlUnescape(in);
    for (const auto& c : tw::setup::iconCandidates(in, "https://maker.example/about/")) {
        if (!c.starts_with("https:")) std::abort();
    }
    return 0;
}
