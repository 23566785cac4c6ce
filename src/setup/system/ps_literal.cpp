/*
 * Wraps text in single quotes as a PowerShell literal, doubling each quote inside so that it
 * stands for itself: it's becomes 'it''s'.
 */
#include "setup/system/ps_literal.hpp"

namespace tw::setup {

std::string psLiteral(std::string_view text) {
    std::string out = "'";
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'') {
            out += "''";
            continue;
        }
        // U+2018..U+201B are E2 80 98..9B in UTF-8.
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
            static_cast<unsigned char>(text[i + 2]) >= 0x98 &&
            static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
            // PowerShell takes these curly quotes for single quotes too, so the whole three-byte
            // character is doubled.
            std::string_view quote = text.substr(i, 3);
            out += quote;
            out += quote;
            i += 2;
            continue;
        }
        out += c;
    }
    out += "'";
    return out;
}

}  // namespace tw::setup
