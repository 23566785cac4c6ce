/*
 * Runs HTML snippets through iconCandidates and single strings through htmlUnescape. The first
 * collects icon links from link tags, resolves them against the page address and returns https
 * addresses in order of preference. It reads character references in rel and href, so the rules in
 * the second table bear on the first. Lists are compared whole, so an extra, missing or misplaced
 * address fails the case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/icon/html_unescape.hpp"
#include "setup/icon/icon_candidates.hpp"

namespace tw::setup {
namespace {

using List = std::vector<std::string>;

TEST(IconCandidates, Table) {
    // The file name at the end matters: relative links start from /en/, so i.png becomes /en/i.png
    // and ../img/./a.png becomes /img/a.png.
    const std::string page = "https://maker.example/en/index.html";
    struct Case {
        const char* name;
        std::string html;
        // Order counts: icon, shortcut icon and mask-icon links come first, apple-touch-icon ones
        // after them, each group in document order. Links that can't be used are left out without
        // an error, so an empty list is a normal result.
        List want;
    } cases[] = {
        {"apple-touch-icon before shortcut icon: the shortcut icon first",
         R"(<link rel="apple-touch-icon" href="/apple.png"><link rel="shortcut icon" href="/fav.ico">)",
         {"https://maker.example/fav.ico", "https://maker.example/apple.png"}},
        {"document order inside each group",
         R"(<link rel=apple-touch-icon href=/a1.png><link rel=icon href=/i1.png>
            <link rel=apple-touch-icon-precomposed href=/a2.png><link rel=mask-icon href=/m.svg>)",
         {"https://maker.example/i1.png", "https://maker.example/m.svg",
          "https://maker.example/a1.png", "https://maker.example/a2.png"}},
        {"capitals and apostrophes",
         "<LINK REL='Shortcut Icon' HREF='/Favicon.ICO'>",
         {"https://maker.example/Favicon.ICO"}},
        {"tag across lines, spaces around =",
         "<link\n  rel = \"icon\"\n  type=\"image/png\"\n  href = \"i.png\"\n>",
         {"https://maker.example/en/i.png"}},
        {"&amp; in href becomes a plain &",
         R"(<link rel="icon" href="/icon?size=32&amp;v=2">)",
         {"https://maker.example/icon?size=32&v=2"}},
        {"numeric references in rel and href",
         R"(<link rel="&#105;con" href="/x&#x2F;y.png">)",
         {"https://maker.example/x/y.png"}},
        {"http and data: ignored",
         R"(<link rel="icon" href="http://maker.example/a.png"><link rel="icon" href="data:image/png;base64,AAAA">)",
         {}},
        {"protocol-relative link becomes https",
         R"(<link rel="icon" href="//cdn.example/logo.png">)",
         {"https://cdn.example/logo.png"}},
        {"relative paths resolve against the final page address",
         R"(<link rel="icon" href="../img/./a.png"><link rel="icon" href="b.png">)",
         {"https://maker.example/img/a.png", "https://maker.example/en/b.png"}},
        {"absolute https kept, scheme in lower case",
         R"(<link rel="icon" href="HTTPS://Other.example/i.png">)",
         {"https://Other.example/i.png"}},
        {"rel without icon, empty href, missing href",
         R"(<link rel="stylesheet" href="/s.css"><link rel="icon" href=""><link rel="icon">)",
         {}},
        {"empty value records nothing: the later rel counts",
         R"(<link rel="icon" rel="" href="/keep.png">)",
         {"https://maker.example/keep.png"}},
        {"later attribute of the same name wins",
         R"(<link rel="icon" href="/first.png" href="/second.png">)",
         {"https://maker.example/second.png"}},
        {"not a link tag",
         R"(<linkage rel="icon" href="/no.png"><meta rel="icon" href="/no2.png">)",
         {}},
        {"space in href is escaped",
         R"(<link rel="icon" href="/my icon.png">)",
         {"https://maker.example/my%20icon.png"}},
        {"unparsable reference dropped", R"(<link rel="icon" href="/bad%zz.png">)", {}},
        {"fragment kept",
         R"(<link rel="icon" href="/i.svg#logo">)",
         {"https://maker.example/i.svg#logo"}},
    };
    // Names the case on failure, as the HTML alone would not tell which rule broke.
    for (const auto& c : cases) EXPECT_EQ(iconCandidates(c.html, page), c.want) << c.name;
}

TEST(IconCandidates, BaseIsTheFinalAddress) {
    const std::string html = R"(<link rel="icon" href="icon.png">)";
    // With the site root as base, the link lands directly under the host.
    EXPECT_EQ(iconCandidates(html, "https://maker.example/"),
              List{"https://maker.example/icon.png"});
    // The last segment, "start", has no slash after it, so it is replaced: the icon is looked up
    // in /de/, not in /de/start/.
    EXPECT_EQ(iconCandidates(html, "https://www.maker.example/de/start"),
              List{"https://www.maker.example/de/icon.png"});
    // A page that ended up on http still yields https links only.
    EXPECT_EQ(iconCandidates(html, "http://maker.example/"), List{});
}

// Legacy names such as amp and copy work without a semicolon, even with text right behind them;
// newer ones such as hellip need it. Numbers that are zero, surrogates or too large give U+FFFD,
// while references with no digits or an unknown name stay as written.
TEST(HtmlUnescape, Table) {
    struct Case {
        const char* in;
        // UTF-8 bytes. One reference can give two code points: NotNestedGreaterGreater yields
        // U+2AA2 followed by the combining U+0338.
        const char* want;
    } cases[] = {
        {"a&amp;b", "a&b"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&#38;&#x26;&#X26;", "&&&"},
        {"&#233;", "\xc3\xa9"},
        {"&eacute;", "\xc3\xa9"},
        {"&amp", "&"},  // legacy form without ";"
        {"&copy2024",
         "\xc2\xa9"
         "2024"},  // legacy name running into text
        {"&hellip;", "\xe2\x80\xa6"},
        {"&hellip", "&hellip"},  // needs its ";"
        {"&NotNestedGreaterGreater;", "\xe2\xaa\xa2\xcc\xb8"},
        {"&#128;", "\xe2\x82\xac"},  // C1 range read as Windows-1252
        {"&#0;", "\xef\xbf\xbd"},
        {"&#xD800;", "\xef\xbf\xbd"},
        {"&#99999999999;", "\xef\xbf\xbd"},
        {"&#;&#x;&;&nosuch;", "&#;&#x;&;&nosuch;"},
        {"no references", "no references"},
        {"&", "&"},
    };
    // The input doubles as the label, since it is short and differs from case to case.
    for (const auto& c : cases) EXPECT_EQ(htmlUnescape(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace tw::setup
