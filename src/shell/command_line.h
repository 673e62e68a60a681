// The desktop program's command line: "--debug" as the first argument, in any
// letter case, is the only switch of a run; "--help" (or "-h") and "--version" as
// the first argument print their text and end the program without a window.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platix {

// `arguments` without the program name.
bool DebugSwitchGiven(const std::vector<std::string>& arguments);

enum class InfoRequest { None, Help, Version };
InfoRequest InfoRequestOf(const std::vector<std::string>& arguments);
// What the desktop program prints for them.
std::string DesktopUsageText();
std::string DesktopVersionText();

// Case conversion of the ASCII letters only; other bytes stay as they are.
std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);

}  // namespace platix
