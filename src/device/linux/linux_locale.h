// The user's regional settings and character set, read from the environment's
// locale (LANG, LC_*) without changing the process's global locale.
#pragma once

#include <locale.h>

#include <ctime>
#include <string>
#include <string_view>

namespace platix {

// The user's locale for the given categories (LC_NUMERIC_MASK, ...); the "C"
// locale when the environment names one that is not installed.
class UserLocale {
public:
    explicit UserLocale(int categoryMask);
    ~UserLocale();
    UserLocale(const UserLocale&) = delete;
    UserLocale& operator=(const UserLocale&) = delete;
    locale_t get() const { return locale_; }

private:
    locale_t locale_;
};

std::string UserDecimalSeparator();
// Short date, one blank, long time ("%x %X") of `when` in local time.
std::string UserTimestamp(std::time_t when);
// The character set of the user's text (nl_langinfo CODESET), e.g. "UTF-8".
std::string UserCodeset();
// True when text in `codeset` passes through unchanged: UTF-8, and the plain
// ASCII of the C locale, whose bytes Linux passes through as they are.
bool IsPassThroughCodeset(std::string_view codeset);

// Converts with iconv; a character the target cannot hold, or an invalid
// sequence, becomes "?". Unknown character sets leave the text as it is.
std::string ConvertText(std::string_view text, const char* toCodeset, const char* fromCodeset);
std::string ProgramToSystemText(std::string_view text);
std::string SystemToProgramText(std::string_view text);

// $XDG_DATA_HOME when set and absolute, else $HOME/.local/share; no trailing
// slash; empty when neither names a folder. Arguments may be null.
std::string DataHomeFolder(const char* xdgDataHome, const char* home);

}  // namespace platix
