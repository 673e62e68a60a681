#include "device/windows/windows_errors.h"

#include "device/windows/windows_system.h"

#include "device/device_io.h"
#include "device/windows/windows_text.h"

namespace platix {

namespace {

constexpr std::uint32_t kErrorSectorNotFound = 27;
constexpr std::uint32_t kErrorHandleEof = 38;
constexpr std::uint32_t kErrorDeviceNotConnected = 1167;

}  // namespace

std::uint32_t& ThreadLastError() {
    thread_local std::uint32_t code = kErrorSuccess;
    return code;
}

bool IsEndOfDisk(std::uint32_t systemCode) {
    return systemCode == kErrorSectorNotFound || systemCode == kErrorHandleEof;
}

std::uint32_t ProgramErrorCode(std::uint32_t systemCode, FailedCall call) {
    if (systemCode == kErrorDeviceNotConnected) return kErrorDevNotExist;
    if (call == FailedCall::Write && IsEndOfDisk(systemCode)) return kErrorDiskFull;
    if (call == FailedCall::Read && IsEndOfDisk(systemCode)) return kErrorSuccess;
    if (call == FailedCall::Rename && systemCode == kErrorFileExists) return kErrorAlreadyExists;
    return systemCode;
}

std::string SystemMessageText(std::uint32_t code) {
    wchar_t* text = nullptr;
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
