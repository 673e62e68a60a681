/*
 * Translates Windows error numbers twice over, independently: into the code the program acts on,
 * and into a message for the user. The text lookup does not apply the code mapping first, so its
 * table has entries for system codes and for the codes they map to, such as 1167 and 55. The last
 * error is a separate slot for each thread that the functions here do not touch.
 */
#include "device/windows/windows_errors.h"

#include "device/windows/windows_system.h"

#include "device/device_io.h"
#include "device/windows/windows_text.h"

namespace platix {

namespace {

constexpr std::uint32_t kErrorSectorNotFound = 27;
constexpr std::uint32_t kErrorHandleEof = 38;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

// The program's own texts for the failures a disk tool meets, in place of the
// system's, which speak the language of the Windows installation inside the
// program's Chinese lines. They read as the Linux build's texts do.
struct CodeText {
    std::uint32_t code;
    const char* text;
};
constexpr CodeText kOwnTexts[] = {
    {1, "此设备不支持该操作"},
    {2, "找不到文件或文件夹"},
    {3, "找不到文件或文件夹"},
    {4, "打开的文件太多"},
    {5, "拒绝访问"},
    {6, "无效的句柄"},
    {8, "内存不足"},
    {14, "内存不足"},
    {15, "找不到文件或文件夹"},
    {19, "只读介质, 无法写入"},
    {21, "驱动器中没有介质"},
    {23, "输入/输出错误"},
    {32, "文件或设备正被其他程序使用"},
    {33, "文件或设备正被其他程序使用"},
    {50, "此设备不支持该操作"},
    {55, "设备不存在或已被移除"},
    {80, "文件已存在"},
    {87, "参数无效"},
    {112, "磁盘空间不足"},
    {123, "文件名无效"},
    {183, "文件已存在"},
    {206, "文件名太长"},
    {267, "这不是一个文件夹"},
    {1117, "无法纠正的错误"},
    {1167, "设备不存在或已被移除"},
    {1224, "文件或设备正被其他程序使用"},
    {1392, "文件或文件夹已损坏, 无法读取"},
    {1453, "超出磁盘配额"},
};

}  // namespace

std::uint32_t& ThreadLastError() {
    // Callers read and write through the reference, which belongs to the calling thread and must
    // not be passed to another one.
    thread_local std::uint32_t code = kErrorSuccess;
    return code;
}

bool IsEndOfDisk(std::uint32_t systemCode) {
    return systemCode == kErrorSectorNotFound || systemCode == kErrorHandleEof;
}

std::uint32_t ProgramErrorCode(std::uint32_t systemCode, FailedCall call) {
    // Checked before the call kind, so a lost device is never taken for the end of a disk. Code 38
    // then gives success for Read, disk full for Write, and stays 38 for Rename and Other.
    if (systemCode == kErrorDeviceNotConnected) return kErrorDevNotExist;
    if (call == FailedCall::Write && IsEndOfDisk(systemCode)) return kErrorDiskFull;
    if (call == FailedCall::Read && IsEndOfDisk(systemCode)) return kErrorSuccess;
    if (call == FailedCall::Rename && systemCode == kErrorFileExists) return kErrorAlreadyExists;
    return systemCode;
}

std::string SystemMessageText(std::uint32_t code) {
    for (const CodeText& own : kOwnTexts)
        if (own.code == code) return own.text;
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, hence the cast, and
    // LocalFree must release it. IGNORE_INSERTS leaves placeholders like %1 alone, since no
    // arguments are passed.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
        reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message;
    if (length > 0 && text != nullptr) message.assign(text, length);
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
        message.pop_back();
    if (message.empty()) return "错误 " + std::to_string(code);
    return FromWide(message);
}

}  // namespace platix
