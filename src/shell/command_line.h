// The program's command line: "--debug" as the first argument, in any letter case,
// is the only switch; nothing else is looked at.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platix {

// `arguments` without the program name.
bool DebugSwitchGiven(const std::vector<std::string>& arguments);

// Case conversion of the ASCII letters only; other bytes stay as they are.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

}  // namespace platix
