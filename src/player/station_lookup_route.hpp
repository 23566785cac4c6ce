#pragma once
// /stations/byid: the directory's current records of stations named by their
// ids (the favorites' check), through the same mirrors and disk cache as the
// search.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/handler.hpp"
#include "player/services.hpp"

namespace tw::player {

// Ids one request may name; the page asks in batches of this size.
inline constexpr std::size_t kLookupMaxIds = 100;

// The upstream look-up path for the page's comma-separated ids, each a UUID
// (8-4-4-4-12 hexadecimal digits, either case): lower-cased, sorted and
// without repeats, so that one set of stations has one cache file. Nothing
// when the list is empty, longer than kLookupMaxIds or holds anything else.
std::optional<std::string> lookupPath(std::string_view ids);

// Query key "ids". 200 with the directory's list of records (X-Cached "1"
// for an older copy), 400 "Invalid station ids", or 503 "Directory unavailable".
http::Handler stationLookupHandler(const Services& services);

}  // namespace tw::player
