// Text at the system boundary: UTF-8 in the program, UTF-16 in the Win32 calls.
#pragma once

#include <string>
#include <string_view>

namespace platix {

// Invalid UTF-8 gives an empty result with `ok` false.
std::wstring ToWide(std::string_view utf8, bool* ok = nullptr);
std::string FromWide(std::wstring_view wide);

// The name to hand CreateFileW and its kin. Device names ("\\.\...") and names
// already in the long form ("\\?\...") pass unchanged; any other name gets
// backslashes, and a name too long for the classic limit is made absolute and
// given the long form ("\\?\C:\..." or "\\?\UNC\server\...").
std::wstring SystemPath(const std::string& path, bool* ok = nullptr);

// True for "\\.\" names: disks and volumes, never plain files.
bool IsDevicePath(std::string_view path);

}  // namespace platix
