/*
 * Appends to a curl_slist; on failure head_ keeps the old list, still valid and owned.
 */
#include "net/curl/string_list.hpp"

#include <string>

namespace tw::net::curl {

Status StringList::append(std::string_view line) {
    curl_slist* next = curl_slist_append(head_, std::string(line).c_str());
    if (!next) return Error{"out of memory"};
    head_ = next;
    return {};
}

}  // namespace tw::net::curl
