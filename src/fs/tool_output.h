// Reading what a file system's tool printed.
#pragma once

#include <cstdint>
#include <string>

namespace platix {

// The number that follows `label` in a tool's output; -1 when it is not there.
std::int64_t NumberAfter(const std::string& output, const std::string& label);

}  // namespace platix
