#include <gtest/gtest.h>

#include "http/http_date.hpp"

namespace tw::http {

using namespace std::chrono;

TEST(StaticDate, FormatsImfFixdateInGmt) {
    const std::pair<sys_seconds, const char*> cases[] = {
        {sys_days{1994y / November / 6} + 8h + 49min + 37s, "Sun, 06 Nov 1994 08:49:37 GMT"},
        {sys_days{2026y / December / 18} + 21h + 4min + 58s, "Fri, 18 Dec 2026 21:04:58 GMT"},
        {sys_days{2000y / February / 29}, "Tue, 29 Feb 2000 00:00:00 GMT"},
    };
    for (auto [t, want] : cases) EXPECT_EQ(httpDate(t), want);
    // Sub-second parts are dropped, not rounded.
    EXPECT_EQ(httpDate(sys_days{1994y / November / 6} + 8h + 49min + 37s + 999ms),
              "Sun, 06 Nov 1994 08:49:37 GMT");
}

TEST(StaticDate, ParsesTheThreeForms) {
    const sys_seconds want = sys_days{1994y / November / 6} + 8h + 49min + 37s;
    const char* good[] = {
        "Sun, 06 Nov 1994 08:49:37 GMT",
        "Sunday, 06-Nov-94 08:49:37 GMT",
        "Sun Nov  6 08:49:37 1994",
        "Sun Nov 06 08:49:37 1994",
    };
    for (const char* s : good) EXPECT_EQ(parseHttpDate(s), want) << s;
    EXPECT_EQ(parseHttpDate("Thursday, 01-Jan-70 00:00:00 GMT"), sys_seconds{});
    EXPECT_EQ(parseHttpDate("Wed, 01-Jan-25 00:00:00 GMT"),
              std::nullopt);  // short weekday in 850 form

    const char* bad[] = {
        "",
        "Sun, 06 Nov 1994 08:49:37",           // no zone
        "Sun, 06 Nov 1994 08:49:37 PST",       // not GMT
        "Sun, 6 Nov 1994 08:49:37 GMT",        // day needs two digits
        "Sun, 31 Nov 1994 08:49:37 GMT",       // no such day
        "Sun, 06 Nov 1994 24:00:00 GMT",       // no such hour
        "Sun, 06 Nov 1994 08:49:37 GMT junk",  // trailing text
        "Sun, 06 Foo 1994 08:49:37 GMT",
        "1994-11-06T08:49:37Z",
    };
    for (const char* s : bad) EXPECT_EQ(parseHttpDate(s), std::nullopt) << s;
}

TEST(StaticDate, RoundTrips) {
    for (sys_seconds t :
         {sys_seconds{}, sys_seconds{seconds{1'700'000'000}}, sys_seconds{seconds{4'102'444'799}}})
        EXPECT_EQ(parseHttpDate(httpDate(t)), t);
}

}  // namespace tw::http
