/*
 * Exposes the page and script linked into the program as views, without copying. The arrays have
 * static storage, so the views stay valid throughout the run.
 */
#include "web/web.hpp"

extern "C" const unsigned char tw_web_index_html[];
extern "C" const unsigned long long tw_web_index_html_size;
extern "C" const unsigned char tw_web_app_js[];
extern "C" const unsigned long long tw_web_app_js_size;

namespace tw::web {

std::string_view indexHtml() {
    return {reinterpret_cast<const char*>(tw_web_index_html), tw_web_index_html_size};
}
std::string_view appJs() {
    return {reinterpret_cast<const char*>(tw_web_app_js), tw_web_app_js_size};
}

}  // namespace tw::web
