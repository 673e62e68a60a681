// Remembered values: one small file per value in the user's settings folder.
#pragma once

#include <string>

namespace platix {

inline constexpr const char* kAgreementFileSuffix = ".agreement";
inline constexpr const char* kSourceDiskIndexFile = "/Platix.sourcedisk.index";
inline constexpr const char* kSourceDiskFilePathFile = "/Platix.sourcedisk.filepath";
inline constexpr const char* kOpenDialogDirFile = "/Platix.opendialog.dir";
inline constexpr const char* kOpenDialogFilterIndexFile = "/Platix.opendialog.filterindex";
inline constexpr const char* kSaveDialogDirFile = "/Platix.savedialog.dir";
inline constexpr const char* kSaveDialogFilterIndexFile = "/Platix.savedialog.filterindex";
// "1": compressed images are made by the exact encoder, bit for bit as earlier
// versions made them; anything else: the fast level, the default. The file of the
// earlier fast-level box ("/Platix.fastlevel") is no longer read: its "1" is now the
// default, and its "0" was that box's first state, not a wish for the exact encoder.
inline constexpr const char* kExactLevelFile = "/Platix.exactlevel";
// "1": read the target back after a job and compare it; anything else: off.
inline constexpr const char* kVerifyAfterWriteFile = "/Platix.verify";
// "1": a disk is copied sector by sector, free space included; anything else: only
// what its file systems use.
inline constexpr const char* kAllSectorsFile = "/Platix.allsectors";
// "1": after a job onto a larger disk, its last partition and file system are
// extended to the disk's end (only where the box is usable).
inline constexpr const char* kGrowLastFile = "/Platix.growlast";
// The size the user gave the source (target) dialog, "900x420" in unscaled pixels.
inline constexpr const char* kSourceDialogSizeFile = "/Platix.sourcedialog.size";
inline constexpr const char* kTargetDialogSizeFile = "/Platix.targetdialog.size";

// The settings folder, asked for afresh on every call; no trailing separator.
std::string SettingsDir();
// SettingsDir() + name, e.g. SettingsPath(kSourceDiskIndexFile).
std::string SettingsPath(const std::string& name);
// "/Platix.1.20.agreement"
std::string AgreementFileName();

// The file's bytes as the system's 8-bit text; empty when missing or not openable
// for reading and writing.
std::string ReadSettingFile(const std::string& path);
// Creates or empties the file and writes the value; silently stores nothing on failure.
void WriteSettingFile(const std::string& path, const std::string& value);

// The same with conversion between program text and the system's 8-bit text.
std::string ReadSetting(const std::string& name);
void WriteSetting(const std::string& name, const std::string& value);
// A stored decimal integer; false when the text is not one.
bool ParseSettingInteger(const std::string& text, long long& value);

}  // namespace platix
