/*
 * Runs a table of strings through the JSON escaper, comparing the exact output and then parsing it
 * as a JSON string.
 */
#include <gtest/gtest.h>

#include <string>

#include "util/json_text.hpp"

namespace tw {
namespace {

TEST(JsonEscape, EscapesForJsonAndHtml) {
    struct Case {
        const char* name;
        std::string in;
        std::string want;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"plain", "Radio 1", "Radio 1"},
        {"quote and backslash", "a\"b\\c", "a\\\"b\\\\c"},
        {"named controls", "\n\r\t", "\\n\\r\\t"},
        {"other controls", std::string("\0\x01\x1F", 3), "\\u0000\\u0001\\u001f"},
        {"DEL and slash stay", "\x7F/", "\x7F/"},
        {"HTML specials", "<a&b>", "\\u003ca\\u0026b\\u003e"},
        {"line and paragraph separators", "\xE2\x80\xA8\xE2\x80\xA9", "\\u2028\\u2029"},
        {"other U+20xx stay", "\xE2\x80\x93\xE2\x80\xAA", "\xE2\x80\x93\xE2\x80\xAA"},
        {"UTF-8 stays", "Bj\xC3\xB6rk \xF0\x9F\x8E\xB5", "Bj\xC3\xB6rk \xF0\x9F\x8E\xB5"},
        {"invalid UTF-8: every high byte replaced", "Bj\xF6rk \xC3\xA9",
         "Bj\xEF\xBF\xBDrk \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"invalid UTF-8, escapes still apply", "\xFF<\"", "\xEF\xBF\xBD\\u003c\\\""},
    };
    for (const auto& c : cases) {
        // Starting with a bracket shows that the function appends to what is there and does not
        // overwrite it.
        std::string out = "[";
        appendJsonEscaped(out, c.in);
        EXPECT_EQ(out, "[" + c.want) << c.name;
        // substr(1) drops that bracket, and the added quotes turn the rest into a complete JSON
        // string.
        EXPECT_TRUE(validJSON("\"" + out.substr(1) + "\"")) << c.name;
    }
}

}  // namespace
}  // namespace tw
