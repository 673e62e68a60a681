// platix-cli on a Windows console: the progress line where the console takes no
// escape sequences, and text written to the console as UTF-16.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "frontends/cli/cli_front_end.h"
#include "device/console.h"
#include "device/windows/windows_console_stream.h"
#include "support/test_app.h"

namespace platix::testing {
namespace {

TEST(WindowsConsoleTest, ProgressLineIsClearedWithBlanksWithoutEscapes) {
    ASSERT_FALSE(ConsoleTakesEscapes(2));
    TestApp t;
    t.backend.terminals[2] = true;  // the front end draws its line
    std::istringstream in;
    std::ostringstream err;
    {
        cli::CliFrontEnd front(t.app, in, err, false);
        front.SetStopEnabled(true);
        front.ShowProgress(CopyProgress{10, 0, 0, 123456789});
        front.ShowProgress(CopyProgress{11, 0, 0, 9});
        std::ostringstream out;
        front.PrintLogLine(out, "任务完成.");
        EXPECT_EQ(out.str(), "任务完成.\n");
    }
    const std::string shown = err.str();
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    // The shorter second line is followed by blanks over the rest of the first.
    const std::string first = "\r10% 完成  当前扇区: 123,456,789  剩余 --:--";
    ASSERT_EQ(shown.rfind(first, 0), 0u) << shown;
    const std::string secondLine = "\r11% 完成  当前扇区: 9  剩余 --:--";
    const std::size_t second = shown.find(secondLine, first.size());
    ASSERT_NE(second, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(second + secondLine.size(), 11), std::string(10, ' ') + "\r");
    // The log line and the end of the program leave a clean line.
    EXPECT_EQ(shown.back(), '\r');
}

// What reaches the console: UTF-16 text at line ends, returns and flushes, never
// half a character, whatever pieces the program writes in.
TEST(WindowsConsoleTest, ConsoleTextIsWholeCharactersAtLineEnds) {
    std::vector<std::wstring> writes;
    {
        ConsoleStreamBuf buffer([&](const wchar_t* text, std::size_t length) { writes.emplace_back(text, length); });
        std::ostream console(&buffer);
        const std::string done = "任务完成.";  // three bytes per Chinese character
        console << done.substr(0, 4);           // the second character cut after its first byte
        EXPECT_TRUE(writes.empty());
        console << std::flush;                  // only the whole first character goes
        console << done.substr(4) << '\n';
        console << "\r12% 完成" << std::flush;
        console << "\xff";                      // no UTF-8: passed on at the end as a replacement
    }
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0], L"任");
    EXPECT_EQ(writes[1], L"务完成.\n");
    EXPECT_EQ(writes[2], L"\r12% 完成");
    EXPECT_EQ(writes[3], L"\xfffd");
}

}  // namespace
}  // namespace platix::testing
