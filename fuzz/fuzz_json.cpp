// JSON checks of the library document and directory answers: what is
// accepted as a library document is a JSON object under the size cap.
#include <boost/json/parse.hpp>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "util/json_text.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    bool valid = tw::validJSON(in);
    bool object = tw::jsonObject(in);
    if (object && !valid) std::abort();
    // Whatever Boost.JSON reads is valid to us too, and an object exactly when
    // it is one there. (The converse does not hold: bytes that are not UTF-8
    // inside strings are kept as they are, as the page may have sent them.)
    boost::system::error_code ec;
    auto v = boost::json::parse(in, ec);
    if (!ec && (!valid || object != v.is_object())) std::abort();
    return 0;
}
