// The formatting that needs the system: its decimal separator and its error texts.
#pragma once

#include <cstdint>
#include <string>

#include "base/text_format.h"

namespace platix {

// FormatSize with the decimal separator of the user's regional settings.
std::string FormatSize(std::int64_t bytes);
// The system's message for an error code, trailing blanks, control characters and
// full stops removed; 1117 is "无法纠正的错误".
std::string ErrorText(std::uint32_t code);

}  // namespace platix
