/*
 * Answers questions about the user's number format, date format and character set, and converts
 * text between that character set and UTF-8. Each lookup builds a short-lived UserLocale for just
 * the categories it needs, so no locale state is kept between calls. Both conversion directions
 * ask UserCodeset first, then either copy the text unchanged or hand it to ConvertText, which runs
 * iconv in a loop. DataHomeFolder stands apart and works only on the two strings it is given.
 */
#include "device/linux/linux_locale.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace platix {

UserLocale::UserLocale(int categoryMask) : locale_(newlocale(categoryMask, "", nullptr)) {
    // This second attempt can fail too, so get() may return null and callers test it before use.
    if (locale_ == nullptr) locale_ = newlocale(categoryMask, "C", nullptr);
}

UserLocale::~UserLocale() {
    if (locale_ != nullptr) freelocale(locale_);
}

std::string UserDecimalSeparator() {
    UserLocale numeric(LC_NUMERIC_MASK);
    const char* radix = numeric.get() ? nl_langinfo_l(RADIXCHAR, numeric.get()) : nullptr;
    return radix != nullptr && *radix != '\0' ? SystemToProgramText(radix) : std::string(".");
}

std::string UserTimestamp(std::time_t when) {
    std::tm local{};
    if (localtime_r(&when, &local) == nullptr) return {};
    UserLocale time(LC_TIME_MASK | LC_CTYPE_MASK);
    char text[256];
    std::size_t length = time.get() ? strftime_l(text, sizeof text, "%x %X", &local, time.get())
                                    : std::strftime(text, sizeof text, "%x %X", &local);
    return SystemToProgramText(std::string_view(text, length));
}

std::string UserCodeset() {
    UserLocale ctype(LC_CTYPE_MASK);
    const char* codeset = ctype.get() ? nl_langinfo_l(CODESET, ctype.get()) : nullptr;
    // The string belongs to the locale object; the copy is made before ctype is destroyed.
    return codeset != nullptr ? codeset : "";
}

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Maps ASCII letters only, so the comparison does not depend on a locale.
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool IsUtf8Codeset(std::string_view codeset) {
    return EqualsIgnoringCase(codeset, "UTF-8") || EqualsIgnoringCase(codeset, "UTF8");
}

// Length of the UTF-8 sequence a lead byte starts (1 for a stray byte).
std::size_t Utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF8) return 1;
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

bool IsPassThroughCodeset(std::string_view codeset) {
    return codeset.empty() || IsUtf8Codeset(codeset) || EqualsIgnoringCase(codeset, "ANSI_X3.4-1968") ||
           EqualsIgnoringCase(codeset, "ASCII") || EqualsIgnoringCase(codeset, "US-ASCII");
}

std::string ConvertText(std::string_view text, const char* toCodeset, const char* fromCodeset) {
    iconv_t cd = iconv_open(toCodeset, fromCodeset);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(text);
    const bool fromUtf8 = IsUtf8Codeset(fromCodeset);
    std::string result;
    char buffer[1024];
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    bool flushed = false;
    while (!flushed) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t rc;
        if (inLeft > 0) {
            rc = iconv(cd, &in, &inLeft, &out, &outLeft);
        } else {
            // Ends a stateful encoding's shift sequence.
            rc = iconv(cd, nullptr, nullptr, &out, &outLeft);
            flushed = rc != static_cast<std::size_t>(-1);
        }
        const int err = errno;
        // Output produced before an error or a full buffer is valid, so it is kept before rc is
        // judged.
        result.append(buffer, static_cast<std::size_t>(out - buffer));
        // E2BIG only means the buffer is full: in and inLeft already point at the rest, and the
        // next round starts with an empty buffer.
        if (rc != static_cast<std::size_t>(-1) || err == E2BIG) continue;
        // The closing flush failed; with no input left to skip, another round would get no
        // further.
        if (inLeft == 0) break;
        // A character the target cannot hold, or a broken sequence: one "?".
        std::size_t skip = fromUtf8 ? Utf8SequenceLength(static_cast<unsigned char>(*in)) : 1;
        // A sequence cut off at the end is shorter than its lead byte says: E2 with one byte left
        // gives 3, and subtracting that would wrap inLeft around. A whole E2 82 AC skips 3 bytes
        // and yields one "?", not three.
        if (skip > inLeft) skip = inLeft;
        in += skip;
        inLeft -= skip;
        result.push_back('?');
    }
    iconv_close(cd);
    return result;
}

std::string ProgramToSystemText(std::string_view text) {
    std::string codeset = UserCodeset();
    if (IsPassThroughCodeset(codeset)) return std::string(text);
    return ConvertText(text, codeset.c_str(), "UTF-8");
}

std::string SystemToProgramText(std::string_view text) {
    std::string codeset = UserCodeset();
    if (IsPassThroughCodeset(codeset)) return std::string(text);
    return ConvertText(text, "UTF-8", codeset.c_str());
}

std::string DataHomeFolder(const char* xdgDataHome, const char* home) {
    std::string folder;
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        folder = xdgDataHome;
    } else if (home != nullptr && home[0] != '\0') {
        folder = home;
        while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
        // "/home/u/" becomes "/home/u/.local/share"; for "/" the slash is already there.
        folder += folder == "/" ? ".local/share" : "/.local/share";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace platix
