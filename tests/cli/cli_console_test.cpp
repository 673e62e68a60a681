/*
 * Exercises the command line's text handling without running a command: yes/no answers, table
 * output and switch parsing. The parser tests pass one Options object through successive
 * ParseOptions calls, so operands of an earlier call must not linger. A rejected command line
 * shows as a false return.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "frontends/cli/cli_console.h"
#include "frontends/cli/cli_options.h"

namespace platix::cli {
namespace {

TEST(CliConsole, OnlyYAndYesAgree) {
    // Case and surrounding blanks, a carriage return included, are ignored, but the whole word
    // must match, so "yess" is no agreement.
    for (const char* yes : {"y", "Y", "yes", "YES", " yes \r"}) EXPECT_TRUE(IsYes(yes)) << yes;
    for (const char* no : {"", "n", "no", "yess", "ja", "y y", "是"}) EXPECT_FALSE(IsYes(no)) << no;
    // An empty stream ends before an answer arrives, and that must count as a refusal.
    std::istringstream eof;
    std::ostringstream err;
    EXPECT_FALSE(AskYesNo(eof, err, "继续?"));
}

TEST(CliConsole, AlignedColumnsCountWideCharactersTwice) {
    EXPECT_EQ(DisplayWidth("abc"), 3u);
    EXPECT_EQ(DisplayWidth("虚拟"), 4u);
    EXPECT_EQ(DisplayWidth("FB 虚拟"), 7u);
    std::ostringstream aligned, tabs;
    const std::vector<std::vector<std::string>> rows{{"0", "虚拟", "x"}, {"10", "USB", "y"}};
    PrintTable(aligned, rows, true);
    PrintTable(tabs, rows, false);
    // The second column is four cells wide because of 虚拟, plus a gap of two, so the three-cell USB
    // is followed by three spaces.
    EXPECT_EQ(aligned.str(), "0   虚拟  x\n10  USB   y\n");
    EXPECT_EQ(tabs.str(), "0\t虚拟\tx\n10\tUSB\ty\n");
}

TEST(CliOptions, SwitchesBelongToTheirCommands) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"copy", "--yes", "--debug", "a", "b"}, o, error));
    EXPECT_TRUE(o.yes);
    EXPECT_TRUE(o.debug);
    EXPECT_EQ(o.operands, (std::vector<std::string>{"a", "b"}));
    // After "--" a leading dash no longer marks a switch. Index 0 also shows that the operands of
    // the previous call are gone.
    ASSERT_TRUE(ParseOptions({"copy", "--", "-odd", "b"}, o, error));
    EXPECT_EQ(o.operands[0], "-odd");
    EXPECT_FALSE(o.allSectors);
    EXPECT_FALSE(o.zeroFree);
    ASSERT_TRUE(ParseOptions({"copy", "--all-sectors", "--zero-free", "a", "b"}, o, error));
    EXPECT_TRUE(o.allSectors);
    EXPECT_TRUE(o.zeroFree);
    EXPECT_FALSE(ParseOptions({"check", "--zero-free", "a"}, o, error));
    EXPECT_FALSE(ParseOptions({"check", "--yes", "a"}, o, error));
    EXPECT_FALSE(ParseOptions({"list", "extra"}, o, error));
}

TEST(CliOptions, TheMapFileIsNamedAfterMapOnlyForCopy) {
    Options o;
    std::string error;
    ASSERT_TRUE(ParseOptions({"copy", "--map", "run.map", "a", "b"}, o, error));
    EXPECT_EQ(o.mapPath, "run.map");
    EXPECT_EQ(o.operands, (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(ParseOptions({"copy", "a", "--map=x.map", "b"}, o, error));
    EXPECT_EQ(o.mapPath, "x.map");
    EXPECT_FALSE(ParseOptions({"copy", "a", "b", "--map"}, o, error));
    EXPECT_EQ(error, "--map 需要一个文件名");
    EXPECT_FALSE(ParseOptions({"copy", "--map=", "a", "b"}, o, error));
    EXPECT_FALSE(ParseOptions({"check", "--map", "x.map", "a"}, o, error));
}

}  // namespace
}  // namespace platix::cli
