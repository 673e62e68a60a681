// The system's codes as the copy loop acts on them.
#include <gtest/gtest.h>

#include "device/device_io.h"
#include "device/windows/windows_errors.h"

namespace platix {
namespace {

TEST(WindowsErrorsTest, CodesMapAsTheCopyLoopExpects) {
    struct Case {
        std::uint32_t system;
        FailedCall call;
        std::uint32_t program;
    };
    const Case cases[] = {
        // An unplugged disk is a device that is gone, whatever the call.
        {1167, FailedCall::Read, kErrorDevNotExist},
        {1167, FailedCall::Write, kErrorDevNotExist},
        {1167, FailedCall::Other, kErrorDevNotExist},
        {55, FailedCall::Read, kErrorDevNotExist},
        // Past the end of a disk: a read has reached the end, a write has no room.
        {27, FailedCall::Read, kErrorSuccess},
        {38, FailedCall::Read, kErrorSuccess},
        {27, FailedCall::Write, kErrorDiskFull},
        {38, FailedCall::Write, kErrorDiskFull},
        // A rename onto an existing name.
        {80, FailedCall::Rename, kErrorAlreadyExists},
        {183, FailedCall::Rename, kErrorAlreadyExists},
        // Everything else passes unchanged.
        {kErrorIoDevice, FailedCall::Read, kErrorIoDevice},
        {kErrorSharingViolation, FailedCall::Other, kErrorSharingViolation},
        {kErrorAccessDenied, FailedCall::Write, kErrorAccessDenied},
        {80, FailedCall::Other, 80},
        {27, FailedCall::Other, 27},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProgramErrorCode(c.system, c.call), c.program)
            << c.system << " in call " << static_cast<int>(c.call);
}

TEST(WindowsErrorsTest, CommonCodesSpeakChineseOthersComeFromTheSystemTable) {
    const struct {
        std::uint32_t code;
        const char* text;
    } own[] = {
        {kErrorFileNotFound, "找不到文件或文件夹"}, {3, "找不到文件或文件夹"},
        {kErrorAccessDenied, "拒绝访问"},          {kErrorSharingViolation, "文件或设备正被其他程序使用"},
        {kErrorDiskFull, "磁盘空间不足"},          {kErrorIoDevice, "无法纠正的错误"},
        {50, "此设备不支持该操作"},                {kErrorDevNotExist, "设备不存在或已被移除"},
    };
    for (const auto& c : own) EXPECT_EQ(SystemMessageText(c.code), c.text) << c.code;
    // ERROR_BAD_FORMAT is no failure of disk work: the system's own words.
    const std::string system = SystemMessageText(11);
    EXPECT_FALSE(system.empty());
    EXPECT_NE(system, "错误 11");
    EXPECT_EQ(SystemMessageText(0x2000FFFFu), "错误 536936447");
}

}  // namespace
}  // namespace platix
