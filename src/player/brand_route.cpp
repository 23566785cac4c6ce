#include "player/brand_route.hpp"

#include <array>
#include <fstream>
#include <optional>
#include <string>

#include "util/mime_ext.hpp"

namespace tw::player {

namespace {

constexpr std::array<std::string_view, 4> kNames{"brand.ico", "brand.png", "brand.jpg",
                                                 "brand.svg"};

// The whole file, or nullopt when it cannot be read to its end.
std::optional<std::string> readWhole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data;
    std::array<char, 16384> buf;
    while (in.read(buf.data(), std::streamsize(buf.size())) || in.gcount() > 0)
        data.append(buf.data(), std::size_t(in.gcount()));
    if (in.bad()) return std::nullopt;
    return data;
}

}  // namespace

http::Handler brand(const Services& services) {
    std::array<std::filesystem::path, 2> folders{services.exeDir, services.dataDir};
    return [folders](http::ResponseWriter& w, http::Request&) {
        for (const auto& folder : folders) {
            // An unknown folder would make the names relative to the working directory.
            if (folder.empty()) continue;
            for (std::string_view name : kNames) {
                auto data = readWhole(folder / name);
                if (!data || data->empty()) continue;
                // An unknown type goes out as an empty value, never sniffed.
                w.header().set("Content-Type", typeByExtension(extensionOf(name)));
                (void)w.write(*data);
                return;
            }
        }
        http::plainError(w, 404, "404 page not found");
    };
}

}  // namespace tw::player
