/*
 * Reads a regular file whole, in binary mode so that no line endings are translated; an empty file
 * gives an empty string, not nullopt.
 */
#include "util/read_file.hpp"

#include <fstream>
#include <iterator>

namespace tw {

std::optional<std::string> readFileBytes(const std::filesystem::path& p) {
    std::error_code ec;
    // With ec, a missing path or failed lookup gives false instead of throwing.
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return out;
}

}  // namespace tw
