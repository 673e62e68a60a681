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

// The program's own texts for the failures it meets, in place of the system's
// (which would read English inside Chinese lines). Other errno values keep the
// system's text.
struct ErrnoText {
    int err;
    const char* text;
};
constexpr ErrnoText kErrnoTexts[] = {
    {ENOENT, "找不到文件或文件夹"},
    {ENOTDIR, "路径中的一部分不是文件夹"},
    {EACCES, "拒绝访问"},
    {EPERM, "不允许此操作"},
    {EISDIR, "这是一个文件夹, 不是文件"},
    {EBUSY, "文件或设备正被其他程序使用"},
    {EWOULDBLOCK, "文件或设备正被其他程序使用"},
    {ENOSPC, "磁盘空间不足"},
    {EDQUOT, "超出磁盘配额"},
    {EROFS, "只读文件系统, 无法写入"},
    {EIO, "输入/输出错误"},
    {ENODEV, "设备不存在或已被移除"},
    {ENXIO, "设备不存在或已被移除"},
    {ENOMEDIUM, "驱动器中没有介质"},
    {EINVAL, "参数无效"},
    {ENOTTY, "此设备不支持该操作"},
    {EOPNOTSUPP, "此设备不支持该操作"},
    {EEXIST, "文件已存在"},
    {ENAMETOOLONG, "文件名太长"},
    {EBADF, "无效的句柄"},
    {EFBIG, "文件太大"},
    {ETIMEDOUT, "设备响应超时"},
    {ENOMEM, "内存不足"},
    {EMFILE, "打开的文件太多"},
    {ENFILE, "打开的文件太多"},
    {ELOOP, "链接层数太多"},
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
    for (const ErrnoText& own : kErrnoTexts)
        if (own.err == err) return own.text;
    // The message catalogue is read in the locale's own character set.
    UserLocale messages(LC_MESSAGES_MASK | LC_CTYPE_MASK);
    const char* text = strerror_l(err, messages.get());
    return SystemToProgramText(text ? text : "");
}

}  // namespace platix
