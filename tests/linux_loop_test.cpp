// Disk requests on loop devices the tests attach themselves (root only).
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/app_copy.h"
#include "shell/app_scan.h"
#include "device/linux/linux_backend.h"
#include "device/linux/linux_disks.h"
#include "device/linux/linux_errors.h"
#include "support/loop_device.h"
#include "support/loop_mount.h"
#include "support/temp_dir.h"

namespace platix {
namespace {

using testing::LoopDevice;
using testing::RunQuietly;
using testing::TempDir;

constexpr std::int64_t kDiskBytes = 64 * 1024 * 1024;

// Each byte is widened to 32 bits unsigned before its shift; as a plain int, a top byte of 0x80 or
// more shifted by 24 would run into the sign bit.
std::uint32_t Le32(const unsigned char* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}
// The high word is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
// undefined.
std::int64_t Le64(const unsigned char* p) {
    return static_cast<std::int64_t>(Le32(p) | std::uint64_t{Le32(p + 4)} << 32);
}

// The parameter is the sector size given to the loop device, where 0 leaves the choice to the
// system and the tests then expect 512. Each test gets its own folder, image file and device.
class LinuxLoopTest : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
        const std::string file = dir.File("disk.img");
        {
            std::ofstream image(file, std::ios::binary);
            // Writing six bytes at length minus 6 makes the file exactly 64 MiB long. The skipped
            // part reads as zeros, and the text marks the true end of the disk.
            image.seekp(kDiskBytes - 6);
            image << "ending";
        }
        // The stream's block has ended by now, so the last bytes are flushed to the file before
        // the device is attached to it.
        loop = std::make_unique<LoopDevice>(file, GetParam());
        if (!loop->Attached()) GTEST_SKIP() << "losetup could not attach a loop device";
    }

    // Gives the file behind the loop a new length and has the device take it on,
    // as the kernel does with an unplugged disk (length 0).
    bool Resize(std::int64_t bytes) {
        // The file has to change first, since losetup -c only makes the device read the current
        // length of its file again.
        std::filesystem::resize_file(dir.File("disk.img"), static_cast<std::uintmax_t>(bytes));
        return RunQuietly("losetup -c " + loop->Path());
    }

    // Members are destroyed in reverse order, so the loop object goes before the folder that holds
    // its file.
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
    // The answer is 24 little-endian bytes: the cylinder count in 0 to 7, then four 32-bit fields
    // for media type, tracks per cylinder, sectors per track and bytes per sector.
    EXPECT_EQ(Le32(out + 20), sector);
    EXPECT_EQ(Le32(out + 8), 12u);  // fixed media
    // The first factor is widened so that the product cannot wrap at 32 bits.
    const std::int64_t cylinderBytes = std::int64_t{Le32(out + 12)} * Le32(out + 16) * sector;
    ASSERT_GT(cylinderBytes, 0);
    // The division drops a last partial cylinder. With 255 tracks of 63 sectors of 512 bytes, for
    // example, a cylinder has 8225280 bytes and 67108864 bytes make 8 cylinders. The exact length
    // therefore needs the separate request below.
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
    // Only six of the 512 requested bytes exist. A short read at the end of an unchanged disk is a
    // success, unlike one on a disk that has shrunk.
    EXPECT_EQ(backend.Read(h, tail, sizeof tail), 6);
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    EXPECT_EQ(std::string(tail, 6), "ending");
    backend.Close(h);
}

// The zeroing request zeroes the range it names and nothing else; a handle
// opened for reading and a file do not take it.
TEST_P(LinuxLoopTest, TheZeroingRequestZeroesItsRangeOnly) {
    const Handle h = backend.Open(loop->Path(), kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
    ASSERT_NE(h, kInvalidHandle) << backend.LastError();
    const std::int64_t sector = GetParam() == 0 ? 512 : GetParam();
    std::vector<char> data(static_cast<std::size_t>(16 * sector), 'x');
    ASSERT_EQ(backend.Seek(h, 0), 0);
    ASSERT_EQ(backend.Write(h, data.data(), static_cast<std::int64_t>(data.size())),
              static_cast<std::int64_t>(data.size()));
    ASSERT_TRUE(backend.Flush(h));

    std::uint8_t in[kZeroRangeInputSize] = {};
    // The input holds two little-endian 64-bit numbers, the offset at byte 0 and the length at
    // byte 8. With 512-byte sectors they are 2048 (00 08) and 4096 (00 10). Two bytes each suffice
    // for 4096-byte sectors too, where the length is 32768, but 8192-byte sectors would need a
    // third.
    in[0] = static_cast<std::uint8_t>(4 * sector);
    in[1] = static_cast<std::uint8_t>((4 * sector) >> 8);
    in[8] = static_cast<std::uint8_t>(8 * sector);
    in[9] = static_cast<std::uint8_t>((8 * sector) >> 8);
    std::uint32_t returned = 0;
    ASSERT_TRUE(backend.Control(h, kControlZeroRange, in, sizeof in, nullptr, 0, returned)) << backend.LastError();
    std::vector<char> back(data.size());
    ASSERT_EQ(backend.Seek(h, 0), 0);
    ASSERT_EQ(backend.Read(h, back.data(), static_cast<std::int64_t>(back.size())),
              static_cast<std::int64_t>(back.size()));
    std::vector<char> expected = data;
    // Sectors 4 to 11 become zero; 0 to 3 and 12 to 15 must keep their 'x', which catches a range
    // that is off at either end.
    std::fill_n(expected.begin() + 4 * sector, 8 * sector, '\0');
    EXPECT_TRUE(back == expected);
    backend.Close(h);

    // This open comes after the close above because that handle shared nothing and would have kept
    // the reader out.
    const Handle reader = backend.Open(loop->Path(), kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    EXPECT_FALSE(backend.Control(reader, kControlZeroRange, in, sizeof in, nullptr, 0, returned));
    backend.Close(reader);
    const Handle file = backend.Open(dir.File("other.img"), kGenericRead | kGenericWrite, kShareNone, kCreateAlways,
                                     kFileAttributeNormal);
    EXPECT_FALSE(backend.Control(file, kControlZeroRange, in, sizeof in, nullptr, 0, returned));
    EXPECT_EQ(backend.LastError(), kErrorInvalidFunction);
    backend.Close(file);
}

TEST_P(LinuxLoopTest, AnAttachedLoopIsADiskAndItsExclusiveOpenKeepsOthersOut) {
    const std::vector<std::string> disks = ListWholeDisks();
    const auto at = std::find(disks.begin(), disks.end(), loop->Name());
    ASSERT_NE(at, disks.end());
    // A disk's position in the list of whole disks is also its drive number.
    EXPECT_EQ(backend.PhysicalDrivePath(static_cast<std::uint32_t>(at - disks.begin())), loop->Path());

    // Device managers may hold a short shared lock while they look at a new device.
    Handle exclusive = kInvalidHandle;
    // Up to 100 tries with 20 ms between them wait about two seconds before the test gives up.
    for (int attempt = 0; attempt < 100 && exclusive == kInvalidHandle; ++attempt) {
        exclusive = backend.Open(loop->Path(), kGenericRead, kShareNone, kOpenExisting, kNoFlags);
        if (exclusive == kInvalidHandle) usleep(20000);
    }
    ASSERT_NE(exclusive, kInvalidHandle);
    // The second open is willing to share reading, but the first handle shares nothing, and that
    // alone decides.
    EXPECT_EQ(backend.Open(loop->Path(), kGenericRead, kShareRead, kOpenExisting, kNoFlags), kInvalidHandle);
    EXPECT_EQ(backend.LastError(), kErrorSharingViolation);
    backend.Close(exclusive);
}

TEST_P(LinuxLoopTest, ADiskThatShrinksWhileOpenFailsAsGone) {
    // 0: unplugged; 1 MiB: a read or write that still moves part of its bytes.
    for (const std::int64_t newBytes : {std::int64_t{0}, std::int64_t{1024 * 1024}}) {
        SCOPED_TRACE(newBytes);
        // The second pass starts with the disk still at length 0 from the first, so the full
        // length has to come back before the handles are opened.
        ASSERT_TRUE(Resize(kDiskBytes));
        const Handle reader = backend.Open(loop->Path(), kGenericRead, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
        const Handle writer = backend.Open(loop->Path(), kGenericRead | kGenericWrite, kShareRead | kShareWrite,
                                           kOpenExisting, kNoFlags);
        const Handle file = backend.Open(dir.File("disk.img"), kGenericRead, kShareRead | kShareWrite, kOpenExisting,
                                         kNoFlags);
        ASSERT_NE(reader, kInvalidHandle);
        ASSERT_NE(writer, kInvalidHandle);
        ASSERT_NE(file, kInvalidHandle);
        std::vector<char> block(8192);
        // A read that works before the shrinking shows that the later failures come from the new
        // length and not from the handle.
        ASSERT_EQ(backend.Read(reader, block.data(), 4096), 4096);

        ASSERT_TRUE(Resize(newBytes));
        // Starting at -1 tells a reported length of 0 from a variable that was never set.
        std::int64_t size = -1;
        ASSERT_TRUE(backend.FileSize(reader, size));
        ASSERT_EQ(size, newBytes);

        EXPECT_EQ(backend.Seek(reader, newBytes + 4096), -1);
        EXPECT_EQ(backend.LastError(), kErrorDevNotExist);
        EXPECT_EQ(backend.SystemMessage(kErrorDevNotExist), MessageForCode(kErrorDevNotExist, ENODEV));
        // With 1 MiB left this is 1044480, so 4096 of the 8192 bytes asked for still exist. With
        // nothing left, -4096 is raised to 0 and no byte exists.
        const std::int64_t lastBlock = std::max<std::int64_t>(newBytes - 4096, 0);
        for (const Handle h : {reader, writer}) {
            ASSERT_EQ(backend.Seek(h, lastBlock), lastBlock);
            const std::int64_t moved = h == reader ? backend.Read(h, block.data(), 8192)
                                                   : backend.Write(h, block.data(), 8192);
            // Even when half of the block could be moved, the result is -1 and not 4096, so a
            // caller cannot take a vanishing disk for an ordinary end.
            EXPECT_EQ(moved, -1);
            EXPECT_EQ(backend.LastError(), kErrorDevNotExist);
        }
        // The file behind it is no disk: it just reads short.
        EXPECT_EQ(backend.Seek(file, lastBlock), lastBlock);
        // The plain file gives 4096 bytes in the 1 MiB pass and 0 in the other, both without an
        // error.
        EXPECT_EQ(backend.Read(file, block.data(), 8192), newBytes - lastBlock);
        EXPECT_EQ(backend.LastError(), kErrorSuccess);
        backend.Close(file);
        backend.Close(writer);
        backend.Close(reader);
    }
}

// Shrinks the source disk to nothing before the third block, as if unplugged.
class UnplugDuringCopy : public CopyFrontEnd {
public:
    explicit UnplugDuringCopy(std::function<void()> unplug) : unplug_(std::move(unplug)) {}
    void ProcessEvents() override {
        // The counter equals 3 only once, so the callback runs a single time however often the
        // copy calls in.
        if (++calls_ == 3) unplug_();
    }

private:
    std::function<void()> unplug_;
    int calls_ = 0;
};

TEST_P(LinuxLoopTest, ACopyFromADiskThatIsUnpluggedIsTerminated) {
    AppState app;
    std::vector<std::string> lines;
    app.LogSink = [&](const std::string& line) { lines.push_back(line); };
    // Throwing makes an unexpected fatal error fail the test at once.
    app.FatalHandler = [](const std::string& text, const std::string&) { throw std::runtime_error(text); };
    ScanSourceTable(app);
    DriveCatalogue& c = app.Catalogue;
    // The search starts at entry 1, which leaves 0 free to mean that the loop device was not
    // found.
    std::int64_t index = 0;
    for (std::int64_t i = 1; i < c.SourceTableCount; ++i)
        if (c.SourceTable[i].DevicePath == loop->Path()) index = i;
    // A full table may have had no room for the loop device, so only then is its absence a reason
    // to skip and not a failure.
    if (index == 0 && c.SourceTableCount == kDriveTableCapacity) GTEST_SKIP() << "more than 15 disks attached";
    ASSERT_NE(index, 0) << loop->Path() << " not listed";
    c.SourceSelection = index;
    TDeviceTable target = EmptyFileEntry();
    target.FilePath = dir.File("copy.img");
    c.TargetTable[1] = target;
    c.TargetSelection = 1;

    bool unplugged = false;
    // The lambda stores the outcome of the resize in a local variable, which has to outlive the
    // copy. It is checked afterwards, because a failed resize would leave the disk in place and
    // prove nothing.
    UnplugDuringCopy front([&] { unplugged = Resize(0); });
    ASSERT_TRUE(OpenCopyHandles(app).Opened);
    EXPECT_EQ(StartCopy(app, front), JobResult::Terminated);
    CloseCopyHandles(app);
    ASSERT_TRUE(unplugged);
    // The failed seek carries the code of a vanished device, and the job says so.
    const auto gone = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("源被拔掉, 正在中止...") != std::string::npos;
    });
    ASSERT_NE(gone, lines.end());
    // The checks below read the line before the one found, so that one must not be the first.
    ASSERT_NE(gone, lines.begin());
    EXPECT_NE(gone[-1].find("源发生寻道错误"), std::string::npos) << gone[-1];
    EXPECT_NE(gone[-1].find("   (设备不存在或已被移除)"), std::string::npos) << gone[-1];  // the reason, not code 55
}

INSTANTIATE_TEST_SUITE_P(SectorSizes, LinuxLoopTest, ::testing::Values(0u, 4096u));

}  // namespace
}  // namespace platix
