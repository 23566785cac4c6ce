#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/curl/header_parser.hpp"

namespace tw::net::curl {
namespace {

TEST(NetCurlHeaderParser, ReadsStatusFieldsFoldsAndInterimAnswers) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;  // as curl hands them over, line ends included
        int status;
        bool complete;
        std::vector<std::pair<std::string, std::string>> fields;
    } cases[] = {
        {"plain",
         {"HTTP/1.1 200 OK\r\n", "Content-Type: audio/mpeg\r\n", "icy-metaint:16000\r\n", "\r\n"},
         200,
         true,
         {{"Content-Type", "audio/mpeg"}, {"icy-metaint", "16000"}}},
        {"shoutcast status line",
         {"ICY 200 OK\r\n", "icy-name: X\r\n", "\r\n"},
         200,
         true,
         {{"icy-name", "X"}}},
        {"interim answer dropped with its fields",
         {"HTTP/1.1 100 Continue\r\n", "X-Early: 1\r\n", "\r\n", "HTTP/1.1 204 No Content\r\n",
          "\r\n"},
         204,
         true,
         {}},
        {"interim answer alone is not complete",
         {"HTTP/1.1 103 Early Hints\r\n", "\r\n"},
         103,
         false,
         {}},
        {"folded continuation joins the last field",
         {"HTTP/1.0 200 OK\n", "X-Long: one\n", "\t two\n", "\n"},
         200,
         true,
         {{"X-Long", "one two"}}},
        {"folded line stays with its field, in place among the others",
         {"HTTP/1.1 200 OK\r\n", "A: 1\r\n", "B: 2\r\n", "A: 3\r\n", " more\r\n", "\r\n"},
         200,
         true,
         {{"A", "1"}, {"B", "2"}, {"A", "3 more"}}},
        {"continuation before any field is dropped",
         {"HTTP/1.1 200 OK\r\n", " stray\r\n", "C: 4\r\n", "\r\n"},
         200,
         true,
         {{"C", "4"}}},
        {"second header after a followed redirect",
         {"HTTP/1.1 302 Found\r\n", "Location: /b\r\n", "\r\n", "HTTP/1.1 404 Not Found\r\n",
          "Server: s\r\n", "\r\n"},
         404,
         true,
         {{"Server", "s"}}},
        {"trailer after the header is ignored",
         {"HTTP/1.1 200 OK\r\n", "\r\n", "X-Trailer: t\r\n"},
         200,
         true,
         {}},
        {"bad status code reads as 0",
         {"HTTP/1.1 2x0 Odd\r\n", "A: b\r\n"},
         0,
         false,
         {{"A", "b"}}},
        {"line without a colon is skipped",
         {"HTTP/1.1 200 OK\r\n", "garbage\r\n", "\r\n"},
         200,
         true,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeaderParser p;
        int completions = 0;
        for (const auto& line : c.lines) completions += p.feed(line);
        EXPECT_EQ(p.status(), c.status);
        EXPECT_EQ(p.complete(), c.complete);
        EXPECT_EQ(completions > 0, c.complete);
        std::vector<std::pair<std::string, std::string>> got(p.headers().fields().begin(),
                                                             p.headers().fields().end());
        EXPECT_EQ(got, c.fields);
    }
}

}  // namespace
}  // namespace tw::net::curl
