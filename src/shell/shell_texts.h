// The fixed texts of the shell: the copyright line, the about text and the terms
// of use.
#pragma once

#include <string>
#include <vector>

namespace platix {

// One line naming the years and the maker.
std::string CopyrightLine();

// The about box: product line, two empty lines, copyright line, an empty line, the
// compression-module sentence and its two credit lines.
std::vector<std::string> AboutTextLines();
// The same lines, each ended by a line feed.
std::string AboutText();

// The terms of use, 44 lines with empty lines between the sections.
const std::vector<std::string>& TermsTextLines();
std::string TermsText();

}  // namespace platix
