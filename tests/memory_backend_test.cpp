// The in-memory backend is what most other tests stand on, so its fault
// scripting is checked here once.
#include <gtest/gtest.h>

#include <thread>

#include "support/memory_backend.h"

namespace platix::testing {
namespace {

// Scripts faults into in-memory disks and files and checks them through the ordinary device calls.
// Each test installs its own backend with a guard before the first such call. Result codes are
// read straight after the call they belong to, because a later open that succeeds resets the code.
TEST(MemoryBackend, FaultsShortTransfersAndVanishingDevices) {
    MemoryBackend b;
    ScopedDeviceBackend guard(b);
    MemoryObject& disk = b.AddDisk(0, 4096);
    // The last value is what a read in the range returns: -1 fails it with the code, while the 100
    // below gives a short read of 100 bytes.
    disk.faults.push_back({Op::Read, 1024, 1536, kErrorIoDevice, -1});
    disk.faults.push_back({Op::Read, 2048, 2560, kErrorIoDevice, 100});
    const Handle h = OpenDevice(PhysicalDrivePath(0), kGenericRead, kShareRead, kOpenExisting, 0);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(LastError(), 0u);
    std::uint8_t buf[512];
    EXPECT_EQ(ReadDevice(h, buf, 512), 512);
    EXPECT_EQ(SeekTo(h, 1024), 1024);
    EXPECT_EQ(ReadDevice(h, buf, 512), -1);
    EXPECT_EQ(LastError(), kErrorIoDevice);
    EXPECT_EQ(SeekTo(h, 2048), 2048);
    EXPECT_EQ(ReadDevice(h, buf, 512), 100);
    // With the limit set to the operations counted so far, the very next call fails, however many
    // came before.
    disk.vanishAfter = disk.operations;
    EXPECT_EQ(SeekTo(h, 0), -1);
    EXPECT_EQ(LastError(), kErrorDevNotExist);
    CloseDevice(h);
    EXPECT_EQ(b.OpenHandles(), 0u);
}

TEST(MemoryBackend, EachThreadReadsTheCodeOfItsOwnLastCall) {
    MemoryBackend b;
    ScopedDeviceBackend guard(b);
    b.AddDisk(0, 4096);
    EXPECT_EQ(OpenDevice("\\\\.\\PhysicalDrive9", kGenericRead, kShareRead, kOpenExisting, 0), kInvalidHandle);
    const std::uint32_t mine = LastError();
    ASSERT_NE(mine, kErrorSuccess);
    // Both start at values the checks below reject, so a worker that stored nothing would fail the
    // test.
    std::uint32_t workerAfterFailure = 0;
    std::uint32_t workerAfterSuccess = 1;
    std::thread worker([&] {
        std::int64_t size = 0;
        EXPECT_FALSE(b.FileSize(12345, size));
        workerAfterFailure = LastError();
        const Handle h = OpenDevice(PhysicalDrivePath(0), kGenericRead, kShareRead, kOpenExisting, 0);
        workerAfterSuccess = LastError();
        CloseDevice(h);
    });
    // The join has to come before the checks, since the worker writes these variables without a
    // lock.
    worker.join();
    EXPECT_EQ(workerAfterFailure, kErrorInvalidHandle);
    EXPECT_EQ(workerAfterSuccess, kErrorSuccess);
    // The worker's last open succeeded, so a code shared between threads would no longer hold this
    // thread's failure.
    EXPECT_EQ(LastError(), mine);
}

TEST(MemoryBackend, CreateAlwaysReportsAnExistingFile) {
    MemoryBackend b;
    ScopedDeviceBackend guard(b);
    b.AddFile("/t/a.img", {1, 2, 3});
    const Handle h = OpenDevice("/t/a.img", kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    EXPECT_EQ(LastError(), kErrorAlreadyExists);
    // Creating over the file empties it at once: its three bytes are gone before anything is
    // written.
    EXPECT_TRUE(b.Object("/t/a.img").data.empty());
    CloseDevice(h);
}

TEST(MemoryBackend, RenameMovesAFileWithoutReplacing) {
    MemoryBackend b;
    ScopedDeviceBackend guard(b);
    b.AddFile("/t/a.img", {1, 2, 3});
    b.AddFile("/t/b.img", {4});
    const Handle h = OpenDevice("/t/a.img", kGenericRead, kShareNone, kOpenExisting, kNoFlags);
    EXPECT_FALSE(RenameDeviceFile("/t/a.img", "/t/b.img"));
    EXPECT_EQ(LastError(), kErrorAlreadyExists);
    EXPECT_FALSE(RenameDeviceFile("/t/none.img", "/t/c.img"));
    EXPECT_EQ(LastError(), kErrorFileNotFound);
    ASSERT_TRUE(RenameDeviceFile("/t/a.img", "/t/c.img"));
    EXPECT_FALSE(b.Exists("/t/a.img"));
    // The refused rename left the target's own byte 4 in place, not the 1, 2, 3 of the source.
    EXPECT_EQ(b.Object("/t/b.img").data, std::vector<std::uint8_t>{4});
    // An open handle goes with the file.
    std::uint8_t buf[3] = {};
    EXPECT_EQ(ReadDevice(h, buf, 3), 3);
    // The buffer began as zeros, so a 3 in the last place can only come from the renamed file.
    EXPECT_EQ(buf[2], 3);
    CloseDevice(h);
}

}  // namespace
}  // namespace platix::testing
