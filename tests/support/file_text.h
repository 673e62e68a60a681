// A whole file as bytes in a string, and back: for tests that compare what a
// program wrote with what it was given.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace platix::testing {

// Empty when the file cannot be read.
inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << data;
}

}  // namespace platix::testing
