#include "util/json_text.hpp"

#include <boost/json.hpp>

namespace tw {

namespace {

// Documents nest deeper than Boost.JSON's default of 32 in practice; the
// parser keeps its own stack, so a generous bound costs nothing.
constexpr std::size_t kMaxDepth = 10000;

bool parseKind(std::string_view text, boost::json::kind* kind) {
    boost::json::parse_options opts;
    opts.max_depth = kMaxDepth;
    // A stray byte in one station name must not sink a whole answer; the
    // browser decodes such bytes with replacement characters anyway.
    opts.allow_invalid_utf8 = true;
    boost::json::monotonic_resource mr;
    boost::system::error_code ec;
    boost::json::value v = boost::json::parse(text, ec, &mr, opts);
    if (ec) return false;
    if (kind) *kind = v.kind();
    return true;
}

}  // namespace

bool validJSON(std::string_view text) {
    return parseKind(text, nullptr);
}

bool jsonObject(std::string_view text) {
    boost::json::kind k{};
    return parseKind(text, &k) && k == boost::json::kind::object;
}

}  // namespace tw
