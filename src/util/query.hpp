#pragma once
// Query strings in form encoding ("a=1&b=x+y").
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/strings.hpp"

namespace tw {

using QueryPairs = std::vector<std::pair<std::string, std::string>>;

// Splits at "&"; each pair at its first "="; decodes "+" and %XX. Pairs with
// a bad escape or a ";" are skipped, as browsers' form parsers do.
QueryPairs parseQuery(std::string_view raw);
// First value of key in the raw query, or nullopt when the key is absent.
std::optional<std::string> queryFirst(std::string_view raw, std::string_view key);
// First value of key, or "" when absent.
std::string queryValue(std::string_view raw, std::string_view key);

// Form/query-component escaping: letters, digits, "-", "_", ".", "~" stay,
// space becomes "+", every other byte %XX with upper-case hex digits.
std::string queryEscape(std::string_view s);
// percentDecode, which parseQuery decodes with, is in core/strings.hpp.

}  // namespace tw
