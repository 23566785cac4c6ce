// The player wired for tests (never installed): directory mirrors and the
// install folder come from the command line, station addresses on loopback
// are allowed, and instead of starting a browser the page address is written
// to a file (and standard output) for the test to open itself. With
// --web-dir the page (index.html, app.js) is read from that folder at each
// request instead of the built-in one, so that a rebundled script shows on
// reload without a C++ build (tests/e2e/lib/player.mjs bundles it there).
//
//   tidewhistle-harness [--mirror URL]... [--install-dir DIR] [--page-file FILE]
//                       [--idle-step-ms N] [--idle-limit-ms N] [--web-dir DIR]
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include "net/client.hpp"
#include "player/app.hpp"

namespace {

bool loopback(const tw::net::IpBytes& a) {
    if (a.size() == 4) return a[0] == 127;
    static const tw::net::IpBytes v6loop = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return a == v6loop;
}

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    tw::player::Config config = tw::player::productionConfig();
    config.mirrors.clear();
    std::string pageFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--mirror") {
            config.mirrors.push_back(value);
        } else if (flag == "--install-dir") {
            config.exeDir = value;
        } else if (flag == "--page-file") {
            pageFile = value;
        } else if (flag == "--idle-step-ms") {
            config.idleStep = std::chrono::milliseconds(std::stol(value));
        } else if (flag == "--idle-limit-ms") {
            config.idleLimit = std::chrono::milliseconds(std::stol(value));
        } else if (flag == "--web-dir") {
            config.pageFiles = [dir = std::filesystem::path(value)](std::string_view name) {
                return readFile(dir / name);
            };
        } else {
            std::cerr << "unknown flag " << flag << "\n";
            return 64;
        }
    }
    config.media.allow = [](const tw::net::IpBytes& a) {
        return loopback(a) || tw::net::publicIP(a);
    };
    config.launch = [pageFile](const std::string& page,
                               const std::filesystem::path&) -> tw::Status {
        if (!pageFile.empty()) {
            std::string tmp = pageFile + ".tmp";
            {
                std::ofstream f(tmp);
                f << page << "\n";
            }
            std::filesystem::rename(tmp, pageFile);
        }
        std::cout << page << std::endl;
        return {};
    };
    std::_Exit(tw::player::run(config));
}
