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
    EXPECT_EQ(MessageForCode(2, ENOENT), "No such file or directory");
    EXPECT_EQ(MessageForCode(5, EPERM), "Operation not permitted");
    EXPECT_EQ(MessageForCode(5, 0), "Permission denied");  // origin unknown: the usual errno
    EXPECT_EQ(MessageForCode(31, EFBIG), "File too large");
    EXPECT_EQ(MessageForCode(183, 0), "File exists");
}

TEST_F(LinuxErrorMessages, Code1117NeverAsksTheSystemAndUnknownCodesReadAsANumber) {
    EXPECT_EQ(MessageForCode(1117, EIO), "无法纠正的错误");
    EXPECT_EQ(MessageForCode(1117, 0), "无法纠正的错误");
    EXPECT_EQ(MessageForCode(31, 0), "错误 31");
    EXPECT_EQ(MessageForCode(1234, 0), "错误 1234");
}

}  // namespace
}  // namespace platix
