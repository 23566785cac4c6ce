/*
 * Turns a curl result code into an Error, with a kind that callers can branch on and a text for
 * people.
 */
#include "net/curl/error.hpp"

namespace tw::net::curl {

ErrorKind kindOf(CURLcode rc) {
    switch (rc) {
        case CURLE_OPERATION_TIMEDOUT:
            return ErrorKind::timedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return ErrorKind::tooLarge;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
            return ErrorKind::protocol;
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return ErrorKind::io;
        // A code not listed, such as CURLE_WRITE_ERROR from a callback that stopped the transfer,
        // ends up here.
        default:
            return ErrorKind::other;
    }
}

Error transferError(CURLcode rc, const char* detail) {
    // curl can leave the detail buffer empty after a failure; the generic text for rc is used
    // then, or when detail is null.
    return Error{kindOf(rc), detail && detail[0] ? detail : curl_easy_strerror(rc)};
}

}  // namespace tw::net::curl
