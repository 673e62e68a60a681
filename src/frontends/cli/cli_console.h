// The terminal side of platix-cli: questions, aligned columns, and the progress
// line on standard error.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace platix::cli {

// Columns on a terminal, counting East Asian wide characters as two.
std::size_t DisplayWidth(std::string_view utf8);

// Rows as tab-separated lines, or, when `aligned`, padded to common column widths.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows, bool aligned);

// Asks on standard error and reads one answer from standard input; only "y" and
// "yes" (any letter case, blanks around allowed) agree.
bool AskYesNo(std::istream& in, std::ostream& err, const std::string& question);
bool IsYes(std::string_view answer);

// The one-line progress display: percent, sector, speed and time left.
std::string ProgressLine(const std::string& percentText, const std::string& positionText,
                         const std::string& speedText, const std::string& remainingText);

}  // namespace platix::cli
