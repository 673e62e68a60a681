#include <gtest/gtest.h>

#include "shell/shell_texts.h"

namespace platix {
namespace {

TEST(ShellTextsTest, AboutTextLineStructure) {
    const std::vector<std::string> lines = AboutTextLines();
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[0], "Platix 1.20");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], CopyrightLine());
    EXPECT_EQ(lines[4], "");
    for (int i = 5; i < 8; ++i) EXPECT_FALSE(lines[i].empty()) << i;
    EXPECT_NE(lines[5].find("LZO"), std::string::npos);
    // xxHash, with the notice, conditions and disclaimer its licence asks for.
    EXPECT_EQ(lines[8], "");
    EXPECT_NE(lines[9].find("xxHash"), std::string::npos);
    EXPECT_EQ(lines[10], "xxHash - Copyright (C) 2012-2020 Yann Collet");
    EXPECT_EQ(lines[11].rfind("BSD 2-Clause License", 0), 0u);
    EXPECT_EQ(lines[15].rfind("THIS SOFTWARE IS PROVIDED", 0), 0u);

    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    EXPECT_EQ(AboutText(), joined);
}

TEST(ShellTextsTest, TermsHaveFortyFourLinesInSections) {
    const std::vector<std::string>& lines = TermsTextLines();
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_FALSE(lines.front().empty());
    EXPECT_FALSE(lines.back().empty());
    int sections = 1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].empty()) {
            EXPECT_FALSE(lines[i - 1].empty()) << "two empty lines before " << i;
            ++sections;
        }
    }
    EXPECT_EQ(sections, 9);
    // The maker is named where it grants the use and where it keeps its rights.
    int namings = 0;
    for (const std::string& line : lines)
        if (line.find("Platix 项目组") != std::string::npos) ++namings;
    EXPECT_GE(namings, 2);
    EXPECT_EQ(TermsText().size(), [&] {
        std::size_t n = 0;
        for (const std::string& line : lines) n += line.size() + 1;
        return n;
    }());
}

}  // namespace
}  // namespace platix
