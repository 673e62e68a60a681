// Program text is UTF-8; the windows speak UTF-16.
#pragma once

#include <string>

namespace platix::win32 {

std::wstring Wide(const std::string& text);
std::string Utf8(const std::wstring& text);

}  // namespace platix::win32
