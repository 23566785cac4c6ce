/*
 * Takes an ICO apart and stores it in an executable as separate image resources plus one group
 * directory that refers to them by number. The icon is validated before anything else because the
 * helpers index into its bytes without bounds checks. All updates are queued on one ResourceUpdate
 * and take effect together at the commit.
 */
#include "setup/pe/exe_icon.hpp"

#include <cstdint>
#include <string>

#include "setup/icon/ico.hpp"
#include "setup/pe/resource_update.hpp"

namespace tw::setup {
namespace {

constexpr std::uint16_t kRtIcon = 3;
constexpr std::uint16_t kRtGroupIcon = 14;
constexpr std::uint16_t kGroupId = 1;
constexpr std::uint16_t kNeutral = 0;

// Each byte goes through uint8_t first, since a negative char would otherwise smear its sign over
// the higher bits.
std::uint32_t le32(std::string_view b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}

std::size_t imageCount(std::string_view ico) {
    return std::uint8_t(ico[4]) | std::size_t(std::uint8_t(ico[5])) << 8;
}

// Each 16-byte ICO entry becomes 14 bytes: its first 12 bytes, then the
// RT_ICON identifier in place of the data offset.
std::string groupDirectory(std::string_view ico) {
    const std::size_t n = imageCount(ico);
    std::string group(ico.substr(0, 6));
    for (std::size_t i = 0; i < n; ++i) {
        group.append(ico.substr(6 + 16 * i, 12));
        // Must match the identifiers setExeIcon gives the images: entry 0 gets 1, stored low byte
        // first as 01 00. Two images make a directory of 6 + 2 * 14 = 34 bytes.
        const auto id = std::uint16_t(i + 1);
        group += char(id & 0xFF);
        group += char(id >> 8);
    }
    return group;
}

}  // namespace

Status setExeIcon(const std::filesystem::path& exe, std::string_view ico) {
    if (!validICO(ico)) return Error{"Invalid icon"};
    auto update = ResourceUpdate::begin(exe);
    if (!update) return update.error();
    // Every way out below that is not a successful commit discards.
    const std::size_t n = imageCount(ico);
    for (std::size_t i = 0; i < n; ++i) {
        // For the second image, i = 1, the entry starts at 22, its data size is at 30 and its data
        // offset at 34.
        const std::size_t entry = 6 + 16 * i;
        auto st = update->update(kRtIcon, std::uint16_t(i + 1), kNeutral,
                                 ico.substr(le32(ico, entry + 12), le32(ico, entry + 8)));
        if (!st) return st;
    }
    if (auto st = update->update(kRtGroupIcon, kGroupId, kNeutral, groupDirectory(ico)); !st)
        return st;
    return update->commit();
}

}  // namespace tw::setup
