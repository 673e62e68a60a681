// The event log and the text formatting shared by the dialogs, the catalogue and
// the copy engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "shell/app_state.h"

namespace platix {

// Appends "timestamp + three blanks + text" to the log.
void LogLine(AppState& app, std::string_view text);
// Appends a line as it stands, without a timestamp.
void LogRawLine(AppState& app, std::string_view text);

// Shows the error through the front end, then ends the process.
[[noreturn]] void FatalError(AppState& app, const std::string& text, const std::string& caption);

// 12345 -> "12,345"; values of four digits or fewer stay as they are.
std::string FormatThousands(std::int64_t value);
// Decimal units: "512 字节", "99.99 KB", "1234.56 KB", "9.99 MB", "10 GB".
std::string FormatSize(std::int64_t bytes);
// Same, with an explicit decimal separator.
std::string FormatSize(std::int64_t bytes, std::string_view decimalSeparator);
// The shortest general form of a value (up to 15 significant digits) with the given
// decimal separator.
std::string FormatGeneral(double value, std::string_view decimalSeparator);
// The system's message for an error code, trailing blanks, control characters and
// full stops removed; 1117 is "无法纠正的错误".
std::string ErrorText(std::uint32_t code);

}  // namespace platix
