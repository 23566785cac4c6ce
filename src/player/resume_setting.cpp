/*
 * Reads one flag out of the stored library. Each failure on the way, from reading the file to the
 * type of the key's value, gives false.
 */
#include "player/resume_setting.hpp"

#include <boost/json.hpp>

#include "util/read_file.hpp"

namespace tw::player {

bool resumeAtStart(const std::filesystem::path& stateFile) {
    auto bytes = readFileBytes(stateFile);
    if (!bytes) return false;
    boost::json::parse_options opts;
    opts.max_depth = 10000;  // as deep as the state route accepts
    opts.allow_invalid_utf8 = true;
    // doc's memory comes from this resource, so it is declared before doc and destroyed after it.
    boost::json::monotonic_resource mr;
    boost::system::error_code ec;
    boost::json::value doc = boost::json::parse(*bytes, ec, &mr, opts);
    if (ec || !doc.is_object()) return false;
    const boost::json::value* resume = doc.get_object().if_contains("resume");
    // A value such as 1 or the text "true" is not a boolean and reads as no.
    return resume && resume->is_bool() && resume->get_bool();
}

}  // namespace tw::player
