// The device-installation library of every Windows binds with the whole list; here
// no skip is allowed, as a missing library would stop the program at start-up.
#include <gtest/gtest.h>

#include "device/device_io.h"
#include "device/library_binding.h"

namespace platix {
namespace {

TEST(WindowsLibraryTest, SetupApiLoadsAndEveryNameResolves) {
    EXPECT_STREQ(kDeviceLibraryName, "setupapi.dll");
    LibraryBinding binding;
    ASSERT_TRUE(BindSetupApi(binding));
    ASSERT_EQ(binding.EntryPoints.size(), DeviceLibraryEntryPoints().size());
    for (std::size_t i = 0; i < binding.EntryPoints.size(); ++i)
        EXPECT_NE(binding.EntryPoints[i], nullptr) << DeviceLibraryEntryPoints()[i];
    ReleaseLibrary(binding);
    EXPECT_FALSE(SetupApiBound(binding));
}

TEST(WindowsLibraryTest, UnknownLibrariesAndNamesAreNotFound) {
    EXPECT_EQ(OpenSystemLibrary("platix-no-such-library.dll"), kNoLibrary);
    const LibraryHandle kernel = OpenSystemLibrary("kernel32.dll");
    ASSERT_NE(kernel, kNoLibrary);
    EXPECT_NE(SystemLibrarySymbol(kernel, "CreateFileW"), nullptr);
    EXPECT_EQ(SystemLibrarySymbol(kernel, "PlatixNoSuchFunction"), nullptr);
    CloseSystemLibrary(kernel);
    EXPECT_TRUE(SystemInterfacesPresent());
}

}  // namespace
}  // namespace platix
