// Icon files and the conversion of a site's image into one: what the
// conversion makes passes our own ICO check.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "setup/icon/ico.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    (void)tw::setup::validICO(in);
    auto ico = tw::setup::icoFromImage(in);
    if (ico && !tw::setup::validICO(*ico)) std::abort();
    return 0;
}
