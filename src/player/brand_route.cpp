#include "player/brand_route.hpp"

#include <array>
#include <string>

#include "util/mime_ext.hpp"
#include "util/read_file.hpp"

namespace tw::player {

namespace {

constexpr std::array<std::string_view, 4> kNames{"brand.ico", "brand.png", "brand.jpg",
                                                 "brand.svg"};

}  // namespace

http::Handler brand(const Services& services) {
    std::array<std::filesystem::path, 2> folders{services.exeDir, services.dataDir};
    return [folders](http::ResponseWriter& w, http::Request&) {
        for (const auto& folder : folders) {
            // An unknown folder would make the names relative to the working directory.
            if (folder.empty()) continue;
            for (std::string_view name : kNames) {
                auto data = readFileBytes(folder / name);
                if (!data || data->empty()) continue;
                // An unknown type goes out as an empty value, never sniffed.
                w.header().set("Content-Type", typeByExtension(extensionOf(name)));
                w.header().set("Content-Length", std::to_string(data->size()));
                (void)w.write(*data);
                return;
            }
        }
        http::plainError(w, 404, "404 page not found");
    };
}

}  // namespace tw::player
