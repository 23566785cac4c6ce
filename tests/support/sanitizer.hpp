#pragma once

// TW_ADDRESS_SANITIZER is defined when this build runs under AddressSanitizer:
// GCC says so by a macro, clang 14 only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define TW_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TW_ADDRESS_SANITIZER 1
#endif
#endif
