// Disk requests on loop devices the tests attach themselves (root only).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "device/linux/linux_backend.h"
#include "device/linux/linux_disks.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace platix {
namespace {

using testing::LoopDevice;
using testing::TempDir;

constexpr std::int64_t kDiskBytes = 64 * 1024 * 1024;

std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
std::int64_t Le64(const unsigned char* p) {
    return static_cast<std::int64_t>(Le32(p) | std::uint64_t{Le32(p + 4)} << 32);
}

class LinuxLoopTest : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
        const std::string file = dir.File("disk.img");
        {
            std::ofstream image(file, std::ios::binary);
            image.seekp(kDiskBytes - 6);
            image << "ending";
        }
        loop = std::make_unique<LoopDevice>(file, GetParam());
        if (!loop->Attached()) GTEST_SKIP() << "losetup could not attach a loop device";
    }

    TempDir dir;
    std::unique_ptr<LoopDevice> loop;
    LinuxBackend backend;
};

TEST_P(LinuxLoopTest, GeometryAndLengthOfTheDevice) {
    const Handle h = backend.Open(loop->Path(), kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    ASSERT_NE(h, kInvalidHandle) << backend.LastError();
    EXPECT_EQ(backend.LastError(), kErrorSuccess);

    unsigned char out[512];
    std::uint32_t returned = 0;
    std::memset(out, 0, sizeof out);
    ASSERT_TRUE(backend.Control(h, kIoctlDiskGetDriveGeometry, out, sizeof out, out, sizeof out, returned));
    EXPECT_EQ(returned, 24u);
    const std::uint32_t sector = GetParam() == 0 ? 512 : GetParam();
    EXPECT_EQ(Le32(out + 20), sector);
    EXPECT_EQ(Le32(out + 8), 12u);  // fixed media
    const std::int64_t cylinderBytes = std::int64_t{Le32(out + 12)} * Le32(out + 16) * sector;
    ASSERT_GT(cylinderBytes, 0);
    EXPECT_EQ(Le64(out), kDiskBytes / cylinderBytes);

    std::memset(out, 0, sizeof out);
    ASSERT_TRUE(backend.Control(h, kIoctlDiskGetLengthInfo, out, sizeof out, out, sizeof out, returned));
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(Le64(out), kDiskBytes);

    std::int64_t size = 0;
    EXPECT_TRUE(backend.FileSize(h, size));
    EXPECT_EQ(size, kDiskBytes);

    // A buffer too small for the answer.
    EXPECT_FALSE(backend.Control(h, kIoctlDiskGetDriveGeometry, nullptr, 0, out, 23, returned));
    EXPECT_EQ(backend.LastError(), kErrorInvalidParameter);

    // Reading the end of the device gives the bytes that are there.
    char tail[512];
    EXPECT_EQ(backend.Seek(h, kDiskBytes - 6), kDiskBytes - 6);
    EXPECT_EQ(backend.Read(h, tail, sizeof tail), 6);
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    EXPECT_EQ(std::string(tail, 6), "ending");
    backend.Close(h);
}

TEST_P(LinuxLoopTest, AnAttachedLoopIsADiskAndItsExclusiveOpenKeepsOthersOut) {
    const std::vector<std::string> disks = ListWholeDisks();
    const auto at = std::find(disks.begin(), disks.end(), loop->Name());
    ASSERT_NE(at, disks.end());
    EXPECT_EQ(backend.PhysicalDrivePath(static_cast<std::uint32_t>(at - disks.begin())), loop->Path());

    // Device managers may hold a short shared lock while they look at a new device.
    Handle exclusive = kInvalidHandle;
    for (int attempt = 0; attempt < 100 && exclusive == kInvalidHandle; ++attempt) {
        exclusive = backend.Open(loop->Path(), kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        if (exclusive == kInvalidHandle) usleep(20000);
    }
    ASSERT_NE(exclusive, kInvalidHandle);
    EXPECT_EQ(backend.Open(loop->Path(), kGenericRead, kShareRead, kOpenExisting, kNoFlags), kInvalidHandle);
    EXPECT_EQ(backend.LastError(), kErrorSharingViolation);
    backend.Close(exclusive);
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, LinuxLoopTest, ::testing::Values(0u, 4096u));

}  // namespace
}  // namespace platix
