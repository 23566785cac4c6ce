#include <gtest/gtest.h>

#include <string>

#include "http/early_error.hpp"

namespace tw::http {
namespace {

TEST(EarlyError, IsAPlainTextAnswerThatClosesTheConnection) {
    const std::pair<int, std::string> cases[] = {
        {400, "400 Bad Request"},
        {431, "431 Request Header Fields Too Large"},
    };
    for (const auto& [status, line] : cases) {
        EXPECT_EQ(earlyErrorAnswer(status),
                  "HTTP/1.1 " + line +
                      "\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n" +
                      line);
    }
}

}  // namespace
}  // namespace tw::http
