/*
 * Tests that splitAt returns one piece more than there are separators: empty input gives one empty
 * piece, ":" gives two.
 */
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "core/strings.hpp"

namespace tw {
namespace {

TEST(SplitAt, KeepsEveryPieceEmptyOnesIncluded) {
    using Pieces = std::vector<std::string_view>;
    const std::pair<std::string_view, Pieces> cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a:b", {"a", "b"}},
        {"a::b", {"a", "", "b"}},
        {":a:", {"", "a", ""}},
        {":", {"", ""}},
        {"/usr/bin:/bin:.", {"/usr/bin", "/bin", "."}},
    };
    for (const auto& [in, want] : cases) EXPECT_EQ(splitAt(in, ':'), want) << in;
    // Splits at the given separator alone, so the colon stays inside its piece.
    EXPECT_EQ(splitAt("a:b;c", ';'), (Pieces{"a:b", "c"}));
}

}  // namespace
}  // namespace tw
