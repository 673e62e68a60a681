#include "device/linux/linux_errors.h"

#include <cerrno>
#include <cstring>

#include "device/device_io.h"
#include "device/linux/linux_locale.h"

namespace platix {

namespace {

constexpr std::uint32_t kErrorPathNotFound = 3;

struct ErrnoMapping {
    int err;
    std::uint32_t code;
};

// The first row of a code is its typical errno (used for message texts).
constexpr ErrnoMapping kErrnoTable[] = {
    {0, kErrorSuccess},
    {ENOENT, kErrorFileNotFound},
    {ENOTDIR, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied},
    {EPERM, kErrorAccessDenied},
    {EISDIR, kErrorAccessDenied},  // a folder is not a file to open or delete
    {EBUSY, kErrorSharingViolation},
    {EWOULDBLOCK, kErrorSharingViolation},  // a conflicting flock
    {ENOSPC, kErrorDiskFull},
    {EDQUOT, kErrorDiskFull},
    {EROFS, kErrorWriteProtect},
    {EIO, kErrorIoDevice},
    {ENODEV, kErrorDevNotExist},
    {ENXIO, kErrorDevNotExist},
    {ENOMEDIUM, kErrorDevNotExist},
    {EINVAL, kErrorInvalidParameter},
    {ENOTTY, kErrorInvalidFunction},
    {EOPNOTSUPP, kErrorInvalidFunction},
    {EEXIST, kErrorFileExists},
    {EEXIST, kErrorAlreadyExists},
    {ENAMETOOLONG, kErrorFilenameExcedRange},
    {EBADF, kErrorInvalidHandle},
};

}  // namespace

std::uint32_t Win32FromErrno(int err) {
    for (const ErrnoMapping& m : kErrnoTable) {
        if (m.err == err) return m.code;
    }
    return kErrorGenFailure;
}

int TypicalErrnoFor(std::uint32_t code) {
    for (const ErrnoMapping& m : kErrnoTable) {
        if (m.code == code) return m.err;
    }
    return 0;
}

std::string MessageForCode(std::uint32_t code, int err) {
    if (code == kErrorIoDevice) return "无法纠正的错误";
    if (err == 0) err = TypicalErrnoFor(code);
    if (err == 0 && code != kErrorSuccess) return "错误 " + std::to_string(code);
    // The message catalogue is read in the locale's own character set.
    UserLocale messages(LC_MESSAGES_MASK | LC_CTYPE_MASK);
    const char* text = strerror_l(err, messages.get());
    return SystemToProgramText(text ? text : "");
}

}  // namespace platix
