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
    {ENOSPC, "设备上没有空间"},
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
    {EINTR, "操作被中断"},
    {EFAULT, "地址无效"},
    {ESPIPE, "无法在此设备上定位"},
    {EXDEV, "不能在两个文件系统之间改名"},
    {ENOTEMPTY, "文件夹不是空的"},
    {EMLINK, "链接太多"},
    {ETXTBSY, "文件正被执行, 无法写入"},
    {ENOTBLK, "需要块设备"},
    {EOVERFLOW, "数值超出范围"},
    {ENOLCK, "没有可用的锁"},
    {EPIPE, "管道已断开"},
    {ENOTCONN, "设备或文件系统已断开连接"},
    {ESTALE, "文件句柄已失效"},
    {EREMOTEIO, "远程输入/输出错误"},
    {EUCLEAN, "文件系统结构已损坏, 需要修复"},
    {EBADMSG, "数据已损坏"},
    {ENODATA, "没有可用的数据"},
    {ECANCELED, "操作已取消"},
    {ENOSYS, "系统不支持此功能"},
    {ENOBUFS, "系统资源暂时不足"},
};

// Texts by code, for a code whose errno is not known (set on another thread, or
// one that no errno of the table stands for first).
struct CodeText {
    std::uint32_t code;
    const char* text;
};
constexpr CodeText kCodeTexts[] = {
    {kErrorGenFailure, "连到系统上的设备没有发挥作用"},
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
    if (err == 0 && code != kErrorSuccess) {
        for (const CodeText& own : kCodeTexts)
            if (own.code == code) return own.text;
        return "错误 " + std::to_string(code);
    }
    for (const ErrnoText& own : kErrnoTexts)
        if (own.err == err) return own.text;
    // The message catalogue is read in the locale's own character set.
    UserLocale messages(LC_MESSAGES_MASK | LC_CTYPE_MASK);
    const char* text = strerror_l(err, messages.get());
    return SystemToProgramText(text ? text : "");
}

}  // namespace platix
