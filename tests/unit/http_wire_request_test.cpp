#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "http/wire_request.hpp"

namespace tw::http {
namespace {

WireHead head(std::string target, std::vector<std::pair<std::string, std::string>> fields,
              unsigned version = 11) {
    WireHead h;
    h.method = "GET";
    h.target = std::move(target);
    h.version = version;
    for (auto& [k, v] : fields) h.headers.add(k, v);
    h.remoteAddress = "127.0.0.1:5000";
    return h;
}

TEST(WireRequest, TranslatesTargetsIntoTheirParts) {
    struct Case {
        std::string target;
        std::vector<std::pair<std::string, std::string>> fields;
        unsigned version;
        std::string host, path, rawPath, rawQuery;
    };
    const Case cases[] = {
        {"/", {{"Host", "h"}}, 11, "h", "/", "", ""},
        {"/a/b?x=1&y", {{"Host", "h"}}, 11, "h", "/a/b", "", "x=1&y"},
        {"/a%20b", {{"Host", "h"}}, 11, "h", "/a b", "/a%20b", ""},
        {"/a%2Fb?q", {{"Host", "h"}}, 11, "h", "/a/b", "/a%2Fb", "q"},
        {"/a+b", {{"Host", "h"}}, 11, "h", "/a+b", "", ""},
        {"/?", {{"Host", "h"}}, 11, "h", "/", "", ""},
        {"*", {{"Host", "h"}}, 11, "h", "*", "", ""},
        // The authority of an absolute target wins over the Host header.
        {"http://127.0.0.1:9/p?q=1", {{"Host", "other"}}, 11, "127.0.0.1:9", "/p", "", "q=1"},
        {"http://a.example", {}, 11, "a.example", "/", "", ""},
        {"http://a.example?k=v", {{"Host", "x"}}, 11, "a.example", "/", "", "k=v"},
        // HTTP/1.0 may leave the host out.
        {"/old", {}, 10, "", "/old", "", ""},
        {"/c", {{"Host", "h"}, {"Transfer-Encoding", " Chunked "}}, 11, "h", "/c", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto out = translateRequest(head(c.target, c.fields, c.version));
        auto* r = std::get_if<Request>(&out);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->method, "GET");
        EXPECT_EQ(r->target, c.target);
        EXPECT_EQ(r->versionMinor, int(c.version % 10));
        EXPECT_EQ(r->host, c.host);
        EXPECT_EQ(r->path, c.path);
        EXPECT_EQ(r->rawPath, c.rawPath);
        EXPECT_EQ(r->rawQuery, c.rawQuery);
        EXPECT_EQ(r->remoteAddress, "127.0.0.1:5000");
        EXPECT_EQ(r->body, nullptr);
    }
}

TEST(WireRequest, KeepsHeadersAsSent) {
    auto out = translateRequest(head("/", {{"Host", "h"}, {"X-A", "1"}, {"x-a", "2"}}));
    auto& r = std::get<Request>(out);
    EXPECT_EQ(r.headers.all("X-A"), (std::vector<std::string>{"1", "2"}));
}

TEST(WireRequest, RefusesWhatCannotBeServed) {
    struct Case {
        std::string target;
        std::vector<std::pair<std::string, std::string>> fields;
        unsigned version;
        int status;
    };
    const Case cases[] = {
        {"/%zz", {{"Host", "h"}}, 11, 400},              // bad escape
        {"/%", {{"Host", "h"}}, 11, 400},                // cut escape
        {"/", {}, 11, 400},                              // HTTP/1.1 without a host
        {"/", {{"Host", "a"}, {"Host", "b"}}, 11, 400},  // two hosts
        {"/", {{"Host", "a"}, {"Host", "a"}}, 10, 400},
        {"relative", {{"Host", "h"}}, 11, 400},  // neither origin nor absolute form
        // Chunked is the only transfer coding the server decodes.
        {"/", {{"Host", "h"}, {"Transfer-Encoding", "gzip, chunked"}}, 11, 501},
        {"/",
         {{"Host", "h"}, {"Transfer-Encoding", "gzip"}, {"Transfer-Encoding", "chunked"}},
         11,
         501},
        {"/", {{"Host", "h"}, {"Transfer-Encoding", "identity"}}, 11, 501},
        {"/", {{"Host", "h"}, {"Transfer-Encoding", "chunked, chunked"}}, 11, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        auto out = translateRequest(head(c.target, c.fields, c.version));
        auto* refusal = std::get_if<Refusal>(&out);
        ASSERT_NE(refusal, nullptr);
        EXPECT_EQ(refusal->status, c.status);
    }
}

}  // namespace
}  // namespace tw::http
