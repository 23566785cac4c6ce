/*
 * Tests how the conditional headers of a request decide between serving a file, answering that it
 * is not modified and refusing with a failed precondition, and whether a Range header still
 * counts. Each table row becomes a Request, which evaluatePreconditions judges against the row's
 * entity tag and one fixed modification time. A separate test covers a file whose time is not
 * known.
 */
#include <gtest/gtest.h>

#include "http/preconditions.hpp"

namespace tw::http {

namespace {

using namespace std::chrono;

// The file's time carries a fraction of a second that Last-Modified drops.
const FileTime kModTime = sys_days{2026y / December / 18} + 21h + 4min + 58s + 400ms;
// The three dates lie one second apart around the file's time. The file is 400 ms past kSame, so a
// comparison that kept the fraction would take it for newer than kSame and serve it where
// notModified is expected.
constexpr const char* kSame = "Fri, 18 Dec 2026 21:04:58 GMT";
constexpr const char* kEarlier = "Fri, 18 Dec 2026 21:04:57 GMT";
constexpr const char* kLater = "Fri, 18 Dec 2026 21:04:59 GMT";

struct Case {
    const char* what;
    const char* method;
    std::vector<std::pair<const char*, const char*>> headers;
    const char* etag;  // the representation's tag, "" when none is sent
    Verdict verdict;
    // Empty both when no Range was sent and when If-Range rules it out.
    const char* range;  // Range still honoured
};

Request request(const Case& c) {
    Request r;
    r.method = c.method;
    // Headers go in one by one in the row's order, so a row can combine conditions and show which
    // of them wins.
    for (auto [n, v] : c.headers) r.headers.add(n, v);
    return r;
}

}  // namespace

// The combined rows fix the precedence. A matching If-Match makes a failing If-Unmodified-Since
// irrelevant, a failing If-Unmodified-Since decides before If-None-Match is looked at, and an
// If-None-Match that does not match still keeps If-Modified-Since from being used.
TEST(StaticConditions, EvaluatesInStandardOrder) {
    // Tags compare in two ways. If-Match is strong, so W/"v1" does not even match itself;
    // If-None-Match is weak, so W/"v1" matches "v1". A date that cannot be parsed drops its
    // condition, but in If-Range it drops the Range.
    const Case cases[] = {
        {"no conditions", "GET", {}, "", Verdict::serve, ""},
        {"range alone", "GET", {{"Range", "bytes=0-1"}}, "", Verdict::serve, "bytes=0-1"},
        // If-Modified-Since, to the second.
        {"ims same second", "GET", {{"If-Modified-Since", kSame}}, "", Verdict::notModified, ""},
        {"ims later", "HEAD", {{"If-Modified-Since", kLater}}, "", Verdict::notModified, ""},
        {"ims earlier", "GET", {{"If-Modified-Since", kEarlier}}, "", Verdict::serve, ""},
        {"ims garbage", "GET", {{"If-Modified-Since", "yesterday"}}, "", Verdict::serve, ""},
        {"ims ignored on POST", "POST", {{"If-Modified-Since", kSame}}, "", Verdict::serve, ""},
        // If-Unmodified-Since.
        {"ius same", "GET", {{"If-Unmodified-Since", kSame}}, "", Verdict::serve, ""},
        {"ius earlier",
         "GET",
         {{"If-Unmodified-Since", kEarlier}},
         "",
         Verdict::preconditionFailed,
         ""},
        {"ius earlier on POST",
         "POST",
         {{"If-Unmodified-Since", kEarlier}},
         "",
         Verdict::preconditionFailed,
         ""},
        // If-Match: no tag is sent, so only "*" can match.
        {"if-match star", "GET", {{"If-Match", "*"}}, "", Verdict::serve, ""},
        {"if-match tag", "GET", {{"If-Match", "\"abc\""}}, "", Verdict::preconditionFailed, ""},
        {"if-match wins over ius",
         "GET",
         {{"If-Match", "*"}, {"If-Unmodified-Since", kEarlier}},
         "",
         Verdict::serve,
         ""},
        {"if-match strong only",
         "GET",
         {{"If-Match", "W/\"v1\""}},
         "W/\"v1\"",
         Verdict::preconditionFailed,
         ""},
        {"if-match in list", "GET", {{"If-Match", "\"a\", \"v1\""}}, "\"v1\"", Verdict::serve, ""},
        // If-None-Match.
        {"inm star GET", "GET", {{"If-None-Match", "*"}}, "", Verdict::notModified, ""},
        {"inm star PUT", "PUT", {{"If-None-Match", "*"}}, "", Verdict::preconditionFailed, ""},
        {"inm other tag", "GET", {{"If-None-Match", "\"abc\""}}, "", Verdict::serve, ""},
        {"inm weak match",
         "GET",
         {{"If-None-Match", "W/\"v1\""}},
         "\"v1\"",
         Verdict::notModified,
         ""},
        {"inm beats ims",
         "GET",
         {{"If-None-Match", "\"abc\""}, {"If-Modified-Since", kSame}},
         "",
         Verdict::serve,
         ""},
        {"ius fails before inm",
         "GET",
         {{"If-None-Match", "*"}, {"If-Unmodified-Since", kEarlier}},
         "",
         Verdict::preconditionFailed,
         ""},
        // If-Range decides whether Range counts.
        {"if-range same date",
         "GET",
         {{"Range", "bytes=0-1"}, {"If-Range", kSame}},
         "",
         Verdict::serve,
         "bytes=0-1"},
        {"if-range other date",
         "GET",
         {{"Range", "bytes=0-1"}, {"If-Range", kEarlier}},
         "",
         Verdict::serve,
         ""},
        {"if-range tag without ours",
         "GET",
         {{"Range", "bytes=0-1"}, {"If-Range", "\"x\""}},
         "",
         Verdict::serve,
         ""},
        {"if-range matching tag",
         "GET",
         {{"Range", "bytes=0-1"}, {"If-Range", "\"v1\""}},
         "\"v1\"",
         Verdict::serve,
         "bytes=0-1"},
        {"if-range garbage",
         "GET",
         {{"Range", "bytes=0-1"}, {"If-Range", "soon"}},
         "",
         Verdict::serve,
         ""},
    };
    for (const auto& c : cases) {
        Evaluation e = evaluatePreconditions(request(c), c.etag, kModTime);
        EXPECT_EQ(e.verdict, c.verdict) << c.what;
        EXPECT_EQ(e.range, c.range) << c.what;
    }
}

TEST(StaticConditions, UnknownTimeSkipsDateConditions) {
    Request r;
    r.method = "GET";
    // Taken as a real time, the zero FileTime would lie before this date and the answer would be
    // notModified; the expected serve shows that the condition is skipped.
    r.headers.add("If-Modified-Since", kSame);
    r.headers.add("If-Unmodified-Since", "Thu, 01 Jan 1970 00:00:00 GMT");
    r.headers.add("Range", "bytes=0-1");
    // With no file time to compare, the date cannot confirm that the client's part is current, so
    // the Range is dropped and the whole file is served.
    r.headers.add("If-Range", kSame);
    Evaluation e = evaluatePreconditions(r, "", FileTime{});
    EXPECT_EQ(e.verdict, Verdict::serve);
    EXPECT_EQ(e.range, "");
}

}  // namespace tw::http
