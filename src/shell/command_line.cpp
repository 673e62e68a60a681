/*
 * Reads the desktop program's switches from the first argument alone and builds the texts printed
 * for them.
 */
#include "shell/command_line.h"

#include "base/product.h"
#include "shell/shell_text_table.h"

namespace platix {

bool DebugSwitchGiven(const std::vector<std::string>& arguments) {
    return !arguments.empty() && AsciiLower(arguments.front()) == "--debug";
}

InfoRequest InfoRequestOf(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return InfoRequest::None;
    const std::string& first = arguments.front();
    // Compared exactly, unlike the debug switch: "--HELP" gives None, while "--Debug" is accepted.
    if (first == "--help" || first == "-h") return InfoRequest::Help;
    if (first == "--version") return InfoRequest::Version;
    return InfoRequest::None;
}

std::string DesktopUsageText() { return Text(ShellText::DesktopUsage); }

std::string DesktopVersionText() { return "platix " + ProductTitle() + "\n"; }

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    // A range test that ignores the locale: 'Q' becomes 'q', and the bytes of a multibyte UTF-8
    // character lie outside the range.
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
