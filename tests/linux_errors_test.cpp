#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "device/device_io.h"
#include "device/linux/linux_errors.h"
#include "support/scoped_env.h"

namespace platix {
namespace {

TEST(LinuxErrors, ErrnoMapsToWin32Codes) {
    struct Case {
        int err;
        std::uint32_t code;
    };
    const Case cases[] = {
        {ENOENT, 2},   {ENOTDIR, 3},    {EACCES, 5},      {EPERM, 5},     {EBUSY, 32},  {EWOULDBLOCK, 32},
        {ENOSPC, 112}, {EDQUOT, 112},   {EROFS, 19},      {EIO, 1117},    {ENODEV, 55}, {ENXIO, 55},
        {ENOMEDIUM, 55}, {EINVAL, 87},  {ENOTTY, 1},      {EOPNOTSUPP, 1}, {EEXIST, 80}, {ENAMETOOLONG, 206},
        {EBADF, 6},    {EFBIG, 31},     {ETIMEDOUT, 31},  {EMFILE, 31},   {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Win32FromErrno(c.err), c.code) << "errno " << c.err;
}

// Message texts in the C locale, whose strerror texts are fixed.
class LinuxErrorMessages : public ::testing::Test {
private:
    testing::ScopedEnv locale_{"LC_ALL", "C"};
};

TEST_F(LinuxErrorMessages, TextIsThatOfTheErrnoTheCodeCameFrom) {
    EXPECT_EQ(MessageForCode(2, ENOENT), "找不到文件或文件夹");
    EXPECT_EQ(MessageForCode(5, EPERM), "不允许此操作");
    EXPECT_EQ(MessageForCode(5, EISDIR), "这是一个文件夹, 不是文件");
    EXPECT_EQ(MessageForCode(5, 0), "拒绝访问");  // origin unknown: the usual errno
    EXPECT_EQ(MessageForCode(31, EFBIG), "文件太大");
    EXPECT_EQ(MessageForCode(183, 0), "文件已存在");
    // An errno without a text of the program's own keeps the system's.
    EXPECT_EQ(MessageForCode(31, ECHILD), "No child processes");
}

// The failures the program meets read in Chinese whatever the locale, and keep
// their codes.
TEST_F(LinuxErrorMessages, TheFailuresTheProgramMeetsHaveChineseTexts) {
    const struct {
        int err;
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {ENOENT, 2, "找不到文件或文件夹"},
        {ENOTDIR, 3, "路径中的一部分不是文件夹"},
        {EACCES, 5, "拒绝访问"},
        {EISDIR, 5, "这是一个文件夹, 不是文件"},
        {EROFS, 19, "只读文件系统, 无法写入"},
        {EBUSY, 32, "文件或设备正被其他程序使用"},
        {EWOULDBLOCK, 32, "文件或设备正被其他程序使用"},
        {ENODEV, 55, "设备不存在或已被移除"},
        {ENXIO, 55, "设备不存在或已被移除"},
        {ENOMEDIUM, 55, "驱动器中没有介质"},
        {ENOSPC, 112, "设备上没有空间"},
        {EDQUOT, 112, "超出磁盘配额"},
        {ENAMETOOLONG, 206, "文件名太长"},
        {EIO, 1117, "无法纠正的错误"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Win32FromErrno(c.err), c.code) << "errno " << c.err;
        EXPECT_EQ(MessageForCode(Win32FromErrno(c.err), c.err), c.text) << "errno " << c.err;
    }
}

TEST_F(LinuxErrorMessages, Code1117NeverAsksTheSystemAndUnknownCodesReadAsANumber) {
    EXPECT_EQ(MessageForCode(1117, EIO), "无法纠正的错误");
    EXPECT_EQ(MessageForCode(1117, 0), "无法纠正的错误");
    EXPECT_EQ(MessageForCode(1234, 0), "错误 1234");
}

// Every code the backend can give reads as a Chinese reason, also where the errno
// behind it is lost (the code was set on another thread): never a bare number.
TEST_F(LinuxErrorMessages, EveryCodeOfTheBackendHasAChineseText) {
    for (int err = 0; err < 134; ++err) {
        const std::uint32_t code = Win32FromErrno(err);
        if (code == kErrorSuccess) continue;
        const std::string text = MessageForCode(code, 0);
        EXPECT_EQ(text.find("错误 "), std::string::npos) << "errno " << err << ": " << text;
        EXPECT_TRUE(!text.empty() && static_cast<unsigned char>(text[0]) >= 0xE0) << "errno " << err << ": " << text;
    }
    EXPECT_EQ(MessageForCode(31, 0), "连到系统上的设备没有发挥作用");
    EXPECT_EQ(MessageForCode(112, 0), "设备上没有空间");
    // The errors of a device or file system that went away mid-copy.
    EXPECT_EQ(MessageForCode(31, ENOTCONN), "设备或文件系统已断开连接");
}

}  // namespace
}  // namespace platix
