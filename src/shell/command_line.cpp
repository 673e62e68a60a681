#include "shell/command_line.h"

namespace platix {

bool DebugSwitchGiven(const std::vector<std::string>& arguments) {
    return !arguments.empty() && AsciiLower(arguments.front()) == "--debug";
}

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

}  // namespace platix
