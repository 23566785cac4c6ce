// stamp_icon EXE ICO: stamps the icon file into the executable with
// setExeIcon. Built for Linux (our PE resource writer) and for Windows (the
// system's resource-update calls), so the Wine tests can compare the two.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "setup/pe/exe_icon.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: stamp_icon EXE ICO\n";
        return 2;
    }
    std::ifstream in(std::filesystem::path(argv[2]), std::ios::binary);
    std::string ico((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        std::cerr << "cannot read " << argv[2] << "\n";
        return 1;
    }
    if (auto st = tw::setup::setExeIcon(argv[1], ico); !st) {
        std::cerr << st.error().text << "\n";
        return 1;
    }
    return 0;
}
