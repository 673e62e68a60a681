/*
 * Supplies the system's decimal separator to the size formatter and turns error codes into
 * messages without trailing punctuation.
 */
#include "device/error_text.h"

#include "device/device_io.h"

namespace platix {

std::string FormatSize(std::int64_t bytes) { return FormatSize(bytes, DecimalSeparator()); }

std::string ErrorText(std::uint32_t code) {
    if (code == kErrorIoDevice) return "无法纠正的错误";
    std::string text = SystemMessage(code);
    while (!text.empty()) {
        // Unsigned, so that UTF-8 bytes from 0x80 up never compare below 0x20.
        const unsigned char last = static_cast<unsigned char>(text.back());
        if (last == ' ' || last == '.' || last < 0x20 || last == 0x7F)
            text.pop_back();
        else
            break;
    }
    return text;
}

}  // namespace platix
