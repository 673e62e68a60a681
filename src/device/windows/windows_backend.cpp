// Open and close, deletion and renaming, and the last-error state.
#include "device/windows/windows_backend.h"

#include "device/windows/windows_system.h"

#include "device/windows/windows_calls.h"
#include "device/windows/windows_errors.h"
#include "device/windows/windows_text.h"

namespace platix {

namespace {

// Names the program may create, delete or rename: files, never a device or a folder.
bool IsFileName(const std::string& path, const std::wstring& wide) {
    if (IsDevicePath(path)) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace

Handle WindowsBackend::Open(const std::string& path, std::uint32_t access, std::uint32_t share,
                            std::uint32_t disposition, std::uint32_t flags) {
    bool valid = true;
    const std::wstring name = SystemPath(path, &valid);
    if (!valid || name.empty()) {
        Fail(ERROR_INVALID_NAME);
        return kInvalidHandle;
    }
    // Creating is for files: a disk or a volume is only ever opened as it is.
    if (disposition != kOpenExisting && !IsFileName(path, name)) {
        Fail(kErrorAccessDenied);
        return kInvalidHandle;
    }
    const HANDLE h = CreateFileW(name.c_str(), access, share, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        FailWithSystemError();
        return kInvalidHandle;
    }
    const DWORD openCode = GetLastError();
    // Data moves only to and from files, disks and volumes: a pipe or a console
    // could block or never end.
    if (access != 0 && GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        Fail(kErrorAccessDenied);
        return kInvalidHandle;
    }
    // An existing file replaced by CREATE_ALWAYS says so, as the system does.
    Fail(openCode == ERROR_ALREADY_EXISTS ? kErrorAlreadyExists : kErrorSuccess);
    return static_cast<Handle>(reinterpret_cast<std::intptr_t>(h));
}

void WindowsBackend::Close(Handle h) {
    if (h == kInvalidHandle || h == 0) {
        Fail(kErrorInvalidHandle);
        return;
    }
    EndReadBack(h);
    ForgetVolumeBitmap(h);
    if (CloseHandle(ToSystem(h)))
        Fail(kErrorSuccess);
    else
        FailWithSystemError();
}

bool WindowsBackend::DeleteFile(const std::string& path) {
    bool valid = true;
    const std::wstring name = SystemPath(path, &valid);
    if (!valid || !IsFileName(path, name)) {
        Fail(valid ? kErrorAccessDenied : ERROR_INVALID_NAME);
        return false;
    }
    if (!DeleteFileW(name.c_str())) {
        FailWithSystemError();
        return false;
    }
    Fail(kErrorSuccess);
    return true;
}

namespace {

// Moves file `from` to the name `to` with MoveFileExW's `flags`; never a device or a
// folder.
bool MoveFileTo(const std::string& from, const std::string& to, DWORD flags, FailedCall call) {
    bool validFrom = true, validTo = true;
    const std::wstring source = SystemPath(from, &validFrom);
    const std::wstring target = SystemPath(to, &validTo);
    if (!validFrom || !validTo) {
        Fail(ERROR_INVALID_NAME);
        return false;
    }
    if (!IsFileName(from, source) || IsDevicePath(to)) {
        Fail(kErrorAccessDenied);
        return false;
    }
    if (!MoveFileExW(source.c_str(), target.c_str(), flags)) {
        FailWithSystemError(call);
        return false;
    }
    Fail(kErrorSuccess);
    return true;
}

}  // namespace

// No MOVEFILE_REPLACE_EXISTING: an existing name is never replaced.
bool WindowsBackend::RenameFile(const std::string& from, const std::string& to) {
    return MoveFileTo(from, to, 0, FailedCall::Rename);
}

bool WindowsBackend::ReplaceFile(const std::string& from, const std::string& to) {
    return MoveFileTo(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, FailedCall::Other);
}

bool WindowsBackend::DropCache(Handle h) {
    if (h == kInvalidHandle || h == 0) {
        Fail(kErrorInvalidHandle);
        return false;
    }
    // A disk or a volume opened by its device name is read without the system's
    // file cache.
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(ToSystem(h), &info) == 0 || (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        Fail(kErrorSuccess);
        return true;
    }
    // A file's cached pages cannot be dropped through its handle, and reading them
    // back would prove nothing about the disk: its reads go through a second handle
    // that bypasses the cache from now on.
    EndReadBack(h);
    LARGE_INTEGER zero{};
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(ToSystem(h), zero, &position, FILE_CURRENT)) {
        FailWithSystemError();
        return false;
    }
    const HANDLE twin =
        ReOpenFile(ToSystem(h), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, FILE_FLAG_NO_BUFFERING);
    if (twin == INVALID_HANDLE_VALUE) {
        FailWithSystemError();
        return false;
    }
    // Page-aligned, so every sector size divides its address.
    void* bounce = VirtualAlloc(nullptr, static_cast<SIZE_T>(kMaxSystemTransfer), MEM_COMMIT | MEM_RESERVE,
                                PAGE_READWRITE);
    if (bounce == nullptr) {
        FailWithSystemError();
        CloseHandle(twin);
        return false;
    }
    {
        const std::lock_guard<std::mutex> lock(readBackLock_);
        readBacks_[h] = ReadBack{twin, position.QuadPart, static_cast<std::uint8_t*>(bounce)};
    }
    Fail(kErrorSuccess);
    return true;
}

WindowsBackend::ReadBack* WindowsBackend::FindReadBack(Handle h) {
    const std::lock_guard<std::mutex> lock(readBackLock_);
    if (readBacks_.empty()) return nullptr;
    const auto found = readBacks_.find(h);
    return found == readBacks_.end() ? nullptr : &found->second;
}

void WindowsBackend::EndReadBack(Handle h) {
    ReadBack back;
    {
        const std::lock_guard<std::mutex> lock(readBackLock_);
        const auto found = readBacks_.find(h);
        if (found == readBacks_.end()) return;
        back = found->second;
        readBacks_.erase(found);
    }
    CloseHandle(back.twin);
    VirtualFree(back.bounce, 0, MEM_RELEASE);
}

std::uint32_t WindowsBackend::LastError() { return ThreadLastError(); }

void WindowsBackend::SetLastError(std::uint32_t code) { ThreadLastError() = code; }

std::string WindowsBackend::SystemMessage(std::uint32_t code) { return SystemMessageText(code); }

DeviceBackend& PlatformDeviceBackend() {
    static WindowsBackend backend;
    return backend;
}

}  // namespace platix
