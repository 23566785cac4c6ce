#pragma once
// /image?url=: station logos fetched through the media client, accepted only
// when their bytes are an image, and cached on disk for seven days.
#include <chrono>
#include <filesystem>

#include "http/handler.hpp"
#include "net/client.hpp"
#include "player/image_slots.hpp"

namespace tw::player {

struct ImageOptions {
    std::filesystem::path cacheDir;  // the data directory's "images"
    std::chrono::milliseconds fetchTimeout{10000};
};

inline constexpr std::size_t kMaxImageBytes = 1024 * 1024;
inline constexpr std::chrono::hours kImageFreshness{7 * 24};

void imageProxy(http::ResponseWriter& w, http::Request& r, net::Client& media, ImageSlots& slots,
                const ImageOptions& options);

http::Handler imageRoute(net::Client& media, ImageSlots& slots, ImageOptions options);

}  // namespace tw::player
