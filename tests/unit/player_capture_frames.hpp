#pragma once
// Hand-made audio frames for the capture tests: real headers with filler
// that holds no sync pattern.
#include <cstdint>
#include <string>

namespace tw::test {

// MPEG-1 layer III, 128 kbit/s, 44.1 kHz: 417 bytes, 418 with padding.
inline std::string mp3Frame(bool padding = false, char fill = 0x11) {
    std::string f = {char(0xFF), char(0xFB), char(padding ? 0x92 : 0x90), char(0x44)};
    f.resize(padding ? 418 : 417, fill);
    return f;
}

// MPEG-2.5 layer III, 8 kbit/s, 8 kHz: 72 bytes holding 72 ms of audio.
inline std::string slowMp3Frame() {
    std::string f = {char(0xFF), char(0xE3), char(0x18), char(0x44)};
    f.resize(72, 0x22);
    return f;
}

// AAC-LC in ADTS, 44.1 kHz stereo, one block of 1024 samples.
inline std::string adtsFrame(std::size_t length = 300, char fill = 0x33) {
    std::string f(length, fill);
    f[0] = char(0xFF);
    f[1] = char(0xF1);
    f[2] = char(0x50);
    f[3] = char(0x80 | (length >> 11));
    f[4] = char((length >> 3) & 0xFF);
    f[5] = char(((length & 7) << 5) | 0x1F);
    f[6] = char(0xFC);
    return f;
}

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

}  // namespace tw::test
