/*
 * Checks how the Linux backend derives the settings folder, converts text between character sets
 * and formats numbers and times. The free functions are tested with plain arguments, while the
 * backend methods depend on the process environment. Those tests therefore hold ScopedEnv objects
 * in scope around the calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "device/linux/linux_backend.h"
#include "device/linux/linux_locale.h"
#include "support/scoped_env.h"

namespace platix {
namespace {

using testing::ScopedEnv;

// True when text has the shape of pattern, where '9' stands for any digit.
bool HasShape(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool ok = pattern[i] == '9' ? text[i] >= '0' && text[i] <= '9' : text[i] == pattern[i];
        if (!ok) return false;
    }
    return true;
}

TEST(LinuxLocale, SettingsFolderIsTheDataHome) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder;
    };
    // An absolute XDG value wins and loses its trailing slashes. A relative, empty or unset one
    // falls back to .local/share under HOME, and with no HOME either the result is empty.
    const Case cases[] = {
        {"/data/home", "/home/li", "/data/home"},
        {"/data/home//", "/home/li", "/data/home"},
        {"relative/data", "/home/li", "/home/li/.local/share"},
        {"", "/home/li/", "/home/li/.local/share"},
        {nullptr, "/home/li", "/home/li/.local/share"},
        {nullptr, "/", "/.local/share"},
        {nullptr, nullptr, ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DataHomeFolder(c.xdg, c.home), c.folder) << (c.xdg ? c.xdg : "(unset)") << " "
                                                           << (c.home ? c.home : "(unset)");
    }
    LinuxBackend backend;
    // The backend already exists when the variables change, so it has to look them up at the call.
    ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    ScopedEnv home("HOME", "/home/wang");
    EXPECT_EQ(backend.SettingsFolder(), "/home/wang/.local/share");
}

TEST(LinuxLocale, ConversionMarksWhatTheTargetCannotHold) {
    const std::string text = "镜像 disk";
    const std::string gb = ConvertText(text, "GB18030", "UTF-8");
    EXPECT_EQ(gb, "\xBE\xB5\xCF\xF1 disk");
    EXPECT_EQ(ConvertText(gb, "UTF-8", "GB18030"), text);
    // One question mark stands for each character, not each byte: both 镜 and € take three bytes in
    // UTF-8.
    EXPECT_EQ(ConvertText("a镜b€", "ISO-8859-1", "UTF-8"), "a?b?");
    // Invalid input is marked per byte: FF never occurs in UTF-8, and E9 opens a sequence that the
    // end cuts off.
    EXPECT_EQ(ConvertText("ok\xFF\xE9", "UTF-8", "UTF-8"), "ok??");
    // An unknown character set hands the text back unchanged instead of failing or emptying it.
    EXPECT_EQ(ConvertText("same", "NO-SUCH-CHARSET", "UTF-8"), "same");
}

TEST(LinuxLocale, UnicodeAndCLocalesPassTextThrough) {
    EXPECT_TRUE(IsPassThroughCodeset("UTF-8"));
    EXPECT_TRUE(IsPassThroughCodeset("utf8"));
    EXPECT_TRUE(IsPassThroughCodeset("ANSI_X3.4-1968"));
    EXPECT_FALSE(IsPassThroughCodeset("GB18030"));
    EXPECT_FALSE(IsPassThroughCodeset("ISO-8859-1"));
    LinuxBackend backend;
    for (const char* locale : {"C", "C.UTF-8"}) {
        ScopedEnv all("LC_ALL", locale);
        EXPECT_EQ(backend.ToSystemText("/home/李/镜像.imgc"), "/home/李/镜像.imgc") << locale;
        EXPECT_EQ(backend.FromSystemText("/home/李/镜像.imgc"), "/home/李/镜像.imgc") << locale;
    }
}

TEST(LinuxLocale, RegionalFormatsOfTheCLocale) {
    ScopedEnv all("LC_ALL", "C");
    LinuxBackend backend;
    EXPECT_EQ(backend.DecimalSeparator(), ".");
    EXPECT_TRUE(HasShape(backend.LocalTimestamp(), "99/99/99 99:99:99"))
        << backend.LocalTimestamp();
    // A locale that is not installed reads as the C locale.
    ScopedEnv missing("LC_ALL", "xx_NO.NONE");
    // This second ScopedEnv overrides LC_ALL while the first is still in scope.
    EXPECT_EQ(backend.DecimalSeparator(), ".");
}

}  // namespace
}  // namespace platix
