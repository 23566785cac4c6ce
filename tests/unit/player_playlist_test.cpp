/*
 * Tests how an HLS playlist is recognized and rewritten so that the browser fetches everything it
 * names through the player. rewritePlaylist resolves each address against the playlist's own and
 * turns it into a relay link, keeps other text, and refuses the whole playlist if one part cannot
 * be used. looksLikePlaylist decides from the first bytes, the content type and the address
 * whether a response is a playlist at all.
 */
#include <gtest/gtest.h>

#include "player/hls_route.hpp"
#include "player/playlist.hpp"
#include "util/query.hpp"

namespace tw::player {

namespace {

// The expected form of a rewritten address: a relative link to the hls route with the absolute
// address escaped as its query value. It takes the address already resolved, so the resolving is
// left to the code under test.
std::string relay(const std::string& absolute) {
    return "hls?url=" + queryEscape(absolute);
}

}  // namespace

TEST(RewritePlaylist, RewritesAddressesAndKeepsTheRest) {
    const std::string base = "https://cdn.example/live/main/index.m3u8?token=1";
    struct Case {
        const char* name;
        std::string in;
        std::string want;
    };
    // Lines come out trimmed and end in a single line feed, also where the input had CRLF or no
    // line end at all. Blank lines stay, so the line count does not change, and an empty body
    // gains no line. Addresses are replaced both on lines of their own and in URI attributes; the
    // two spaces inside NAME show that the rest of a tag is not touched.
    const Case cases[] = {
        {"master with relative variants",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\nlow/index.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=256000\n../high/index.m3u8\n/abs/x.m3u8\n"
         "https://other.example/p.m3u8\n",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\n" +
             relay("https://cdn.example/live/main/low/index.m3u8") +
             "\n#EXT-X-STREAM-INF:BANDWIDTH=256000\n" +
             relay("https://cdn.example/live/high/index.m3u8") + "\n" +
             relay("https://cdn.example/abs/x.m3u8") + "\n" +
             relay("https://other.example/p.m3u8") + "\n"},
        {"map and media attributes, rest byte for byte",
         "#EXTM3U\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"720@0\"\n"
         "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"Eng  "
         "lish\",URI=\"a/b.m3u8\",DEFAULT=YES\n",
         "#EXTM3U\n#EXT-X-MAP:URI=\"" + relay("https://cdn.example/live/main/init.mp4") +
             "\",BYTERANGE=\"720@0\"\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"aac\",NAME=\"Eng  "
             "lish\",URI=\"" +
             relay("https://cdn.example/live/main/a/b.m3u8") + "\",DEFAULT=YES\n"},
        {"URI ending a longer attribute name", "#EXT-X-FOO:XURI=\"k.bin\"\n",
         "#EXT-X-FOO:XURI=\"" + relay("https://cdn.example/live/main/k.bin") + "\"\n"},
        {"AES-128 without key format", "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x1\n",
         "#EXT-X-KEY:METHOD=AES-128,URI=\"" + relay("https://cdn.example/live/main/key.bin") +
             "\",IV=0x1\n"},
        {"AES-128 with identity",
         "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"identity\"\n",
         "#EXT-X-SESSION-KEY:METHOD=AES-128,URI=\"" + relay("https://cdn.example/live/main/k") +
             "\",KEYFORMAT=\"identity\"\n"},
        {"METHOD=NONE untouched", "#EXT-X-KEY:METHOD=NONE\n", "#EXT-X-KEY:METHOD=NONE\n"},
        {"empty URI attribute left alone", "#EXT-X-X:URI=\"\"\n", "#EXT-X-X:URI=\"\"\n"},
        {"CRLF, indentation and blank lines",
         "#EXTM3U\r\n  #EXTINF:10,\r\n\tseg1.ts  \r\n   \r\n\r\nseg2.ts",
         "#EXTM3U\n#EXTINF:10,\n" + relay("https://cdn.example/live/main/seg1.ts") + "\n\n\n" +
             relay("https://cdn.example/live/main/seg2.ts") + "\n"},
        {"spaces inside an address are escaped", "a b.ts\n",
         relay("https://cdn.example/live/main/a%20b.ts") + "\n"},
        {"fragment kept", "seg.ts#t=1\n", relay("https://cdn.example/live/main/seg.ts#t=1") + "\n"},
        {"empty body", "", ""},
    };
    for (const auto& c : cases) {
        auto got = rewritePlaylist(c.in, base);
        ASSERT_TRUE(got.ok()) << c.name << ": " << got.error().text;
        EXPECT_EQ(*got, c.want) << c.name;
    }
}

TEST(RewritePlaylist, ResolvesAgainstTheGivenBase) {
    struct Case {
        const char* base;
        const char* line;
        const char* want;
    } cases[] = {
        {"http://redirected.example/b/list.m3u8", "chunk.aac",
         "http://redirected.example/b/chunk.aac"},
        // The base is escaped as for the fetch before it is parsed.
        {"http://cdn.example/my list/index.m3u8", "seg.ts", "http://cdn.example/my%20list/seg.ts"},
        {"http://cdn.example/k\xC3\xBC/index.m3u8", "seg.ts", "http://cdn.example/k%C3%BC/seg.ts"},
        // ".." above the root is dropped.
        {"http://cdn.example/a/index.m3u8", "../../x.ts", "http://cdn.example/x.ts"},
        {"http://cdn.example/a/index.m3u8", "/../x.ts?q", "http://cdn.example/x.ts?q"},
        {"http://cdn.example/a/b/index.m3u8", "../x.ts", "http://cdn.example/a/x.ts"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base + std::string(" + ") + c.line);
        auto got = rewritePlaylist("#EXTM3U\n" + std::string(c.line) + "\n", c.base);
        ASSERT_TRUE(got.ok()) << got.error().text;
        // The whole output is compared, so the line must hold the resolved address and nothing
        // else. For "../../x.ts" under /a/ the second step up has nowhere to go, which leaves
        // /x.ts.
        EXPECT_EQ(*got, "#EXTM3U\n" + relay(c.want) + "\n");
    }
}

TEST(RewritePlaylist, RefusesProtectedAndUnusable) {
    const std::string base = "http://cdn.example/a/index.m3u8";
    // One bad part is enough: the media line with an ftp address is refused although its second
    // URI is good. Keys are refused for a method or key format that is not supported, and
    // addresses for their scheme, user info, a control byte or a form that cannot be parsed.
    const std::pair<const char*, std::string> cases[] = {
        {"SAMPLE-AES", "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n"},
        {"session SAMPLE-AES", "#EXT-X-SESSION-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n"},
        {"foreign key format",
         "#EXT-X-KEY:METHOD=AES-128,URI=\"k\",KEYFORMAT=\"com.apple.streamingkeydelivery\"\n"},
        {"key format without URI", "#EXT-X-KEY:METHOD=AES-128,KEYFORMAT=\"x\"\n"},
        {"ftp key URI", "#EXT-X-KEY:METHOD=AES-128,URI=\"ftp://cdn.example/k\"\n"},
        {"bad URI among good ones", "#EXT-X-MEDIA:URI=\"ftp://x/y\",URI=\"ok.m3u8\"\n"},
        {"user info in a URI line", "#EXTM3U\nhttp://user@cdn.example/seg.ts\n"},
        {"empty user info", "http://@cdn.example/seg.ts\n"},
        {"unparsable reference", "http://[::1/seg.ts\n"},
        {"control byte", std::string("seg\x01.ts\n")},
    };
    for (const auto& [name, in] : cases) {
        auto got = rewritePlaylist(in, base);
        EXPECT_FALSE(got.ok()) << name;
    }
    auto prot = rewritePlaylist("#EXT-X-KEY:METHOD=SAMPLE-AES\n", base);
    ASSERT_FALSE(prot.ok());
    // Protection has its own error text, so a caller can tell it from a malformed playlist. No URI
    // is needed for it; the method alone decides.
    EXPECT_EQ(prot.error().text, "Protected stream");
}

TEST(RewritePlaylist, LineLengthBound) {
    const std::string base = "http://cdn.example/a/index.m3u8";
    // One byte below the constant is the longest line that passes. One more character reaches the
    // constant and is refused, and so is a carriage return in its place; a last line without a
    // line feed is held to the same bound.
    std::string comment(kMaxPlaylistLine - 1, 'x');
    comment[0] = '#';
    EXPECT_TRUE(rewritePlaylist("#EXTM3U\n" + comment + "\n", base).ok());
    EXPECT_FALSE(rewritePlaylist("#EXTM3U\n" + comment + "x\n", base).ok());
    // The carriage return counts, the line feed does not.
    EXPECT_FALSE(rewritePlaylist("#EXTM3U\n" + comment + "\r\n", base).ok());
    EXPECT_FALSE(rewritePlaylist("#EXTM3U\n" + comment + "x", base).ok());
}

TEST(PlaylistDetection, InItsOrder) {
    struct Case {
        const char* first;
        const char* type;
        const char* url;
        bool want;
    };
    // The body counts first: "#EXTM3U" wins even against a video type. Next comes the content
    // type, compared without regard to case or parameters, and then the address, where only the
    // path may end in .m3u8: "list.m3u8?x=.ts" passes and "seg.ts?x=.m3u8" does not. Unescaped
    // spaces and non-ASCII letters in the address do not prevent a match.
    const Case cases[] = {
        {"#EXTM3U", "video/mp2t", "http://a/seg.ts", true},
        {"#EXTM3", "", "http://a/seg.ts", false},                  // fewer than 7 bytes
        {"\xEF\xBB\xBF#EXTM", "text/plain", "http://a/x", false},  // a BOM hides it
        {"\n\n#EXTM", "Application/VND.Apple.MPEGURL", "http://a/x", true},
        {"xxxxxxx", "audio/x-mpegurl; charset=utf-8", "http://a/x", true},
        {"xxxxxxx", "text/plain", "http://a/LIST.M3U8", true},
        {"xxxxxxx", "text/plain", "http://a/list.m3u8?x=.ts", true},
        {"xxxxxxx", "text/plain", "http://a/seg.ts?x=.m3u8", false},
        {"xxxxxxx", "", "http://a/list.m3u", false},
        {"xxxxxxx", "", "http://a/my list.m3u8", true},
        {"xxxxxxx", "", "http://a/k\xC3\xBC/list.m3u8", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(looksLikePlaylist(c.first, c.type, c.url), c.want) << c.type << " " << c.url;
    }
}

}  // namespace tw::player
