// Trimming of texts that come from devices and files.
#pragma once

#include <string>
#include <string_view>

namespace platix {

// Removes every leading and trailing character with a code of 32 or below: blanks
// and control characters, the zero character included. Bytes of 0x80 and above
// (parts of non-ASCII characters) are kept.
inline std::string TrimControl(std::string_view text) {
    auto weak = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && weak(text[begin])) ++begin;
    while (end > begin && weak(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace platix
