#pragma once
// The icons a home page advertises in its <link> elements, as absolute https
// addresses in the order they should be tried.
#include <string>
#include <string_view>
#include <vector>

namespace tw::setup {

// Icons whose rel contains "icon" and whose href resolves (against the final
// page address) to https; apple icons follow all the others, each group in
// document order.
std::vector<std::string> iconCandidates(std::string_view page, std::string_view pageAddress);

}  // namespace tw::setup
