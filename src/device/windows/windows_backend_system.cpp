// Disks, volumes, texts, the user's settings folder and rights as Windows reports them.
#include "device/windows/windows_system.h"
#include <shlobj.h>

#include "device/windows/windows_backend.h"
#include "device/windows/windows_errors.h"
#include "device/windows/windows_text.h"

namespace platix {

namespace {

constexpr DWORD kDriveStringsLength = 1024;

// Text in the ANSI code page to and from program text. With the UTF-8 code page
// (the program's manifest asks for it) both are the same bytes.
std::string ConvertCodePage(std::string_view text, UINT from, UINT to) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text has to return before
    // it.
    if (text.empty() || from == to) return std::string(text);
    const int size = static_cast<int>(text.size());
    // Each direction takes two calls, one to measure and one to fill. The length is passed
    // explicitly, so no terminating null is counted or ends up in the result.
    const int wideLength = MultiByteToWideChar(from, 0, text.data(), size, nullptr, 0);
    if (wideLength <= 0) return {};
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(from, 0, text.data(), size, wide.data(), wideLength);
    // A character the target code page lacks is replaced rather than failing the call, so text
    // converted to the ANSI code page may not come back the same.
    const int length = WideCharToMultiByte(to, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string result(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(to, 0, wide.data(), wideLength, result.data(), length, nullptr, nullptr);
    return result;
}

// The identity of an existing file: volume serial number and file index.
bool FileIdentity(const std::string& path, BY_HANDLE_FILE_INFORMATION& info) {
    const std::wstring name = SystemPath(path);
    // No data access and every sharing allowed: asking never disturbs an opener.
    const HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // Backup semantics let the open succeed on folders too, so two names of one folder can be
    // compared like two names of a file.
    if (h == INVALID_HANDLE_VALUE) return false;
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    return ok;
}

}  // namespace

std::vector<std::string> WindowsBackend::LogicalDrives() {
    std::vector<std::string> roots;
    wchar_t buffer[kDriveStringsLength] = {};
    const DWORD length = GetLogicalDriveStringsW(kDriveStringsLength, buffer);
    // When the buffer is too small the call returns the size it needs instead of the length
    // written; both that and a failure give an empty list.
    if (length == 0 || length >= kDriveStringsLength) return roots;
    for (DWORD i = 0; i < length && buffer[i] != L'\0';) {
        const std::wstring root(buffer + i);
        roots.push_back(FromWide(root));
        i += static_cast<DWORD>(root.size()) + 1;
    }
    return roots;
}

std::string WindowsBackend::PhysicalDrivePath(std::uint32_t n) {
    return "\\\\.\\PhysicalDrive" + std::to_string(n);
}

std::string WindowsBackend::ToSystemText(std::string_view text) { return ConvertCodePage(text, CP_UTF8, GetACP()); }

std::string WindowsBackend::FromSystemText(std::string_view text) {
    return ConvertCodePage(text, GetACP(), CP_UTF8);
}

std::string WindowsBackend::SettingsFolder() {
    wchar_t* folder = nullptr;
    std::string result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder)) &&
        folder != nullptr)
        result = FromWide(folder);
    // The shell allocates the string and leaves freeing it to the caller, whether or not the call
    // succeeded.
    if (folder != nullptr) CoTaskMemFree(folder);
    while (result.size() > 3 && (result.back() == '\\' || result.back() == '/')) result.pop_back();
    return result;
}

bool WindowsBackend::MakeFolder(const std::string& path) {
    if (path.empty()) return false;
    // For \\?\C:\a\b the loop meets the parts \, \\? and \\?\C:, which the test below skips
    // because they are not folders to create, then creates \\?\C:\a. The last folder has no
    // backslash after it and is made after the loop.
    const std::wstring name = SystemPath(path);
    // Each missing folder on the way, from the outermost; existing ones are fine.
    for (std::size_t at = name.find(L'\\', 1); at != std::wstring::npos; at = name.find(L'\\', at + 1)) {
        const std::wstring part = name.substr(0, at);
        if (part.size() > 2 && part.back() != L':' && part.back() != L'?' && part.back() != L'.')
            CreateDirectoryW(part.c_str(), nullptr);
    }
    // The result is ignored because the call also fails when the folder already exists. The
    // attributes decide instead: an existing folder counts as success, a file of that name does
    // not.
    CreateDirectoryW(name.c_str(), nullptr);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string WindowsBackend::TemporaryFolder() {
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    std::string result = length > 0 && length <= MAX_PATH ? FromWide(folder) : std::string(".");
    while (result.size() > 3 && (result.back() == '\\' || result.back() == '/')) result.pop_back();
    return result;
}

bool WindowsBackend::FreeBytes(const std::string& path, std::int64_t& free) {
    ULARGE_INTEGER available{};
    // The first figure is what the calling user may still use, which a quota can make smaller than
    // the free space of the volume.
    if (!GetDiskFreeSpaceExW(SystemPath(path).c_str(), &available, nullptr, nullptr)) {
        // Inside the class this is the backend's own SetLastError, so the system's code goes into
        // the program's per-thread error without passing through ProgramErrorCode.
        SetLastError(::GetLastError());
        return false;
    }
    free = static_cast<std::int64_t>(available.QuadPart);
    return true;
}

std::string WindowsBackend::DecimalSeparator() {
    wchar_t separator[8] = {};
    // The returned count includes the null: a comma gives 2, an empty separator 1 and a failure 0.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) <= 1) return ".";
    return FromWide(separator);
}

std::string WindowsBackend::LocalTimestamp() {
    SYSTEMTIME now;
    // Date and time are formatted from this one reading, so they cannot fall on either side of
    // midnight.
    GetLocalTime(&now);
    wchar_t date[96] = {};
    wchar_t time[96] = {};
    GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &now, nullptr, date, 96, nullptr);
    GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &now, nullptr, time, 96);
    return FromWide(date) + " " + FromWide(time);
}

bool WindowsBackend::IsTerminal(int stream) {
    static constexpr DWORD kStandard[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    if (stream < 0 || stream > 2) return false;
    const HANDLE h = GetStdHandle(kStandard[stream]);
    DWORD mode = 0;
    // Other character devices, such as NUL, have the same file type; only a console answers
    // GetConsoleMode.
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR &&
           GetConsoleMode(h, &mode) != 0;
}

std::string WindowsBackend::CanonicalPath(const std::string& path) {
    if (IsDevicePath(path)) return path;
    const std::wstring name = SystemPath(path);
    const HANDLE h = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return path;
    std::wstring final(1024, L'\0');
    DWORD length = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
    // A short buffer makes the call return the needed size with its null: a path of 1,500
    // characters returns 1,501, and the second call then succeeds with 1,500. If that one does not
    // fit or fails, the path is returned as it was given.
    if (length >= final.size()) {
        final.assign(length + 1, L'\0');
        length = GetFinalPathNameByHandleW(h, final.data(), static_cast<DWORD>(final.size()), VOLUME_NAME_DOS);
    }
    CloseHandle(h);
    if (length == 0 || length >= final.size()) return path;
    // \\?\UNC\server\share becomes \\server\share. A drive path loses its four-character prefix
    // only below 264 characters, which leaves at most 259, the longest that fits MAX_PATH with its
    // null.
    final.resize(length);
    // The long form only where the name needs it.
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        final = L"\\\\" + final.substr(8);
    else if (final.rfind(L"\\\\?\\", 0) == 0 && final.size() < MAX_PATH + 4)
        final = final.substr(4);
    return FromWide(final);
}

// Identity is asked first because hard links and differently spelled paths can name one file.
// Names are compared only when at least one of the two cannot be opened.
bool WindowsBackend::SameFile(const std::string& a, const std::string& b) {
    BY_HANDLE_FILE_INFORMATION ia{}, ib{};
    if (FileIdentity(a, ia) && FileIdentity(b, ib))
        return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
               ia.nFileIndexLow == ib.nFileIndexLow;
    // A name that does not exist (yet) can only be compared by name, without
    // regard to letter case as the file systems of Windows do.
    return CompareStringOrdinal(ToWide(CanonicalPath(a)).c_str(), -1, ToWide(CanonicalPath(b)).c_str(), -1,
                                TRUE) == CSTR_EQUAL;
}

bool WindowsBackend::HasAdministratorRights() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    // Elevation belongs to the process, not the account: an administrator's program started
    // without elevation gets false.
    TOKEN_ELEVATION elevation{};
    DWORD returned = 0;
    const bool elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &returned) && elevation.TokenIsElevated;
    CloseHandle(token);
    return elevated;
}

}  // namespace platix
