// The formatting of numbers and byte sizes shared by the dialogs, the catalogue
// and the copy engine. Pure text work: the system's decimal separator is added
// by FormatSize(bytes) in device/error_text.h.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace platix {

// 12345 -> "12,345"; values of four digits or fewer stay as they are.
std::string FormatThousands(std::int64_t value);
// Decimal units with the given decimal separator: "512 字节", "99.99 KB",
// "1234.56 KB", "9.99 MB", "10 GB".
std::string FormatSize(std::int64_t bytes, std::string_view decimalSeparator);
// The shortest general form of a value (up to 15 significant digits) with the given
// decimal separator.
std::string FormatGeneral(double value, std::string_view decimalSeparator);
// A speed in MB/s with one decimal (halves away from zero) and the given decimal
// separator, followed by " MB/s".
std::string FormatSpeed(double megabytesPerSecond, std::string_view decimalSeparator);
// A catalogue's text with "{1}", "{2}", ... replaced by `values` in that order (a
// translation may order them otherwise); a number beyond the values stays as it is.
std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);

}  // namespace platix
