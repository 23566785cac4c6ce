#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "http/http_date.hpp"
#include "http/response_writer.hpp"

namespace tw::http {
namespace {

class StringSink : public ResponseSink {
  public:
    Status send(std::initializer_list<std::string_view> parts) override {
        for (auto p : parts) bytes.append(p);
        return {};
    }
    std::string bytes;
};

std::string dateField(const std::string& response) {
    auto at = response.find("\r\nDate: ");
    if (at == std::string::npos) return "";
    at += 8;
    return response.substr(at, response.find("\r\n", at) - at);
}

// Every response carries the current second as an IMF-fixdate, unless the
// handler set a Date of its own.
TEST(ResponseDate, IsTheCurrentSecondInImfFixdate) {
    using namespace std::chrono;
    auto before = floor<seconds>(system_clock::now());
    StringSink sink;
    ConnectionResponseWriter w(sink, false, true, false);
    ASSERT_TRUE(w.write("hi"));
    ASSERT_TRUE(w.finish());
    auto after = floor<seconds>(system_clock::now());
    std::string date = dateField(sink.bytes);
    auto parsed = parseHttpDate(date);
    ASSERT_TRUE(parsed) << sink.bytes;
    EXPECT_GE(*parsed, before);
    EXPECT_LE(*parsed, after);
    EXPECT_EQ(date, httpDate(*parsed));

    StringSink own;
    ConnectionResponseWriter w2(own, false, true, false);
    w2.header().set("Date", "Sun, 06 Nov 1994 08:49:37 GMT");
    ASSERT_TRUE(w2.finish());
    EXPECT_EQ(dateField(own.bytes), "Sun, 06 Nov 1994 08:49:37 GMT");
}

}  // namespace
}  // namespace tw::http
