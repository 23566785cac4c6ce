#pragma once
// ICY stream pieces for tests.
#include <string>

namespace tw::test {

// A metadata block: its length byte (in 16-byte units), then text padded
// with zero bytes to that length.
inline std::string metaBlock(const std::string& text) {
    std::size_t len = (text.size() + 15) / 16;
    std::string block(1, char(len));
    block += text;
    block.resize(1 + len * 16, '\0');
    return block;
}

}  // namespace tw::test
