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

TEST(WindowsErrorsTest, MessagesComeFromTheSystemTable) {
    EXPECT_FALSE(SystemMessageText(kErrorAccessDenied).empty());
    EXPECT_NE(SystemMessageText(kErrorAccessDenied), "错误 5");
    EXPECT_EQ(SystemMessageText(0x2000FFFFu), "错误 536936447");
}

}  // namespace
}  // namespace platix
