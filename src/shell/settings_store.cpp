/*
 * Keeps each remembered value in a small file of its own, converting between program text and the
 * system's 8-bit text on the way. The names begin with a slash and are appended directly to the
 * folder. Failures are not reported: a value that cannot be read comes back empty.
 */
#include "shell/settings_store.h"

#include <charconv>

#include "device/device_io.h"
#include "shell/app_state.h"

namespace platix {

std::string SettingsDir() { return SettingsFolder(); }

std::string SettingsPath(const std::string& name) { return SettingsDir() + name; }

std::string AgreementFileName() { return std::string("/Platix.") + kProductVersion + kAgreementFileSuffix; }

std::string ReadSettingFile(const std::string& path) {
    std::string result;
    // Read and write access on purpose: a read-only file counts as not there.
    const Handle h = OpenDevice(path, kGenericRead | kGenericWrite, kShareRead | kShareWrite, kOpenExisting,
                                kFileAttributeNormal);
    if (h == kInvalidHandle) return result;
    char chunk[128];
    for (;;) {
        const std::int64_t n = ReadDevice(h, chunk, sizeof chunk);
        // The end of the file and a read error both stop here, so an error returns what was read
        // so far.
        if (n <= 0) break;
        result.append(chunk, static_cast<std::size_t>(n));
    }
    CloseDevice(h);
    return result;
}

void WriteSettingFile(const std::string& path, const std::string& value) {
    // The old contents are gone once this succeeds; an empty value leaves an empty file, which
    // reads back like a missing one.
    const Handle h = OpenDevice(path, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    if (h == kInvalidHandle) return;
    if (!value.empty()) WriteDevice(h, value.data(), static_cast<std::int64_t>(value.size()));
    FlushDevice(h);
    CloseDevice(h);
}

std::string ReadSetting(const std::string& name) {
    const std::string dir = SettingsDir();
    if (dir.empty()) return {};
    return FromSystemText(ReadSettingFile(dir + name));
}

void WriteSetting(const std::string& name, const std::string& value) {
    const std::string dir = SettingsDir();
    // Without the empty test, "/Platix.verify" would be a path in the root folder.
    if (dir.empty() || !MakeFolder(dir)) return;
    WriteSettingFile(dir + name, ToSystemText(value));
}

bool ParseSettingInteger(const std::string& text, long long& value) {
    if (text.empty()) return false;
    const char* first = text.data();
    const char* last = first + text.size();
    // std::from_chars does not accept a leading plus sign.
    if (*first == '+') ++first;
    auto [ptr, ec] = std::from_chars(first, last, value);
    // The whole text must be used up: "12 " fails, though value already holds 12.
    return ec == std::errc() && ptr == last;
}

}  // namespace platix
