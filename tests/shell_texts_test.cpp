/*
 * Checks the wording and line structure of the about text and the terms of use. Both exist as a
 * list of lines and as one joined text, and the tests compare the two forms so that they cannot
 * drift apart. Where the build names a licence file, its heading is checked against the version in
 * the terms.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "shell/shell_texts.h"

namespace platix {
namespace {

TEST(ShellTextsTest, AboutTextLineStructure) {
    const std::vector<std::string> lines = AboutTextLines();
    // An assertion that ends the test, because the checks below index up to lines[15].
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
    // rfind with position 0 can match only at the start, so a result of 0 means the line begins
    // with these words.
    EXPECT_EQ(lines[11].rfind("BSD 2-Clause License", 0), 0u);
    EXPECT_EQ(lines[15].rfind("THIS SOFTWARE IS PROVIDED", 0), 0u);

    std::string joined;
    for (const std::string& line : lines) joined += line + "\n";
    EXPECT_EQ(AboutText(), joined);
}

TEST(ShellTextsTest, TermsStateTheGplsGrantNoWarrantyAndWhereTheLicenceIs) {
    const std::vector<std::string>& lines = TermsTextLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Platix 1.20 使用条款");
    EXPECT_EQ(lines[1], CopyrightLine());
    EXPECT_FALSE(lines.back().empty());
    // Starts at 1 because each line is compared with the one before it.
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_FALSE(lines[i].empty() && lines[i - 1].empty()) << "two empty lines before " << i;

    const std::string text = TermsText();
    auto says = [&text](const std::string& words) { return text.find(words) != std::string::npos; };
    // The licence and its version as LICENSE has them, "or later" as the README grants.
    EXPECT_TRUE(says("GNU 通用公共许可证"));
    EXPECT_TRUE(says("第 3 版, 或 (由您选择) 任何更新的版本"));
    EXPECT_TRUE(says("无须接受该许可证"));
    EXPECT_TRUE(says("复制和分发本程序, 也可以修改它"));
    EXPECT_TRUE(says("不提供任何明示或默示的担保"));
    EXPECT_TRUE(says(LicenceLocationLine()));
    EXPECT_TRUE(says("https://www.gnu.org/licenses/gpl-3.0.html"));
#ifdef _WIN32
    EXPECT_TRUE(says("LICENSE.txt"));
#else
    EXPECT_TRUE(says("/usr/share/common-licenses/GPL-3"));
#endif
    // Nothing of the proprietary terms it replaced: no prohibitions, no owner's reservations.
    for (const char* gone : {"不得", "反向工程", "书面许可", "商标", "销毁"})
        EXPECT_FALSE(says(gone)) << gone;

    // Each line adds its length plus one for its newline, so lines of 3 and 0 bytes make 5.
    EXPECT_EQ(text.size(), [&] {
        std::size_t n = 0;
        for (const std::string& line : lines) n += line.size() + 1;
        return n;
    }());
}

#ifdef PLATIX_LICENSE_FILE
// The version the terms name is the one the LICENSE file holds.
TEST(ShellTextsTest, TermsNameTheVersionOfTheLicenceFile) {
    std::ifstream file(PLATIX_LICENSE_FILE);
    ASSERT_TRUE(file) << PLATIX_LICENSE_FILE;
    std::string head, line;
    // Only the first three lines are taken, so a mention of a version further down cannot satisfy
    // the checks.
    for (int i = 0; i < 3 && std::getline(file, line); ++i) head += line + "\n";
    EXPECT_NE(head.find("GNU GENERAL PUBLIC LICENSE"), std::string::npos) << head;
    EXPECT_NE(head.find("Version 3,"), std::string::npos) << head;
    EXPECT_NE(TermsText().find("第 3 版"), std::string::npos);
}
#endif

}  // namespace
}  // namespace platix
