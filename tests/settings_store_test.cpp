/*
 * Drives the settings functions against a backend that keeps its files in memory. Each test makes
 * a TestApp first, writes or prepares settings files through it, then checks what ReadSetting
 * returns or which objects the backend holds. The last test needs no files and checks only the
 * number parser.
 */
#include <gtest/gtest.h>

#include "shell/settings_store.h"
#include "support/test_app.h"

namespace platix {
namespace {

using testing::TestApp;

TEST(SettingsStore, WritesAndReadsBackTheExactBytes) {
    TestApp t;
    const std::string longValue(300, 'x');  // more than one 128-byte read
    for (const std::string& value : {std::string("3"), std::string("12"), std::string("/home/李/镜像"), longValue}) {
        WriteSetting(kOpenDialogDirFile, value);
        EXPECT_EQ(ReadSetting(kOpenDialogDirFile), value);
    }
    // Each write replaces the file, so after the loop it holds the last value's 300 bytes alone.
    EXPECT_EQ(t.backend.Object("/settings/Platix.opendialog.dir").data.size(), longValue.size());
}

TEST(SettingsStore, MissingEmptyAndReadOnlyFilesReadAsEmpty) {
    TestApp t;
    EXPECT_EQ(ReadSetting(kSourceDiskIndexFile), "");
    t.backend.AddFile("/settings/Platix.sourcedisk.index");
    EXPECT_EQ(ReadSetting(kSourceDiskIndexFile), "");
    // The backend refuses a read-only file only when write access is asked, so the empty result
    // depends on ReadSetting asking for more than reading.
    t.backend.AddFile("/settings/Platix.savedialog.dir", {'/', 't'}).readOnly = true;
    EXPECT_EQ(ReadSetting(kSaveDialogDirFile), "");
}

TEST(SettingsStore, AFailedCreateStoresNothingQuietly) {
    TestApp t;
    t.backend.FailOpen("/settings/Platix.savedialog.filterindex", kErrorAccessDenied);
    WriteSetting(kSaveDialogFilterIndexFile, "2");
    EXPECT_FALSE(t.backend.Exists("/settings/Platix.savedialog.filterindex"));
}

TEST(SettingsStore, NamesFollowTheVersionAndTheFolderIsAskedEachTime) {
    TestApp t;
    EXPECT_EQ(AgreementFileName(), "/Platix.1.20.agreement");
    EXPECT_EQ(SettingsPath(kSourceDiskIndexFile), "/settings/Platix.sourcedisk.index");
    t.backend.settingsFolder = "/elsewhere";
    EXPECT_EQ(SettingsPath(kSourceDiskIndexFile), "/elsewhere/Platix.sourcedisk.index");
    t.backend.settingsFolder = "";
    WriteSetting(kSourceDiskIndexFile, "1");  // no folder: nothing stored, no crash
    EXPECT_EQ(ReadSetting(kSourceDiskIndexFile), "");
}

TEST(SettingsStore, IntegersParseStrictly) {
    long long v = 0;
    EXPECT_TRUE(ParseSettingInteger("12", v));
    EXPECT_EQ(v, 12);
    EXPECT_TRUE(ParseSettingInteger("-3", v));
    EXPECT_EQ(v, -3);
    // Trailing characters are refused too, and the last value has 20 digits where a 64-bit long
    // long holds at most 19.
    for (const char* bad : {"", "abc", "1\n", "1 ", "99999999999999999999"})
        EXPECT_FALSE(ParseSettingInteger(bad, v)) << bad;
}

}  // namespace
}  // namespace platix
