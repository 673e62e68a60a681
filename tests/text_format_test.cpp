/*
 * Pins the exact text users see for numbers, sizes, system errors, log lines and fatal errors. The
 * formatters run from tables of value and expected string; tests that need a decimal separator,
 * system messages or a timestamp build a TestApp, whose scripted backend supplies them. Its log
 * sink and fatal handler catch what would otherwise reach a front end.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "shell/event_log.h"
#include "support/test_app.h"

namespace platix {
namespace {

// Grouping starts at five digits: 1234 stays as it is, 12345 becomes 12,345.
TEST(FormatThousands, GroupsFromTheRightAndLeavesShortNumbersAlone) {
    const struct {
        std::int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},
        {999, "999"},
        {1234, "1234"},
        {12345, "12,345"},
        {100000, "100,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatThousands(c.value), c.text) << c.value;
}

// The unit changes one below the round number and decimals are cut, not rounded: 99998 stays in
// bytes, 99999 gives 99.99 KB. A zero fraction is dropped, as in 100 KB.
TEST(FormatSize, UsesDecimalUnitsWithTheOddThresholds) {
    const struct {
        std::int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 字节"},
        {-5, "-5 字节"},
        {512, "512 字节"},
        {99998, "99998 字节"},
        {99999, "99.99 KB"},
        {100000, "100 KB"},
        {1234567, "1234.56 KB"},
        {9999998, "9999.99 KB"},
        {9999999, "9.99 MB"},
        {9999999999LL, "9.99 GB"},
        {10000000000LL, "10 GB"},
        {2000398934016LL, "2000.39 GB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSize(c.bytes, "."), c.text) << c.bytes;
}

TEST(FormatSize, TakesTheUsersDecimalSeparator) {
    testing::TestApp t;
    t.backend.decimalSeparator = ",";
    EXPECT_EQ(FormatSize(1234567), "1234,56 KB");
    EXPECT_EQ(FormatSize(100000), "100 KB");
}

// Trailing blanks, line ends and an ASCII full stop go, while the Chinese full stop stays.
TEST(ErrorText, TrimsTheSystemTextAndNeverAsksFor1117) {
    testing::TestApp t;
    t.backend.messages[5] = "拒绝访问。 \r\n";
    t.backend.messages[2] = "The system cannot find the file specified. \r\n";
    t.backend.messages[1117] = "should not be used";
    EXPECT_EQ(ErrorText(5), "拒绝访问。");
    EXPECT_EQ(ErrorText(2), "The system cannot find the file specified");
    EXPECT_EQ(ErrorText(1117), "无法纠正的错误");
}

TEST(LogLine, IsTimestampThreeBlanksAndText) {
    testing::TestApp t;
    LogLine(t.app, "任务完成.");
    LogLine(t.app, "");
    LogRawLine(t.app, "无效的句柄");
    ASSERT_EQ(t.lines.size(), 3u);
    EXPECT_EQ(t.lines[0], "2026/12/17 10:00:00   任务完成.");
    EXPECT_EQ(t.lines[1], "2026/12/17 10:00:00   ");
    EXPECT_EQ(t.lines[2], "无效的句柄");
}

TEST(FatalError, GoesThroughTheFrontEnd) {
    testing::TestApp t;
    try {
        FatalError(t.app, "打开源时出错: x", "错误");
        FAIL() << "the front end's handler was not called";
    } catch (const testing::FatalErrorRaised& e) {
        EXPECT_EQ(e.text, "打开源时出错: x");
        EXPECT_EQ(e.caption, "错误");
    }
}

// Nothing below main ends the process: the failure comes back for the front end
// to hand up.
TEST(FatalError, ReturnsTheFatalEndAfterShowingIt) {
    testing::TestApp t;
    std::string shown;
    // This handler returns instead of throwing, so FatalError runs to its end and its result can
    // be checked.
    t.app.FatalHandler = [&shown](const std::string& text, const std::string&) { shown = text; };
    EXPECT_EQ(FatalError(t.app, "错误 #01704", "错误"), FlowEnd::Fatal);
    EXPECT_EQ(shown, "错误 #01704");
}

}  // namespace
}  // namespace platix
