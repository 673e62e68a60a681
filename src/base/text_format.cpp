/*
 * Turns numbers into display text without consulting the locale: the caller passes the decimal
 * separator. FormatSize cuts the byte count to the digits it wants to show and leaves the printing
 * to FormatGeneral. FormatSpeed rounds on the decimal text itself, and FillPlaceholders puts
 * finished texts into a catalogue sentence.
 */
#include "base/text_format.h"

#include <charconv>
#include <cstddef>
#include <cmath>
#include <string>

namespace platix {

std::string FormatThousands(std::int64_t value) {
    const std::string digits = std::to_string(value);
    if (digits.size() <= 4) return digits;
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    std::size_t k = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        out.insert(out.begin(), *it);
        if (++k % 3 == 0) out.insert(out.begin(), ',');
    }
    // A digit count divisible by three leaves a comma in front: 123456 first becomes ",123,456".
    if (!out.empty() && out.front() == ',') out.erase(out.begin());
    return out;
}

std::string FormatGeneral(double value, std::string_view decimalSeparator) {
    char buffer[64];
    // Locale-independent, so the separator below is the only one that can appear.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string text(buffer, result.ptr);
    if (auto e = text.find('e'); e != std::string::npos) {
        // Not reached for the ranges the program formats; keep a plain form anyway.
        result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        text.assign(buffer, result.ptr);
    }
    // to_chars writes a point whatever the locale, so this is the only character to exchange.
    if (auto dot = text.find('.'); dot != std::string::npos) text.replace(dot, 1, decimalSeparator);
    return text;
}

std::string FormatSize(std::int64_t bytes, std::string_view decimalSeparator) {
    // Sizes are cut, not rounded, by integer division before the conversion to double, which
    // leaves at most two decimals. 12345678 becomes 12340000 and prints as 12.34 MB. Negative
    // counts also take this first branch and print as plain bytes.
    if (bytes < 99999) return std::to_string(bytes) + " 字节";
    if (bytes < 9999999)
        return FormatGeneral(static_cast<double>((bytes / 10) * 10) / 1000.0, decimalSeparator) + " KB";
    if (bytes < 9999999999LL)
        return FormatGeneral(static_cast<double>((bytes / 10000) * 10000) / 1000000.0, decimalSeparator) + " MB";
    return FormatGeneral(static_cast<double>((bytes / 10000000) * 10000000) / 1000000000.0, decimalSeparator) +
           " GB";
}

std::string FormatSpeed(double megabytesPerSecond, std::string_view decimalSeparator) {
    // Shortest exact decimal form first, then one decimal, halves away from zero.
    char text[400];
    // Rounding works on the shortest decimal text because the binary value may lie just below the
    // half: 0.15 is stored slightly under 0.15, yet must give 0.2.
    const auto result = std::to_chars(text, text + sizeof text, megabytesPerSecond, std::chars_format::fixed);
    const std::string_view decimal(text, static_cast<std::size_t>(result.ptr - text));
    const std::size_t dot = decimal.find('.');
    const std::string_view whole = decimal.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : decimal.substr(dot + 1);

    std::string digits(whole);  // the value in tenths
    digits += fraction.empty() ? '0' : fraction[0];
    // The second decimal alone decides the rounding, and the carry runs left through the nines.
    // 9.96 starts as "99" tenths, turns to "00", gains a leading 1 and prints as 10.0.
    if (fraction.size() > 1 && fraction[1] >= '5') {
        std::size_t i = digits.size();
        while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
        if (i == 0)
            digits.insert(digits.begin(), '1');
        else
            ++digits[i - 1];
    }
    std::string out(digits, 0, digits.size() - 1);
    out += decimalSeparator;
    out += digits.back();
    out += " MB/s";
    return out;
}

std::string FillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(text.size() + 32);
    // One pass over the template only: inserted values are not scanned again, so a value that
    // contains "{1}" appears literally.
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "{n}" with a single digit n from 1 to the number of values.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}' && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(text[i + 1] - '1');
            if (n < values.size()) {
                out += *(values.begin() + static_cast<std::ptrdiff_t>(n));
                // Together with the loop's own step this skips the three characters of the
                // placeholder.
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace platix
