/*
 * Checks how a command line is read, where only the first argument counts: the debug switch
 * matches in any letter case, while help and version must match exactly. Both tables run through
 * one loop each, and the ASCII case conversion is tested on its own.
 */
#include <gtest/gtest.h>

#include "shell/command_line.h"

namespace platix {
namespace {

TEST(CommandLineTest, DebugIsTheFirstArgumentInAnyLetterCase) {
    struct Case {
        std::vector<std::string> arguments;
        bool debug;
    };
    const Case cases[] = {
        {{}, false},
        {{"--debug"}, true},
        {{"--DEBUG"}, true},
        {{"--dEbUg", "x"}, true},
        {{"-debug"}, false},
        {{"debug"}, false},
        {{"x", "--debug"}, false},
        {{"--debug="}, false},
        {{""}, false},
        {{"--DeBuG"}, true},
        {{"--DEBUG", "more"}, true},
        {{"--debug "}, false},
        {{"--debugger"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DebugSwitchGiven(c.arguments), c.debug) << (c.arguments.empty() ? "<none>" : c.arguments[0]);
}

TEST(CommandLineTest, CaseConversionTouchesAsciiLettersOnly) {
    EXPECT_EQ(AsciiUpper("Platix 1.20"), "PLATIX 1.20");
    EXPECT_EQ(AsciiLower("--DeBuG"), "--debug");
    // Only the x changes; altering a byte of the other two characters would break their encoding.
    EXPECT_EQ(AsciiUpper("ä源x"), "ä源X");
}

TEST(CommandLineTest, HelpAndVersionAreAnsweredOnlyAsTheFirstArgument) {
    const struct {
        std::vector<std::string> arguments;
        InfoRequest request;
    } cases[] = {
        {{}, InfoRequest::None},
        {{"--help"}, InfoRequest::Help},
        {{"-h", "x"}, InfoRequest::Help},
        {{"--version"}, InfoRequest::Version},
        {{"--debug", "--help"}, InfoRequest::None},
        {{"--HELP"}, InfoRequest::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InfoRequestOf(c.arguments), c.request) << (c.arguments.empty() ? "<none>" : c.arguments[0]);
    EXPECT_EQ(DesktopVersionText(), "platix Platix 1.20\n");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(DesktopUsageText().rfind("用法: platix [--debug]\n", 0), 0u);
}

}  // namespace
}  // namespace platix
