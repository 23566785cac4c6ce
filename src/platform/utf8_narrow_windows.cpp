// Makes the C runtime's multibyte conversions UTF-8 in every Windows program,
// whatever the system code page (the link options name these functions first).
// The standard library converts narrow path text through mbrtowc/wcrtomb;
// with these, std::filesystem::path treats std::string as UTF-8 like every
// other text in the programs. A character beyond the Basic Multilingual
// Plane is two UTF-16 units: reading it, the first call takes three of its
// four bytes and gives the high surrogate, keeping the low one in the state
// for the call that takes the last byte (the library's converter calls once
// per unit and passes the state along).
#include <cerrno>
#include <cstring>
#include <cwchar>

namespace {

std::size_t decode(wchar_t* pwc, const char* s, std::size_t n, std::mbstate_t* ps) {
    static std::mbstate_t internal{};
    if (!ps) ps = &internal;
    if (!s) {
        std::memset(ps, 0, sizeof *ps);
        return 0;
    }
    if (n == 0) return std::size_t(-2);
    auto* u = reinterpret_cast<const unsigned char*>(s);
    unsigned c = u[0];
    // The low surrogate of a character begun by the previous call.
    unsigned* pendingLow = reinterpret_cast<unsigned*>(ps);
    if (*pendingLow) {
        if ((c & 0xC0) != 0x80) {
            errno = EILSEQ;
            return std::size_t(-1);
        }
        if (pwc) *pwc = wchar_t(*pendingLow);
        *pendingLow = 0;
        return 1;
    }
    if ((c & 0xF8) == 0xF0) {
        for (std::size_t i = 1; i < 4; ++i) {
            if (i >= n) return std::size_t(-2);
            if ((u[i] & 0xC0) != 0x80) {
                errno = EILSEQ;
                return std::size_t(-1);
            }
        }
        unsigned v =
            ((c & 0x07) << 18) | ((u[1] & 0x3F) << 12) | ((u[2] & 0x3F) << 6) | (u[3] & 0x3F);
        if (v < 0x10000 || v > 0x10FFFF) {
            errno = EILSEQ;
            return std::size_t(-1);
        }
        v -= 0x10000;
        if (pwc) *pwc = wchar_t(0xD800 + (v >> 10));
        *pendingLow = 0xDC00 + (v & 0x3FF);
        return 3;
    }
    std::size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 0;
    if (len == 0 || (len == 2 && c < 0xC2)) {
        errno = EILSEQ;
        return std::size_t(-1);
    }
    if (n < len) {
        for (std::size_t i = 1; i < n; ++i)
            if ((u[i] & 0xC0) != 0x80) {
                errno = EILSEQ;
                return std::size_t(-1);
            }
        return std::size_t(-2);
    }
    unsigned v = len == 1 ? c : len == 2 ? c & 0x1F : c & 0x0F;
    for (std::size_t i = 1; i < len; ++i) {
        if ((u[i] & 0xC0) != 0x80) {
            errno = EILSEQ;
            return std::size_t(-1);
        }
        v = (v << 6) | (u[i] & 0x3F);
    }
    if ((len == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF)))) {
        errno = EILSEQ;
        return std::size_t(-1);
    }
    if (pwc) *pwc = wchar_t(v);
    return v == 0 ? 0 : len;
}

std::size_t encode(char* s, wchar_t wc, std::mbstate_t* ps) {
    static std::mbstate_t internal{};
    if (!ps) ps = &internal;
    // A high surrogate waits in the state for its partner.
    unsigned* pending = reinterpret_cast<unsigned*>(ps);
    char buf[8];
    if (!s) {
        s = buf;
        wc = 0;
    }
    unsigned v = unsigned(wc) & 0xFFFF;
    if (v >= 0xD800 && v <= 0xDBFF) {
        if (*pending) {
            errno = EILSEQ;
            return std::size_t(-1);
        }
        *pending = v;
        return 0;
    }
    if (v >= 0xDC00 && v <= 0xDFFF) {
        if (!*pending) {
            errno = EILSEQ;
            return std::size_t(-1);
        }
        v = 0x10000 + ((*pending - 0xD800) << 10) + (v - 0xDC00);
        *pending = 0;
    } else if (*pending) {
        errno = EILSEQ;
        return std::size_t(-1);
    }
    auto* o = reinterpret_cast<unsigned char*>(s);
    if (v < 0x80) {
        o[0] = (unsigned char)v;
        return 1;
    }
    if (v < 0x800) {
        o[0] = (unsigned char)(0xC0 | (v >> 6));
        o[1] = (unsigned char)(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        o[0] = (unsigned char)(0xE0 | (v >> 12));
        o[1] = (unsigned char)(0x80 | ((v >> 6) & 0x3F));
        o[2] = (unsigned char)(0x80 | (v & 0x3F));
        return 3;
    }
    o[0] = (unsigned char)(0xF0 | (v >> 18));
    o[1] = (unsigned char)(0x80 | ((v >> 12) & 0x3F));
    o[2] = (unsigned char)(0x80 | ((v >> 6) & 0x3F));
    o[3] = (unsigned char)(0x80 | (v & 0x3F));
    return 4;
}

}  // namespace

extern "C" {

std::size_t mbrtowc(wchar_t* pwc, const char* s, std::size_t n, std::mbstate_t* ps) {
    return decode(pwc, s, n, ps);
}

std::size_t mbrlen(const char* s, std::size_t n, std::mbstate_t* ps) {
    return decode(nullptr, s, n, ps);
}

std::size_t mbsrtowcs(wchar_t* dst, const char** src, std::size_t len, std::mbstate_t* ps) {
    std::size_t count = 0;
    const char* s = *src;
    while (!dst || count < len) {
        wchar_t wc;
        std::size_t r = decode(&wc, s, 4, ps);
        if (r == std::size_t(-1) || r == std::size_t(-2)) {
            errno = EILSEQ;
            return std::size_t(-1);
        }
        if (r == 0) {
            if (dst) {
                dst[count] = 0;
                *src = nullptr;
            }
            return count;
        }
        if (dst) dst[count] = wc;
        s += r;
        ++count;
    }
    *src = s;
    return count;
}

std::size_t wcrtomb(char* s, wchar_t wc, std::mbstate_t* ps) {
    return encode(s, wc, ps);
}

std::size_t wcsrtombs(char* dst, const wchar_t** src, std::size_t len, std::mbstate_t* ps) {
    std::size_t count = 0;
    const wchar_t* w = *src;
    for (;;) {
        char buf[4];
        std::size_t r = encode(buf, *w, ps);
        if (r == std::size_t(-1)) return r;
        if (dst && count + r > len) break;
        if (dst) std::memcpy(dst + count, buf, r);
        if (*w == 0) {
            if (dst) *src = nullptr;
            return count;
        }
        count += r;
        ++w;
    }
    *src = w;
    return count;
}

}  // extern "C"
