// Latency of one library save (writeAtomic of a state document) in a folder
// on the file system under test: the temporary file, its write, the flush to
// the disk, the rename and the folder's flush.
// Usage: bench_save_latency [folder=build's bench-save folder] [KiB=600] [saves=50]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "util/write_atomic.hpp"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::current_path() / "bench-save";
    std::size_t kib = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 600;
    int saves = argc > 3 ? std::atoi(argv[3]) : 50;
    std::error_code ec;
    fs::create_directories(folder, ec);
    std::string doc(kib * 1024, 'x');
    std::vector<double> ms;
    for (int i = 0; i < saves; ++i) {
        doc[std::size_t(i) % doc.size()] = char('a' + i % 26);
        auto t0 = std::chrono::steady_clock::now();
        if (auto st = tw::writeAtomic(folder / "state.json", doc); !st) {
            std::fprintf(stderr, "save failed: %s\n", st.error().text.c_str());
            return 1;
        }
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    fs::remove_all(folder, ec);
    std::sort(ms.begin(), ms.end());
    std::printf(
        "save_latency: %d saves of %zu KiB in %s: min %.2f ms, median %.2f ms, "
        "p90 %.2f ms, max %.2f ms\n",
        saves, kib, folder.string().c_str(), ms.front(), ms[ms.size() / 2], ms[ms.size() * 9 / 10],
        ms.back());
    return 0;
}
