/*
 * Finds a label's first occurrence in printed text and parses the decimal digits after it.
 */
#include "fs/tool_output.h"

namespace platix {

std::int64_t NumberAfter(const std::string& output, const std::string& label) {
    const std::size_t at = output.find(label);
    if (at == std::string::npos) return -1;
    std::size_t k = at + label.size();
    while (k < output.size() && output[k] == ' ') ++k;
    // Stays -1 unless a digit follows, so a printed 0 remains distinct.
    std::int64_t value = -1;
    for (; k < output.size() && output[k] >= '0' && output[k] <= '9'; ++k)
        value = (value < 0 ? 0 : value * 10) + (output[k] - '0');
    return value;
}

}  // namespace platix
