#include <gtest/gtest.h>

#include "setup/system/ps_literal.hpp"

namespace {

struct LiteralCase {
    const char* text;
    const char* literal;
};

TEST(SetupInstallPsLiteral, DoublesEverySingleQuoteKind) {
    const LiteralCase cases[] = {
        {"", "''"},
        {"C:\\Users\\Ann\\AppData", "'C:\\Users\\Ann\\AppData'"},
        {"O'Brien", "'O''Brien'"},
        {"''", "''''''"},
        {"a\u2018b", "'a\u2018\u2018b'"},
        {"a\u2019b", "'a\u2019\u2019b'"},
        {"a\u201Ab", "'a\u201A\u201Ab'"},
        {"a\u201Bb", "'a\u201B\u201Bb'"},
        {"\u2018'\u2019", "'\u2018\u2018''\u2019\u2019'"},
        // Double quotes, their typographic forms and $ need nothing inside
        // a single-quoted literal.
        {"\"$env:x\" \u201Cq\u201D \u201Fr", "'\"$env:x\" \u201Cq\u201D \u201Fr'"},
        // Other characters of the same UTF-8 lead bytes stay single.
        {"\u2013\u2026\u20AC", "'\u2013\u2026\u20AC'"},
    };
    for (const auto& c : cases) EXPECT_EQ(tw::setup::psLiteral(c.text), c.literal) << c.text;
}

TEST(SetupInstallPsLiteral, TruncatedSequenceAtTheEndIsCopied) {
    EXPECT_EQ(tw::setup::psLiteral("x\xE2\x80"), "'x\xE2\x80'");
}

}  // namespace
