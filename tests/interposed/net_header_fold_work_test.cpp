// The work of a folded response header, counted: this program replaces
// operator new so that the bytes the parser asks for while it reads the
// lines can be set against the size of the value it ends with. Copying the
// value again for every continuation line (quadratic work) asks for about
// as many bytes as the lines times the value; building it in place asks for
// a few times the value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "net/curl/header_parser.hpp"

namespace {
thread_local bool counting = false;
thread_local std::size_t asked = 0;
}  // namespace

void* operator new(std::size_t n) {
    if (counting) asked += n;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace tw::net::curl {
namespace {

TEST(NetHeaderFoldWork, LongFoldIsRightAndCostsLinearWork) {
    struct Case {
        const char* name;
        int lines;          // continuation lines
        std::string piece;  // each one's text, before trimming
    } cases[] = {
        {"one line", 1, "\tpart"},
        {"some lines", 40, " part"},
        {"many short lines", 20000, " abc"},
        {"long lines", 2000, "  " + std::string(200, 'q') + "  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n", "Before: 1\r\n",
                                          "X-Folded: start\r\n"};
        std::string expected = "start";
        std::string trimmed = c.piece.substr(c.piece.find_first_not_of(" \t"));
        trimmed.erase(trimmed.find_last_not_of(" \t") + 1);
        for (int i = 0; i < c.lines; ++i) {
            lines.push_back(c.piece + "\r\n");
            expected += " " + trimmed;
        }
        lines.push_back("\r\n");

        HeaderParser p;
        std::size_t before = asked;
        counting = true;
        bool done = false;
        for (const auto& l : lines) done = p.feed(l);
        counting = false;
        std::size_t work = asked - before;

        EXPECT_TRUE(done);
        ASSERT_EQ(p.headers().fields().size(), 2u);
        EXPECT_EQ(p.headers().fields()[0], (Headers::Field{"Before", "1"}));
        EXPECT_EQ(p.headers().fields()[1].first, "X-Folded");
        EXPECT_TRUE(p.headers().fields()[1].second == expected)
            << "value of " << p.headers().fields()[1].second.size() << " bytes, expected "
            << expected.size();
        // Measured in place: 2.1 to 3.1 times the value (the string's doubling)
        // plus the two short fields. Copying per line passes this bound
        // from a few dozen lines of a few bytes on.
        EXPECT_LE(work, 10 * expected.size() + 4096) << "bytes asked of operator new";
    }
}

}  // namespace
}  // namespace tw::net::curl
