/*
 * Loads a shared library, looks up a list of names in it and counts how often it was bound. A
 * binding is all or nothing: if the library or one name is missing, it ends with no module, no
 * entry points and a count of 0. Later binds only raise the count, and the library goes with the
 * last release, so binds and releases must pair up. Most tests use the real device library through
 * the memory backend and are skipped where it is not installed.
 */
#include <gtest/gtest.h>

#include <set>

#include "device/library_binding.h"
#include "support/memory_backend.h"

namespace platix {
namespace {

class LibraryBindingTest : public ::testing::Test {
protected:
    void SetUp() override {
        const LibraryHandle probe = OpenSystemLibrary(kDeviceLibraryName);
        if (probe == kNoLibrary) GTEST_SKIP() << kDeviceLibraryName << " is not installed";
        CloseSystemLibrary(probe);
    }

    // Library calls fall through to the system's loader.
    testing::MemoryBackend backend;
    // Declared after the backend, so it is destroyed first and the backend outlives its use.
    ScopedDeviceBackend guard{backend};
    LibraryBinding binding;
};

TEST(LibraryBindingNoLibraryTest, AMissingLibraryLeavesNothingBound) {
    testing::MemoryBackend backend;
    ScopedDeviceBackend guard(backend);
    LibraryBinding binding;
    EXPECT_FALSE(BindLibrary(binding, "libplatix-no-such-library.so.7", {"udev_new"}));
    EXPECT_EQ(binding.Module, kNoLibrary);
    EXPECT_EQ(binding.BindCount, 0);
    EXPECT_TRUE(binding.EntryPoints.empty());
    // A later try loads anew rather than trusting a count left behind.
    EXPECT_FALSE(BindLibrary(binding, "libplatix-no-such-library.so.7", {"udev_new"}));
    // Two failed tries must not add up to something that looks bound.
    EXPECT_FALSE(SetupApiBound(binding));
}

TEST_F(LibraryBindingTest, TheDeviceLibraryBindsWithEveryName) {
    const std::vector<std::string>& names = DeviceLibraryEntryPoints();
    EXPECT_GE(names.size(), 20u);
    // A set drops duplicates, so equal sizes mean that no name is listed twice.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size());

    ASSERT_TRUE(BindSetupApi(binding));
    EXPECT_TRUE(SetupApiBound(binding));
    ASSERT_EQ(binding.EntryPoints.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_NE(binding.EntryPoints[i], nullptr) << names[i];

    // Bound already: counted, nothing loaded again.
    const LibraryHandle module = binding.Module;
    EXPECT_TRUE(BindSetupApi(binding));
    EXPECT_EQ(binding.BindCount, 2);
    EXPECT_EQ(binding.Module, module);

    // The count goes from 2 to 1 and the library stays; the second release brings it to 0 and
    // clears the entry points.
    ReleaseLibrary(binding);
    EXPECT_TRUE(SetupApiBound(binding));
    ReleaseLibrary(binding);
    EXPECT_FALSE(SetupApiBound(binding));
    EXPECT_TRUE(binding.EntryPoints.empty());
}

TEST_F(LibraryBindingTest, OneMissingNameReleasesTheLibrary) {
    std::vector<std::string> names = DeviceLibraryEntryPoints();
    // Put in fourth place, so three names are found before the failure and have to be given up
    // again.
    names.insert(names.begin() + 3, "udev_platix_no_such_function");
    EXPECT_FALSE(BindLibrary(binding, kDeviceLibraryName, names));
    EXPECT_EQ(binding.Module, kNoLibrary);
    EXPECT_EQ(binding.BindCount, 0);
    EXPECT_TRUE(binding.EntryPoints.empty());
}

TEST_F(LibraryBindingTest, ALibraryTheBackendCannotLoadFailsTheBind) {
    backend.missingLibraries.insert(kDeviceLibraryName);
    EXPECT_FALSE(BindSetupApi(binding));
    EXPECT_FALSE(SetupApiBound(binding));
}

TEST(SystemInterfacesTest, ThisLinuxOffersWhatTheScanReads) {
    testing::MemoryBackend backend;
    // The qualified call runs the base class's own version, past any override in the memory
    // backend, so it asks the real system.
    EXPECT_TRUE(backend.DeviceBackend::SystemInterfacesPresent());
}

}  // namespace
}  // namespace platix
