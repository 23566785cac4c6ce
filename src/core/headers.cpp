/*
 * Keeps header fields in a vector in the order they were added and finds them by a linear,
 * case-insensitive scan. Because add() never looks for an existing name, a name can occur several
 * times: get() stops at the first match, while all() collects every one. Both return copies, which
 * stay valid after later changes.
 */
#include "core/headers.hpp"

#include <algorithm>

#include "core/strings.hpp"

namespace tw {

std::optional<std::string> Headers::get(std::string_view name) const {
    for (const auto& [n, v] : fields_)
        if (iequals(n, name)) return v;
    return std::nullopt;
}

std::vector<std::string> Headers::all(std::string_view name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : fields_)
        if (iequals(n, name)) out.push_back(v);
    return out;
}

void Headers::set(std::string_view name, std::string_view value) {
    auto it = std::find_if(fields_.begin(), fields_.end(),
                           [&](const Field& f) { return iequals(f.first, name); });
    if (it == fields_.end()) {
        add(name, value);
        return;
    }
    // The first match keeps its position and stored spelling, and later ones go: with A:1, B:2,
    // a:3, set("a", "9") leaves A:9, B:2.
    it->second = std::string(value);
    fields_.erase(std::remove_if(it + 1, fields_.end(),
                                 [&](const Field& f) { return iequals(f.first, name); }),
                  fields_.end());
}

void Headers::add(std::string_view name, std::string_view value) {
    fields_.emplace_back(std::string(name), std::string(value));
}

void Headers::remove(std::string_view name) {
    fields_.erase(std::remove_if(fields_.begin(), fields_.end(),
                                 [&](const Field& f) { return iequals(f.first, name); }),
                  fields_.end());
}

void Headers::appendToLast(std::string_view text) {
    if (!fields_.empty()) fields_.back().second.append(text);
}

}  // namespace tw
