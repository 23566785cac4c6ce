#include <gtest/gtest.h>

#include <string>

#include "core/strings.hpp"

namespace tw {
namespace {

TEST(EscapeChars, ReplacesOnlyTheNamedBytes) {
    struct Case {
        std::string in;
        std::string want;
    };
    // A table like the HTML and desktop-entry escapers': one byte may stand
    // for several, a replacement may hold a byte that is itself escaped.
    const Case cases[] = {
        {"", ""},
        {"plain text", "plain text"},
        {"<a & 'b'>", "&lt;a &amp; &#39;b&#39;&gt;"},
        {"a\\b\nc", "a\\\\b\\nc"},
        {"&lt;", "&amp;lt;"},
        {std::string("\0x\0", 3), "\\0x\\0"},
        {"\xC3\xA9\"", "\xC3\xA9&#34;"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(escapeChars(c.in, {{'<', "&lt;"},
                                     {'>', "&gt;"},
                                     {'&', "&amp;"},
                                     {'"', "&#34;"},
                                     {'\'', "&#39;"},
                                     {'\\', "\\\\"},
                                     {'\n', "\\n"},
                                     {'\0', "\\0"}}),
                  c.want)
            << c.in;
    }
    EXPECT_EQ(escapeChars("a<b", {}), "a<b");
    EXPECT_EQ(escapeChars("aXa", {{'a', ""}}), "X");
}

}  // namespace
}  // namespace tw
