// Processor time of the response header parser for a header folded over many
// continuation lines, against a plain header of the same size: folding should
// cost about what plain fields cost, growing linearly with the lines.
// Goal: 70,000 continuation lines (~280 KB) within 3x the plain header's time.
// Usage: bench_header_fold [continuation lines=70000] [rounds=5]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/curl/header_parser.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// The lines as curl hands them over, line ends included.
std::vector<std::string> folded(int lines) {
    std::vector<std::string> out = {"HTTP/1.1 200 OK\r\n", "X-Folded: start\r\n"};
    for (int i = 0; i < lines; ++i) out.push_back(" abc\r\n");
    out.push_back("\r\n");
    return out;
}

std::vector<std::string> plain(int lines) {
    std::vector<std::string> out = {"HTTP/1.1 200 OK\r\n"};
    for (int i = 0; i < lines; ++i) out.push_back("X-" + std::to_string(i % 1000) + ": abc\r\n");
    out.push_back("\r\n");
    return out;
}

// Best of rounds, in milliseconds.
double parseMs(const std::vector<std::string>& lines, int rounds) {
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        auto t0 = Clock::now();
        tw::net::curl::HeaderParser p;
        for (const auto& l : lines) p.feed(l);
        auto t1 = Clock::now();
        if (!p.complete()) {
            std::fprintf(stderr, "header not complete\n");
            std::exit(1);
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    int lines = argc > 1 ? std::atoi(argv[1]) : 70000;
    int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    auto f = folded(lines), p = plain(lines);
    std::size_t bytes = 0;
    for (const auto& l : f) bytes += l.size();
    double foldMs = parseMs(f, rounds), plainMs = parseMs(p, rounds);
    double halfMs = parseMs(folded(lines / 2), rounds);
    std::printf("header_fold: %d continuation lines (%zu bytes): %.2f ms; half as many: %.2f ms\n",
                lines, bytes, foldMs, halfMs);
    std::printf("header_fold: %d plain fields: %.2f ms\n", lines, plainMs);
    std::printf("header_fold: goal folded <= 3x plain: %s\n",
                foldMs <= 3 * plainMs ? "met" : "NOT met");
    return 0;
}
