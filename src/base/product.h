// The product's name and version: the window titles, the log's header line and
// every compressed image's header carry them.
#pragma once

#include <string>

namespace platix {

inline constexpr const char* kProductName = "Platix";
inline constexpr const char* kProductVersion = "1.20";
// "Platix 1.20"
inline std::string ProductTitle() { return std::string(kProductName) + " " + kProductVersion; }

}  // namespace platix
