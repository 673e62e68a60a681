/*
 * Lays out text for the terminal and reads yes-or-no answers. PrintTable measures cells with
 * DisplayWidth, because bytes, characters and columns differ for UTF-8 text. AskYesNo leaves the
 * judgement of the answer to IsYes, and ProgressLine only joins texts that its caller has already
 * formatted.
 */
#include "frontends/cli/cli_console.h"

#include <algorithm>
#include <istream>
#include <ostream>

#include "frontends/cli/cli_texts.h"

namespace platix::cli {
namespace {

bool IsWide(char32_t c) {
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

std::size_t DisplayWidth(std::string_view s) {
    std::size_t width = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length: 0xE4 >> 4 is 14, so three bytes. A stray
        // continuation byte counts as one column.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A character cut off at the end is counted byte by byte, which keeps the loop below
        // inside the string.
        if (i + len > s.size()) len = 1;
        // The mask keeps the lead byte's payload. For E4 B8 AD it is 0x0F, and the value grows
        // from 4 to 0x138 to 0x4E2D, which is wide.
        char32_t c = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        width += IsWide(c) ? 2 : 1;
        i += len;
    }
    return width;
}

void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows, bool aligned) {
    std::vector<std::size_t> widths;
    if (aligned)
        for (const auto& row : rows)
            for (std::size_t c = 0; c < row.size(); ++c) {
                // Rows may differ in length, so the widths grow to the longest row.
                if (widths.size() <= c) widths.resize(c + 1, 0);
                widths[c] = std::max(widths[c], DisplayWidth(row[c]));
            }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            if (c > 0) line += aligned ? "  " : "\t";
            line += row[c];
            // Cannot go below zero, since the width is the maximum over this cell too. In a column
            // of width 6, two wide characters take 4 and get 2 spaces.
            if (aligned && c + 1 < row.size()) line.append(widths[c] - DisplayWidth(row[c]), ' ');
        }
        // Empty last cells would leave blanks behind. Tab-separated lines keep their trailing
        // tabs, so the number of fields stays intact.
        if (aligned)
            while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << '\n';
    }
}

bool IsYes(std::string_view answer) {
    while (!answer.empty() && (answer.front() == ' ' || answer.front() == '\t')) answer.remove_prefix(1);
    while (!answer.empty() && (answer.back() == ' ' || answer.back() == '\t' || answer.back() == '\r'))
        answer.remove_suffix(1);
    std::string lower(answer);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower == "y" || lower == "yes";
}

bool AskYesNo(std::istream& in, std::ostream& err, const std::string& question) {
    err << question << " [y/N] " << std::flush;
    std::string answer;
    // End of input counts as no; the newline ends the question's line, as no typed Enter did.
    if (!std::getline(in, answer)) {
        err << '\n';
        return false;
    }
    return IsYes(answer);
}

std::string ProgressLine(const std::string& percentText, const std::string& positionText,
                         const std::string& speedText, const std::string& remainingText) {
    std::string line = percentText + "  " + positionText;
    if (!speedText.empty()) line += "  " + speedText;
    line += "  " + Text(CliText::TimeLeft, {remainingText});
    return line;
}

}  // namespace platix::cli
