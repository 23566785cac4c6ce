// Command lines for Windows children: each argument must come back out of
// the standard parser unchanged (checked for real under Wine by the Windows
// process tests; here the quoting itself).
#include <gtest/gtest.h>

#include "platform/command_line.hpp"

namespace {

TEST(WindowsCommandLine, QuotesOnlyWhereTheParserNeedsIt) {
    struct Case {
        std::string arg, quoted;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"--app=http://127.0.0.1:5000/abc/", "--app=http://127.0.0.1:5000/abc/"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"tab\there", "\"tab\there\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"\"", "\"\\\"\""},
        // Backslashes are literal unless a quote follows them.
        {"C:\\Program Files\\x", "\"C:\\Program Files\\x\""},
        {"C:\\dir\\", "C:\\dir\\"},
        {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
        {"a\\\\\"b", "\"a\\\\\\\\\\\"b\""},
        {"no\\\\slash", "no\\\\slash"},
    };
    for (const auto& c : cases) EXPECT_EQ(tw::platform::quoteArgument(c.arg), c.quoted) << c.arg;
}

TEST(WindowsCommandLine, ProgramThenArgumentsOneSpaceApart) {
    EXPECT_EQ(tw::platform::commandLine("C:\\Program Files\\p.exe", {"-a", "b c", ""}),
              "\"C:\\Program Files\\p.exe\" -a \"b c\" \"\"");
    EXPECT_EQ(tw::platform::commandLine("reg.exe", {}), "reg.exe");
}

}  // namespace
