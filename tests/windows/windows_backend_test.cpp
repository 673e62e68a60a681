// The Windows backend on regular files: what the copy job, the settings store and
// the image probe rely on, with the error codes the system gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "device/device_io.h"
#include "device/windows/windows_system.h"
#include "device/windows/windows_text.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

// The tests put files into the fixture's temporary folder, act on them through the backend's
// device calls, and check both what a call returns and the code LastError() gives afterwards. That
// code is state shared by the calls of one thread, so it has to be read before another call can
// replace it. Handles that are expected to open sit in OpenHandle, whose scope decides when a file
// is free for the next open. Contents are often prepared or compared through ordinary C++ streams,
// which do not depend on the backend's own reads and writes.
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorNegativeSeek = 131;

// The stream is a temporary, so it is flushed and closed at the end of the statement and does not
// stand in the way of an exclusive open that follows. An existing file is emptied first, and
// binary mode keeps line feeds as they are.
void WriteWhole(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(ToWide(path)), std::ios::binary) << bytes;
}

// The stream buffer iterators take each byte as it is, white space included. A file that cannot be
// opened gives an empty string.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(std::filesystem::path(ToWide(path)), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Closes the handle at the end of the scope.
class OpenHandle {
public:
    // Takes ownership of whatever the open returned, kInvalidHandle included, so a test can wrap
    // first and check get() afterwards.
    explicit OpenHandle(Handle h) : h_(h) {}
    ~OpenHandle() {
        if (h_ != kInvalidHandle) CloseDevice(h_);
    }
    // A copy would close the same handle a second time.
    OpenHandle(const OpenHandle&) = delete;
    OpenHandle& operator=(const OpenHandle&) = delete;
    Handle get() const { return h_; }

private:
    Handle h_;
};

class WindowsBackendTest : public ::testing::Test {
protected:
    // Each test gets a fixture object of its own, and with it its own folder. The fixture is
    // destroyed after the test body returns, so handles local to the body are closed before the
    // folder object goes.
    TempDir dir;
};

// Windows checks sharing both ways: the first handle's share mode must allow the second's access,
// and the second's share mode must allow the access the first already has. The writer in the
// second case fails the first check, the reader with kShareNone in the fourth fails the other.
TEST_F(WindowsBackendTest, SharingConflictsAreError32) {
    const std::string path = dir.File("shared.img");
    WriteWhole(path, "0123456789");
    struct Case {
        std::uint32_t firstAccess, firstShare, secondAccess, secondShare;
        bool secondOpens;
    };
    const Case cases[] = {
        // The copy source on an image file is exclusive: nobody else gets in.
        {kGenericRead, kShareNone, kGenericRead, kShareRead | kShareWrite, false},
        // The image probe shares with readers only: a writer is refused ...
        {kGenericRead, kShareRead, kGenericWrite, kShareRead | kShareWrite, false},
        // ... a second reader that shares with it gets in ...
        {kGenericRead, kShareRead, kGenericRead, kShareRead, true},
        // ... but not one that wants the file to itself.
        {kGenericRead, kShareRead, kGenericRead, kShareNone, false},
        // The settings store: reading and writing shared both ways.
        {kGenericRead | kGenericWrite, kShareRead | kShareWrite, kGenericRead | kGenericWrite,
         kShareRead | kShareWrite, true},
    };
    for (const Case& c : cases) {
        // Both handles belong to one round of the loop and are closed at its end, so no case meets
        // the handles of the one before.
        OpenHandle first(OpenDevice(path, c.firstAccess, c.firstShare, kOpenExisting, kNoFlags));
        ASSERT_NE(first.get(), kInvalidHandle);
        OpenHandle second(OpenDevice(path, c.secondAccess, c.secondShare, kOpenExisting, kNoFlags));
        // Kept at once, before the checks below run code that could change the last error.
        const std::uint32_t code = LastError();
        EXPECT_EQ(second.get() != kInvalidHandle, c.secondOpens)
            << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
        if (!c.secondOpens) {
            EXPECT_EQ(code, kErrorSharingViolation);
        }
    }
}

TEST_F(WindowsBackendTest, CreateAlwaysEmptiesAnExistingFileAndSays183) {
    const std::string path = dir.File("target.imgc");
    {
        // The inner scope closes this handle before the second open, which would otherwise meet a
        // sharing violation because of kShareNone.
        OpenHandle fresh(OpenDevice(path, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal));
        ASSERT_NE(fresh.get(), kInvalidHandle);
        EXPECT_EQ(LastError(), kErrorSuccess);
        ASSERT_EQ(WriteDevice(fresh.get(), "old content", 11), 11);
    }
    OpenHandle again(OpenDevice(path, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal));
    ASSERT_NE(again.get(), kInvalidHandle);
    // The open succeeded and still leaves a code: with kCreateAlways, 183 means that an existing
    // file was replaced, while a new one leaves 0. A nonzero last error alone is therefore no sign
    // of failure here.
    EXPECT_EQ(LastError(), kErrorAlreadyExists);
    // Starts at a size no file has, so the 0 below can only come from the call.
    std::int64_t size = -1;
    ASSERT_TRUE(GetDeviceFileSize(again.get(), size));
    EXPECT_EQ(size, 0);
}

TEST_F(WindowsBackendTest, RenameNeverReplacesAnExistingName) {
    const std::string from = dir.File("new.img");
    const std::string taken = dir.File("taken.img");
    WriteWhole(from, "new");
    WriteWhole(taken, "kept");
    // A refused rename must leave both files as they were, hence the look at the contents of each.
    EXPECT_FALSE(RenameDeviceFile(from, taken));
    EXPECT_EQ(LastError(), kErrorAlreadyExists);
    EXPECT_EQ(ReadWhole(taken), "kept");
    EXPECT_EQ(ReadWhole(from), "new");

    const std::string free = dir.File("free.img");
    ASSERT_TRUE(RenameDeviceFile(from, free));
    EXPECT_EQ(ReadWhole(free), "new");
    EXPECT_EQ(GetFileAttributesW(ToWide(from).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(WindowsBackendTest, WritingAReadHandleIsAccessDenied) {
    const std::string path = dir.File("read-only-handle.img");
    WriteWhole(path, "0123456789");
    OpenHandle h(OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags));
    ASSERT_NE(h.get(), kInvalidHandle);
    // Failure is -1, not a count of 0 bytes.
    EXPECT_EQ(WriteDevice(h.get(), "x", 1), -1);
    EXPECT_EQ(LastError(), kErrorAccessDenied);
    EXPECT_FALSE(TruncateDevice(h.get()));
    // The handle is still open here; the stream gets in because it was opened with kShareRead.
    EXPECT_EQ(ReadWhole(path), "0123456789");
}

// Code 2 means that only the last part of the path is missing, code 3 that a folder on the way to
// it is.
TEST_F(WindowsBackendTest, MissingFileAndMissingFolderHaveTheirOwnCodes) {
    EXPECT_EQ(OpenDevice(dir.File("absent.img"), kGenericRead, kShareRead, kOpenExisting, kNoFlags), kInvalidHandle);
    EXPECT_EQ(LastError(), kErrorFileNotFound);
    const std::string inMissingFolder = dir.File("no-such-folder/absent.img");
    EXPECT_EQ(OpenDevice(inMissingFolder, kGenericRead, kShareRead, kOpenExisting, kNoFlags), kInvalidHandle);
    EXPECT_EQ(LastError(), kErrorPathNotFound);
    // Creating a file does not create the folders above it.
    EXPECT_EQ(OpenDevice(inMissingFolder, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal),
              kInvalidHandle);
    EXPECT_EQ(LastError(), kErrorPathNotFound);
    EXPECT_FALSE(DeleteDeviceFile(dir.File("absent.img")));
    // The call before left 3, so the 2 must have been set by the delete itself.
    EXPECT_EQ(LastError(), kErrorFileNotFound);
}

TEST_F(WindowsBackendTest, FoldersAreNeitherOpenedForDataNorDeleted) {
    const std::string folder = dir.File("folder");
    ASSERT_TRUE(MakeFolder(folder));
    EXPECT_EQ(OpenDevice(folder, kGenericRead, kShareRead, kOpenExisting, kNoFlags), kInvalidHandle);
    EXPECT_EQ(LastError(), kErrorAccessDenied);
    EXPECT_FALSE(DeleteDeviceFile(folder));
    EXPECT_EQ(LastError(), kErrorAccessDenied);
    EXPECT_EQ(OpenDevice(folder, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal), kInvalidHandle);
    EXPECT_NE(GetFileAttributesW(ToWide(folder).c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST_F(WindowsBackendTest, SeekTruncateAndFlush) {
    const std::string path = dir.File("cut.img");
    OpenHandle h(OpenDevice(path, kGenericRead | kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal));
    ASSERT_NE(h.get(), kInvalidHandle);
    const std::string bytes(1000, 'a');
    ASSERT_EQ(WriteDevice(h.get(), bytes.data(), 1000), 1000);
    // The cut is made at the current position: the write left it at 1000, and without this seek
    // nothing would be cut off.
    EXPECT_EQ(SeekTo(h.get(), 100), 100);
    ASSERT_TRUE(TruncateDevice(h.get()));
    std::int64_t size = -1;
    ASSERT_TRUE(GetDeviceFileSize(h.get(), size));
    EXPECT_EQ(size, 100);
    EXPECT_TRUE(FlushDevice(h.get()));
    // A position beyond the end is allowed, as on every Windows file.
    EXPECT_EQ(SeekTo(h.get(), 5000), 5000);
    EXPECT_EQ(SeekTo(h.get(), -1), -1);
    EXPECT_EQ(LastError(), kErrorNegativeSeek);
}

// A file's cached pages cannot be dropped through its handle: after DropCache its
// reads come through a second, unbuffered handle, in whole sectors, whatever the
// position and count asked for, until it writes again.
TEST_F(WindowsBackendTest, AFileReadBackGoesAroundTheCache) {
    const std::string path = dir.File("back.img");
    // kShareRead matters here: with kShareNone the second handle that reads around the cache would
    // be refused.
    OpenHandle h(OpenDevice(path, kGenericRead | kGenericWrite, kShareRead, kCreateAlways, kFileAttributeNormal));
    ASSERT_NE(h.get(), kInvalidHandle);
    std::string bytes(3 * 1024 * 1024 + 1000, '\0');
    // i * 31 takes all 256 byte values in turn, and i / 4096 adds one per 4 KiB block: byte 0 is
    // 0, byte 4096 is 1. A read that lands one block off therefore gives other bytes.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 31 + i / 4096);
    ASSERT_EQ(WriteDevice(h.get(), bytes.data(), static_cast<std::int64_t>(bytes.size())),
              static_cast<std::int64_t>(bytes.size()));
    // Flushed first, so that the written data is on the disk before reads go around the cache.
    ASSERT_TRUE(FlushDevice(h.get()));
    ASSERT_TRUE(DropDeviceCache(h.get())) << LastError();

    // The file has 3146728 bytes, which is no whole number of 512-byte sectors. The second read
    // runs from 4109 to 74109, so it starts and ends inside a sector. The third starts 5 bytes
    // before the first MiB boundary and ends 5 bytes before the third, crossing two of them.
    const struct {
        std::int64_t position, count, expected;
    } reads[] = {
        {0, 8, 8},                                    // a record header at the start
        {4096 + 13, 70000, 70000},                    // off the sector grid, across sectors
        {1024 * 1024 - 5, 2 * 1024 * 1024, 2 * 1024 * 1024},  // across the backend's pieces
        {static_cast<std::int64_t>(bytes.size()) - 10, 100, 10},  // the end of the file
        {static_cast<std::int64_t>(bytes.size()) + 5000, 10, 0},  // beyond it
    };
    std::vector<char> buffer(2 * 1024 * 1024 + 100);
    for (const auto& r : reads) {
        ASSERT_EQ(SeekTo(h.get(), r.position), r.position);
        EXPECT_EQ(ReadDevice(h.get(), buffer.data(), r.count), r.expected) << r.position;
        EXPECT_EQ(LastError(), kErrorSuccess);
        // Beyond the end there is nothing to compare, and substr would throw for a position larger
        // than the string.
        if (r.expected > 0) {
            EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(r.expected)),
                      bytes.substr(static_cast<std::size_t>(r.position), static_cast<std::size_t>(r.expected)))
                << r.position;
        }
    }
    // Reads continue where the last one ended.
    ASSERT_EQ(SeekTo(h.get(), 100), 100);
    ASSERT_EQ(ReadDevice(h.get(), buffer.data(), 50), 50);
    // No seek in between: this read has to start at 150, although the unbuffered handle underneath
    // moves in whole sectors.
    ASSERT_EQ(ReadDevice(h.get(), buffer.data() + 50, 50), 50);
    EXPECT_EQ(std::string(buffer.data(), 100), bytes.substr(100, 100));
    // A write ends it: the handle reads and writes as before.
    ASSERT_EQ(WriteDevice(h.get(), "new", 3), 3);
    ASSERT_EQ(SeekTo(h.get(), 198), 198);
    ASSERT_EQ(ReadDevice(h.get(), buffer.data(), 8), 8);
    // The two reads ended at 200, so the write covered bytes 200 to 202. The 8 bytes from 198 are
    // two old ones, the three new ones and three old ones.
    EXPECT_EQ(std::string(buffer.data(), 8), bytes.substr(198, 2) + "new" + bytes.substr(203, 3));
}

TEST_F(WindowsBackendTest, ReadsAtTheEndAreShortWithoutAnError) {
    const std::string path = dir.File("ten.img");
    WriteWhole(path, "0123456789");
    OpenHandle h(OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags));
    ASSERT_NE(h.get(), kInvalidHandle);
    char buffer[16] = {};
    ASSERT_EQ(SeekTo(h.get(), 5), 5);
    // Five of the ten bytes are left, so the count is short. The next read starts exactly at the
    // end and the last one far beyond it; both give 0, and none of the three leaves an error code.
    EXPECT_EQ(ReadDevice(h.get(), buffer, 10), 5);
    EXPECT_EQ(LastError(), kErrorSuccess);
    EXPECT_EQ(std::string(buffer, 5), "56789");
    EXPECT_EQ(ReadDevice(h.get(), buffer, 10), 0);
    EXPECT_EQ(LastError(), kErrorSuccess);
    ASSERT_EQ(SeekTo(h.get(), 100), 100);
    EXPECT_EQ(ReadDevice(h.get(), buffer, 10), 0);
    EXPECT_EQ(LastError(), kErrorSuccess);
}

TEST_F(WindowsBackendTest, TransfersLargerThanOnePieceArriveWhole) {
    const std::string path = dir.File("large.img");
    // Three pieces of 1 MiB and a few bytes more.
    std::vector<std::uint8_t> data(3 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    const auto count = static_cast<std::int64_t>(data.size());
    {
        OpenHandle h(OpenDevice(path, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal));
        ASSERT_EQ(WriteDevice(h.get(), data.data(), count), count);
    }
    OpenHandle h(OpenDevice(path, kGenericRead, kShareNone, kOpenExisting, kNoFlags));
    // 100 bytes more than the file holds, so the read must stop by itself at 3145745, after a last
    // piece of 17 bytes.
    std::vector<std::uint8_t> back(data.size() + 100);
    EXPECT_EQ(ReadDevice(h.get(), back.data(), static_cast<std::int64_t>(back.size())), count);
    back.resize(data.size());
    EXPECT_TRUE(back == data);
}

TEST_F(WindowsBackendTest, FileIdentitySeesThroughOtherNamesOfOneFile) {
    const std::string path = dir.File("Disk.img");
    const std::string other = dir.File("other.img");
    WriteWhole(path, "a");
    WriteWhole(other, "b");
    const std::string link = dir.File("link.img");
    // A hard link is a second name for the same file data, so comparing path texts could not find
    // the match.
    ASSERT_TRUE(CreateHardLinkW(ToWide(link).c_str(), ToWide(path).c_str(), nullptr));
    EXPECT_TRUE(SameFile(path, link));
    EXPECT_TRUE(SameFile(path, dir.File("DISK.IMG")));
    // No folder "sub" is made; Windows resolves ".." in the text of the path before it looks at
    // the disk.
    EXPECT_TRUE(SameFile(path, dir.File("sub/../Disk.img")));
    EXPECT_FALSE(SameFile(path, other));
    // Names that do not exist yet compare by name, letter case aside.
    EXPECT_TRUE(SameFile(dir.File("new.imgc"), dir.File("NEW.imgc")));
    EXPECT_FALSE(SameFile(dir.File("new.imgc"), dir.File("new2.imgc")));
}

TEST_F(WindowsBackendTest, ChineseAndLongNamesWork) {
    std::string folder = dir.Path();
    while (folder.size() < 300) folder += "\\镜像文件夹-with-a-long-name";
    // The loop only builds a name and can add several levels, so this one call has to make the
    // whole chain of folders.
    ASSERT_TRUE(MakeFolder(folder));
    const std::string path = folder + "\\磁盘.imgc";
    ASSERT_GT(path.size(), 300u);
    {
        OpenHandle h(OpenDevice(path, kGenericWrite, kShareNone, kCreateAlways, kFileAttributeNormal));
        ASSERT_NE(h.get(), kInvalidHandle) << LastError();
        ASSERT_EQ(WriteDevice(h.get(), "data", 4), 4);
    }
    OpenHandle h(OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags));
    ASSERT_NE(h.get(), kInvalidHandle);
    char buffer[8] = {};
    EXPECT_EQ(ReadDevice(h.get(), buffer, 8), 4);
    EXPECT_EQ(std::string(buffer, 4), "data");
    EXPECT_TRUE(SameFile(path, path));
}

TEST_F(WindowsBackendTest, SlashesAndBackslashesNameTheSameFile) {
    WriteWhole(dir.File("mixed.img"), "x");
    std::string slashed = dir.Path() + "/mixed.img";
    OpenHandle h(OpenDevice(slashed, kGenericRead, kShareRead, kOpenExisting, kNoFlags));
    EXPECT_NE(h.get(), kInvalidHandle);
}

TEST_F(WindowsBackendTest, LastErrorBelongsToItsThread) {
    SetLastError(kErrorDiskFull);
    // Starts at 1, so the 0 expected below must have been read in the thread: a new thread begins
    // with no error, whatever its creator has set.
    std::uint32_t seenThere = 1;
    std::thread other([&] {
        seenThere = LastError();
        SetLastError(kErrorSharingViolation);
    });
    other.join();
    EXPECT_EQ(seenThere, kErrorSuccess);
    // The sharing violation set in the other thread must not show up here.
    EXPECT_EQ(LastError(), kErrorDiskFull);
}

// An image file is no disk: the system reads no partition table of it, and no
// volume of a disk it cannot name has a cluster map. info and the usage map then
// say there is none (last error 1) rather than fail.
TEST_F(WindowsBackendTest, AFileHasNoPartitionTableAndNoVolumeMap) {
    WriteWhole(dir.File("disk.img"), std::string(1 << 20, '\0'));
    OpenHandle h(OpenDevice(dir.File("disk.img"), kGenericRead, kShareRead, kOpenExisting, kNoFlags));
    ASSERT_NE(h.get(), kInvalidHandle);
    DiskLayout layout;
    EXPECT_FALSE(ReadDiskLayout(h.get(), 512, layout));
    EXPECT_EQ(LastError(), kErrorInvalidFunction);
    ByteRanges used;
    EXPECT_FALSE(ReadVolumeBitmap(h.get(), 0, 1 << 20, used));
    EXPECT_EQ(LastError(), kErrorInvalidFunction);
    // A refused call must add nothing, since ranges left in used would look like a real map.
    EXPECT_TRUE(used.Empty());
}

TEST_F(WindowsBackendTest, SystemReportsTextsFoldersAndDrives) {
    const std::string message = SystemMessage(kErrorFileNotFound);
    EXPECT_FALSE(message.empty());
    // "错误 2" is the form used when the system has no text for a code; here the system's own text
    // is expected, without the line break that Windows puts at its end.
    EXPECT_NE(message, "错误 2");
    EXPECT_NE(message.back(), '\n');
    // 0x2000FFFF has the bit that Windows reserves for application-defined codes, so the system
    // has no message for it and the number appears in decimal.
    EXPECT_EQ(SystemMessage(0x2000FFFFu), "错误 536936447");

    const std::string settings = SettingsFolder();
    ASSERT_FALSE(settings.empty());
    // Without a closing backslash, so a file name is joined with a separator of its own.
    EXPECT_NE(settings.back(), '\\');
    const DWORD attributes = GetFileAttributesW(ToWide(settings).c_str());
    EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES);

    const std::vector<std::string> drives = LogicalDriveRoots();
    ASSERT_FALSE(drives.empty());
    // A root is a drive letter, a colon and a backslash, such as C:\.
    EXPECT_EQ(drives[0].size(), 3u);
    EXPECT_EQ(drives[0].substr(1), ":\\");
    EXPECT_EQ(PhysicalDrivePath(3), "\\\\.\\PhysicalDrive3");

    EXPECT_EQ(FromSystemText(ToSystemText("Platix 1.20")), "Platix 1.20");
    // The separator and the time depend on the user's settings, so only their presence and a
    // minimum length are checked.
    EXPECT_FALSE(DecimalSeparator().empty());
    EXPECT_GT(LocalTimestamp().size(), 8u);
}

}  // namespace
}  // namespace platix::testing
