/*
 * Converts between the program's UTF-8 and the system's UTF-16, and shapes path names for Win32
 * calls. Each conversion asks the system for the length first and then fills a string of exactly
 * that size. SystemPath builds on ToWide and passes on its success flag, so a name that is not
 * valid UTF-8 comes back empty with the flag false.
 */
#include "device/windows/windows_text.h"

#include "device/windows/windows_system.h"

namespace platix {

namespace {

// Below this a path works in every call without the long form (a folder leaves
// room for an 8.3 name below it).
constexpr std::size_t kClassicPathLimit = MAX_PATH - 12;

bool StartsWith(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::wstring ToWide(std::string_view utf8, bool* ok) {
    // Set before the empty check: empty input is a success, and only the flag tells it from a
    // failed conversion.
    if (ok != nullptr) *ok = true;
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) {
        if (ok != nullptr) *ok = false;
        return {};
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

std::string FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

bool IsDevicePath(std::string_view path) {
    return path.size() >= 4 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') &&
           path[2] == '.' && (path[3] == '\\' || path[3] == '/');
}

std::wstring SystemPath(const std::string& path, bool* ok) {
    std::wstring wide = ToWide(path, ok);
    // Must precede the slash replacement, because Windows takes the characters after "\\?\"
    // literally.
    if (StartsWith(wide, L"\\\\?\\") || StartsWith(wide, L"\\\\.\\")) return wide;
    for (wchar_t& c : wide)
        if (c == L'/') c = L'\\';
    // MAX_PATH is 260, so the limit is 248: a name of 247 units returns here, one of 248 goes on.
    if (wide.size() < kClassicPathLimit) return wide;
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // The first call's count includes the terminating null, the second's does not, so success is
    // always below `needed`. Otherwise the name is returned without the long form.
    if (length == 0 || length >= needed) return wide;
    full.resize(length);
    if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

}  // namespace platix
