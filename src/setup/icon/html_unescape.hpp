#pragma once
// Decoding of HTML character references (named and numeric) in attribute
// values taken from the maker's home page.
#include <cstddef>
#include <string>
#include <string_view>

namespace tw::setup {

// Replaces every character reference with the text it stands for; text that is
// not a reference is kept as it is.
std::string htmlUnescape(std::string_view text);

namespace detail {
struct NamedReference {
    const char* name;   // without "&", with ";" when the form has one
    const char* value;  // UTF-8
};
extern const NamedReference kNamedReferences[];
extern const std::size_t kNamedReferenceCount;
extern const std::size_t kLongestUnterminatedName;
}  // namespace detail

}  // namespace tw::setup
