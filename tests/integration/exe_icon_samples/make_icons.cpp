// Writes the icon files the sample executables' resource scripts name into
// the folder given: make_icons DIR.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "../setup_icon_images.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_icons DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    const struct {
        const char* name;
        std::vector<std::uint32_t> sides;
    } icons[] = {{"old.ico", {16, 24}}, {"other.ico", {20}}, {"ref.ico", {16, 32, 48}}};
    for (const auto& icon : icons) {
        std::ofstream out(dir / icon.name, std::ios::binary);
        out << tw::test::makeIco(icon.sides);
        if (!out.flush()) {
            std::cerr << "make_icons: cannot write " << (dir / icon.name) << "\n";
            return 1;
        }
    }
    return 0;
}
