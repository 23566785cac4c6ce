#include <windows.h>

#include "platform/text_decode.hpp"
#include "platform/wide.hpp"

namespace tw::platform {

namespace {

// Windows gives bytes a code page leaves undefined a character all the
// same: a C1 control in the Windows-125x pages, a private-use one in others.
// They count as undefined here, as they do for iconv.
bool undefinedCharacter(unsigned codePage, const wchar_t* units, int n) {
    if (n != 1) return false;
    unsigned c = units[0];
    bool c1 = c >= 0x80 && c <= 0x9F && codePage >= 1250 && codePage <= 1258;
    return c1 || (c >= 0xE000 && c <= 0xF8FF);
}

}  // namespace

std::optional<std::string> decodeToUtf8(std::string_view bytes, const Charset& charset) {
    unsigned cp = charset.codePage;
    // Without GB18030 (Wine has none), GBK, which it extends, reads most titles.
    if (cp == 54936 && !IsValidCodePage(cp)) cp = 936;
    if (!IsValidCodePage(cp)) return std::nullopt;
    std::wstring wide;
    std::size_t i = 0;
    while (i < bytes.size()) {
        // The shortest run from here that is one whole character (GB18030's
        // longest are four bytes).
        wchar_t units[4];
        int n = 0;
        std::size_t taken = 0;
        for (std::size_t len = 1; len <= 4 && i + len <= bytes.size(); ++len) {
            n = MultiByteToWideChar(cp, MB_ERR_INVALID_CHARS, bytes.data() + i, int(len), units, 4);
            if (n > 0) {
                taken = len;
                break;
            }
        }
        if (taken && !undefinedCharacter(cp, units, n)) {
            wide.append(units, std::size_t(n));
            i += taken;
        } else {
            wide += L'\xFFFD';
            ++i;
        }
    }
    return narrow(wide);
}

}  // namespace tw::platform
