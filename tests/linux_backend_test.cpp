/*
 * Runs LinuxBackend against real files, links, pipes and threads in a temporary folder, and checks
 * the value each call returns together with the Win32-style code that LastError gives. The fixture
 * supplies a fresh folder and backend for each test. The usual path is to open a handle, act on
 * it, read LastError at once, before another backend call on the same thread can replace the code,
 * and then close. Contents are often prepared or checked through plain streams, which makes those
 * checks independent of the backend's own reads and writes.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "device/linux/linux_backend.h"
#include "device/linux/linux_disks.h"
#include "shell/settings_store.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace platix {
namespace {

using testing::TempDir;

constexpr std::uint32_t kReadWrite = kGenericRead | kGenericWrite;
constexpr std::uint32_t kShareBoth = kShareRead | kShareWrite;

// The temporary stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before the caller opens the same path through the backend.
void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a match with non-empty text also
// proves that the file exists.
std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

class LinuxBackendTest : public ::testing::Test {
protected:
    // Passes no flags and never creates: a missing path has to fail, which several tests rely on.
    Handle OpenExisting(const std::string& path, std::uint32_t access, std::uint32_t share) {
        return backend.Open(path, access, share, kOpenExisting, kNoFlags);
    }
    // The handle can only write, so tests that use it check contents with FileBytes rather than
    // with Read. With the default share mode, any other data open of the path conflicts until the
    // handle is closed.
    Handle Create(const std::string& path, std::uint32_t share = kShareNone) {
        return backend.Open(path, kGenericWrite, share, kCreateAlways, kFileAttributeNormal);
    }

    // Declared before the backend and so destroyed after it: the folder outlives the object that
    // may still hold files in it.
    TempDir dir;
    LinuxBackend backend;
};

// The last error is kept per thread. This thread fails with "file not found", the worker then goes
// through a failure and a success of its own, and this thread must still read its first code.
TEST_F(LinuxBackendTest, EachThreadReadsTheCodeOfItsOwnLastCall) {
    EXPECT_EQ(OpenExisting(dir.File("missing"), kGenericRead, kShareBoth), kInvalidHandle);
    ASSERT_EQ(backend.LastError(), kErrorFileNotFound);
    // Both start values are the opposite of what is expected, so a worker that stored nothing
    // would fail the checks.
    std::uint32_t workerAfterFailure = 0;
    std::uint32_t workerAfterSuccess = 1;
    std::thread worker([&] {
        // No handle is open at this point, so this number cannot be a known one and Close has to
        // fail.
        backend.Close(12345);
        workerAfterFailure = backend.LastError();
        WriteFileBytes(dir.File("present"), "x");
        const Handle h = OpenExisting(dir.File("present"), kGenericRead, kShareBoth);
        // A successful open also sets the code, replacing the worker's earlier invalid-handle
        // failure with success.
        workerAfterSuccess = backend.LastError();
        backend.Close(h);
    });
    // The two results are plain variables. Joining first is what makes reading them here free of a
    // data race.
    worker.join();
    EXPECT_EQ(workerAfterFailure, kErrorInvalidHandle);
    EXPECT_EQ(workerAfterSuccess, kErrorSuccess);
    // Neither the worker's failure nor its success touched this thread's code.
    EXPECT_EQ(backend.LastError(), kErrorFileNotFound);
}

TEST_F(LinuxBackendTest, FailedOpensGiveMinusOneAndTheCode) {
    WriteFileBytes(dir.File("plain"), "x");
    struct Case {
        std::string path;
        std::uint32_t disposition;
        std::uint32_t code;
    };
    // A missing parent counts as "not found" even when creating, while a path that runs through a
    // plain file gives 3, since one of its parts is no folder. A folder itself is denied. The
    // 300-character name is over the 255-byte limit Linux file systems commonly set for one name.
    const Case cases[] = {
        {dir.File("missing"), kOpenExisting, kErrorFileNotFound},
        {dir.File("no/such/folder"), kCreateAlways, kErrorFileNotFound},
        {dir.File("plain/below"), kOpenExisting, 3},
        {dir.Path(), kOpenExisting, kErrorAccessDenied},
        {dir.File(std::string(300, 'n')), kOpenExisting, kErrorFilenameExcedRange},
        {dir.File("plain"), 1 /* CREATE_NEW is not used */, kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        // Clears the code left by the previous row, so that a failure which sets nothing cannot
        // pass on an old value.
        backend.SetLastError(0);
        EXPECT_EQ(backend.Open(c.path, kGenericRead, kShareRead, c.disposition, kNoFlags), kInvalidHandle) << c.path;
        EXPECT_EQ(backend.LastError(), c.code) << c.path;
    }
}

// Drive numbers start at 0, so the count of disks is itself the first unused number: with two
// disks, 0 and 1 exist and 2 must fail.
TEST_F(LinuxBackendTest, PhysicalDrivePastTheLastFailsToOpenWithCode2) {
    const auto count = static_cast<std::uint32_t>(ListWholeDisks().size());
    EXPECT_EQ(OpenExisting(backend.PhysicalDrivePath(count), kGenericRead, kShareBoth), kInvalidHandle);
    EXPECT_EQ(backend.LastError(), kErrorFileNotFound);
}

// The first handle always reads; the rows vary what it shares and what the second open asks for
// and shares. A refused second open must report a sharing violation, and an accepted one must
// report success.
TEST_F(LinuxBackendTest, SharingModesConflictLikeFileLocks) {
    const std::string path = dir.File("shared");
    WriteFileBytes(path, "data");
    struct Case {
        std::uint32_t firstShare;
        std::uint32_t secondAccess;
        std::uint32_t secondShare;
        bool secondOpens;
    };
    // In the third row the first handle shares only reading, so a second open that also writes is
    // refused. In the fifth the second open does not share reading although the first handle
    // reads, and it still succeeds: the rules are those of locks, not a full check of both share
    // masks.
    const Case cases[] = {
        {kShareNone, kGenericRead, kShareNone, false},
        {kShareNone, kGenericRead, kShareBoth, false},
        {kShareRead, kReadWrite, kShareNone, false},
        {kShareRead, kGenericRead, kShareRead, true},
        {kShareBoth, kGenericWrite, kShareWrite, true},
        {kShareNone, 0, kShareBoth, true},  // no data access: a query, never a conflict
    };
    for (const Case& c : cases) {
        const Handle first = OpenExisting(path, kGenericRead, c.firstShare);
        ASSERT_NE(first, kInvalidHandle);
        const Handle second = OpenExisting(path, c.secondAccess, c.secondShare);
        EXPECT_EQ(second != kInvalidHandle, c.secondOpens) << c.firstShare << " then " << c.secondShare;
        EXPECT_EQ(backend.LastError(), c.secondOpens ? kErrorSuccess : kErrorSharingViolation);
        // Both handles must be gone before the next row, because a leftover one would conflict
        // with its opens.
        if (second != kInvalidHandle) backend.Close(second);
        backend.Close(first);
    }
    // The lock goes with the handle.
    const Handle exclusive = OpenExisting(path, kReadWrite, kShareNone);
    // Read-write access with no sharing conflicts with any other data handle, so success here
    // shows that every row released its locks.
    EXPECT_NE(exclusive, kInvalidHandle);
    backend.Close(exclusive);
}

// Creating over an existing file succeeds and still leaves a non-zero code. Callers must therefore
// judge success by the handle; the code only tells a new file from a replaced one.
TEST_F(LinuxBackendTest, CreateAlwaysTruncatesAnExistingFileAndSays183) {
    const std::string path = dir.File("image.img");
    const Handle fresh = Create(path);
    ASSERT_NE(fresh, kInvalidHandle);
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    EXPECT_EQ(backend.Write(fresh, "old contents", 12), 12);
    backend.Close(fresh);

    const Handle again = Create(path);
    ASSERT_NE(again, kInvalidHandle);
    EXPECT_EQ(backend.LastError(), kErrorAlreadyExists);
    // Starts at -1 so that the 0 checked below must have been stored by FileSize.
    std::int64_t size = -1;
    EXPECT_TRUE(backend.FileSize(again, size));
    EXPECT_EQ(size, 0);
    backend.Close(again);
}

// The sharing check has to come before the truncation. If the file were emptied as part of the
// open, the refused Create would already have destroyed the owner's data.
TEST_F(LinuxBackendTest, CreateAlwaysOnAFileInUseFailsAndLeavesItWhole) {
    const std::string path = dir.File("busy.img");
    WriteFileBytes(path, "keep me");
    const Handle owner = OpenExisting(path, kGenericRead, kShareNone);
    ASSERT_NE(owner, kInvalidHandle);
    EXPECT_EQ(Create(path), kInvalidHandle);
    EXPECT_EQ(backend.LastError(), kErrorSharingViolation);
    EXPECT_EQ(FileBytes(path), "keep me");
    backend.Close(owner);
}

TEST_F(LinuxBackendTest, HandlesAreSmallReusedNumbersAndUnknownOnesGiveCode6) {
    const std::string path = dir.File("h");
    WriteFileBytes(path, "abc");
    const Handle a = OpenExisting(path, kGenericRead, kShareBoth);
    const Handle b = OpenExisting(path, kGenericRead, kShareBoth);
    // Valid handles start at 1, which leaves 0 and -1 free to mean no handle.
    EXPECT_GE(a, 1);
    EXPECT_NE(a, b);
    backend.Close(a);
    // The number freed by closing the first handle is given out again at once. A caller that keeps
    // a closed handle may therefore reach a different file through it.
    EXPECT_EQ(OpenExisting(path, kGenericRead, kShareBoth), a);

    char byte;
    // The third open reused a number, so 100 past the second handle lies well beyond anything
    // given out.
    for (Handle unknown : {Handle{0}, Handle{-1}, b + 100}) {
        EXPECT_EQ(backend.Read(unknown, &byte, 1), -1);
        EXPECT_EQ(backend.LastError(), kErrorInvalidHandle);
    }
    backend.Close(b);
    // The second Close of the same number finds no open handle and must report that instead of
    // ignoring it.
    backend.Close(b);
    EXPECT_EQ(backend.LastError(), kErrorInvalidHandle);
}

TEST_F(LinuxBackendTest, PositionedTransfersBeyond4GiBOnASparseFile) {
    const std::string path = dir.File("sparse.img");
    // Opened directly rather than through Create, since the data is read back through the same
    // handle and that needs read access as well.
    const Handle h = backend.Open(path, kReadWrite, kShareNone, kCreateAlways, kFileAttributeNormal);
    ASSERT_NE(h, kInvalidHandle);
    // Offsets just past 2^32 and 2^33, the second one more than a MiB long, so
    // it moves in several system calls.
    std::vector<char> big(3 * 1024 * 1024 + 5);
    // Neighbouring bytes differ (1, 8, 15 and so on, wrapping at 256), so a byte lost or doubled
    // where two pieces meet shows up in the comparison.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + 1);
    // Cut to 32 bits, this offset would become 512 and the next one 3, so a narrowed position
    // would land near the start of the file and give a far smaller size. The odd second offset
    // also shows that an ordinary handle needs no alignment.
    const std::int64_t first = (std::int64_t{1} << 32) + 512;
    const std::int64_t second = (std::int64_t{1} << 33) + 3;

    EXPECT_EQ(backend.Seek(h, first), first);
    EXPECT_EQ(backend.Write(h, "above four", 10), 10);
    EXPECT_EQ(backend.Seek(h, second), second);
    EXPECT_EQ(backend.Write(h, big.data(), static_cast<std::int64_t>(big.size())),
              static_cast<std::int64_t>(big.size()));

    std::int64_t size = 0;
    ASSERT_TRUE(backend.FileSize(h, size));
    // The size is the end of the last write, holes included: 8589934595 + 3145733 = 8593080328.
    EXPECT_EQ(size, second + static_cast<std::int64_t>(big.size()));

    char small[10];
    EXPECT_EQ(backend.Seek(h, first), first);
    EXPECT_EQ(backend.Read(h, small, 10), 10);
    EXPECT_EQ(std::string(small, 10), "above four");
    std::vector<char> back(big.size());
    EXPECT_EQ(backend.Seek(h, second), second);
    EXPECT_EQ(backend.Read(h, back.data(), static_cast<std::int64_t>(back.size())),
              static_cast<std::int64_t>(back.size()));
    EXPECT_EQ(back, big);
    // The hole reads as zeros.
    EXPECT_EQ(backend.Seek(h, first - 4), first - 4);
    // These four bytes end right where "above four" begins, so they were never written.
    EXPECT_EQ(backend.Read(h, small, 4), 4);
    EXPECT_EQ(std::string(small, 4), std::string(4, '\0'));
    backend.Close(h);
}

// The end of the file is no error. From position 900 of 1000 bytes a 2 MiB request yields the
// remaining 100, and the next read yields 0, both with a success code. Callers have to look at the
// count.
TEST_F(LinuxBackendTest, AReadPastTheEndReturnsTheBytesThatExistWithoutAnError) {
    const std::string path = dir.File("short");
    WriteFileBytes(path, std::string(1000, 'q'));
    const Handle h = OpenExisting(path, kGenericRead, kShareRead);
    ASSERT_NE(h, kInvalidHandle);
    std::vector<char> buffer(2 * 1024 * 1024);
    EXPECT_EQ(backend.Seek(h, 900), 900);
    EXPECT_EQ(backend.Read(h, buffer.data(), static_cast<std::int64_t>(buffer.size())), 100);
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    EXPECT_EQ(backend.Read(h, buffer.data(), 512), 0);
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    // Beyond the end: the position is set, nothing is there.
    EXPECT_EQ(backend.Seek(h, 5000), 5000);
    EXPECT_EQ(backend.Read(h, buffer.data(), 512), 0);
    // Only a negative position is refused here; one past the end, as above, is accepted.
    EXPECT_EQ(backend.Seek(h, -1), -1);
    EXPECT_EQ(backend.LastError(), kErrorInvalidParameter);
    backend.Close(h);
}

TEST_F(LinuxBackendTest, AnUnbufferedHandleReadsAlignedPiecesAndRefusesOthers) {
    const std::string path = dir.File("direct.img");
    std::string bytes(64 * 1024, '\0');
    // The first term alone repeats every 256 bytes, which would make all pages equal. Adding the
    // page number tells them apart: byte 0 is 0 and byte 4096 is 1, so reading the wrong page is
    // noticed.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 4096);
    WriteFileBytes(path, bytes);
    const Handle h = backend.Open(path, kGenericRead, kShareBoth, kOpenExisting, kFileFlagNoBuffering);
    // Only this code leads to a skip, as some file systems reject direct I/O with EINVAL. Any
    // other failure to open still fails the test below.
    if (h == kInvalidHandle && backend.LastError() == kErrorInvalidParameter)
        GTEST_SKIP() << "the file system of the temporary folder takes no unbuffered opens";
    ASSERT_NE(h, kInvalidHandle);
    // Direct I/O needs an aligned buffer, and the alignment also makes the address one byte
    // further on certain to be misaligned.
    alignas(4096) static char page[3 * 4096];
    EXPECT_EQ(backend.Seek(h, 4096), 4096);
    EXPECT_EQ(backend.Read(h, page, 2 * 4096), 2 * 4096);
    EXPECT_EQ(std::string(page, 2 * 4096), bytes.substr(4096, 2 * 4096));
    // A count, a buffer or a position off the sector grid fails as a bad parameter.
    EXPECT_EQ(backend.Read(h, page, 100), -1);
    EXPECT_EQ(backend.LastError(), kErrorInvalidParameter);
    EXPECT_EQ(backend.Read(h, page + 1, 4096), -1);
    EXPECT_EQ(backend.LastError(), kErrorInvalidParameter);
    // Seek accepts the odd position; it is the Read after it that fails, with its count and buffer
    // both aligned.
    EXPECT_EQ(backend.Seek(h, 100), 100);
    EXPECT_EQ(backend.Read(h, page, 4096), -1);
    EXPECT_EQ(backend.LastError(), kErrorInvalidParameter);
    backend.Close(h);
}

// A write that fails midway returns the bytes already moved but also leaves an error code, so a
// short count with a code means failure. Only a write that moved nothing returns -1.
TEST_F(LinuxBackendTest, AWriteStoppedPartWayReportsTheBytesMovedAndTheCode) {
    const std::string path = dir.File("limited");
    const Handle h = Create(path);
    ASSERT_NE(h, kInvalidHandle);
    // A file size limit makes the system stop the write at 600 bytes (EFBIG).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct sigaction ignore {}, previous {};
    // Going over the limit raises SIGXFSZ, which ends the process by default. It has to be ignored
    // before the limit is set, so that the write fails with EFBIG instead.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise the
    // soft one again without privileges.
    limited.rlim_cur = 600;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::string data(1000, 'w');
    // The first 600 of the 1000 bytes fit and the rest are refused. The next write then starts
    // exactly at the limit and cannot move a single byte.
    const std::int64_t written = backend.Write(h, data.data(), 1000);
    const std::uint32_t code = backend.LastError();
    const std::int64_t nothing = backend.Write(h, data.data(), 10);
    const std::uint32_t secondCode = backend.LastError();
    // The limit holds for the whole process, test output to a file included, so it is lifted
    // before any check can print. That is why the results are kept in variables first.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_EQ(written, 600);
    EXPECT_EQ(code, kErrorGenFailure);
    EXPECT_EQ(nothing, -1);
    EXPECT_EQ(secondCode, kErrorGenFailure);
    backend.Close(h);
}

// Three handles with different access share one file, and each is refused what it was not opened
// for. Truncating counts as writing.
TEST_F(LinuxBackendTest, TransfersOutsideTheAccessOfTheHandleAreDenied) {
    const std::string path = dir.File("ro");
    WriteFileBytes(path, "abc");
    const Handle reader = OpenExisting(path, kGenericRead, kShareBoth);
    EXPECT_EQ(backend.Write(reader, "x", 1), -1);
    EXPECT_EQ(backend.LastError(), kErrorAccessDenied);
    EXPECT_FALSE(backend.Truncate(reader));
    EXPECT_EQ(backend.LastError(), kErrorAccessDenied);
    // Access 0 makes a query handle, which may not even read.
    const Handle query = OpenExisting(path, 0, kShareBoth);
    const Handle writer = OpenExisting(path, kGenericWrite, kShareBoth);
    char c;
    for (Handle h : {writer, query}) {
        EXPECT_EQ(backend.Read(h, &c, 1), -1);
        EXPECT_EQ(backend.LastError(), kErrorAccessDenied);
    }
    backend.Close(query);
    backend.Close(reader);
    backend.Close(writer);
    // The refused write and truncation changed nothing, and neither did opening an existing file
    // for writing.
    EXPECT_EQ(FileBytes(path), "abc");
}

TEST_F(LinuxBackendTest, TruncateCutsAtThePositionAndFlushSucceeds) {
    const std::string path = dir.File("cut");
    const Handle h = Create(path);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(backend.Write(h, std::string(100, 'c').data(), 100), 100);
    // Truncate takes no size and cuts at the current position. The write left that at 100, so
    // without this seek nothing would be cut off.
    EXPECT_EQ(backend.Seek(h, 40), 40);
    EXPECT_TRUE(backend.Truncate(h));
    EXPECT_TRUE(backend.Flush(h));
    std::int64_t size = 0;
    EXPECT_TRUE(backend.FileSize(h, size));
    EXPECT_EQ(size, 40);
    backend.Close(h);
    EXPECT_EQ(FileBytes(path), std::string(40, 'c'));
}

// StartWriteBack takes an offset and a length. The two ranges join without a gap: 65536 + 4464 =
// 70000, the whole file. Success must leave the code as it was, and a closed handle gives false.
TEST_F(LinuxBackendTest, WriteBackStartsOnWrittenRangesAndLeavesTheLastErrorAlone) {
    const std::string path = dir.File("back");
    const Handle h = Create(path);
    ASSERT_NE(h, kInvalidHandle);
    EXPECT_EQ(backend.Write(h, std::string(70000, 'w').data(), 70000), 70000);
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    EXPECT_TRUE(backend.StartWriteBack(h, 0, 65536));
    EXPECT_TRUE(backend.StartWriteBack(h, 65536, 4464));
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    EXPECT_TRUE(backend.Flush(h));
    backend.Close(h);
    EXPECT_FALSE(backend.StartWriteBack(h, 0, 1));  // closed
    EXPECT_EQ(FileBytes(path), std::string(70000, 'w'));
}

// The second deletion finds nothing and says so, and a folder is denied rather than removed.
TEST_F(LinuxBackendTest, DeleteRemovesAFileOnce) {
    const std::string path = dir.File("gone");
    WriteFileBytes(path, "x");
    EXPECT_TRUE(backend.DeleteFile(path));
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    EXPECT_FALSE(backend.DeleteFile(path));
    EXPECT_EQ(backend.LastError(), kErrorFileNotFound);
    EXPECT_FALSE(backend.DeleteFile(dir.Path()));
    EXPECT_EQ(backend.LastError(), kErrorAccessDenied);
}

TEST_F(LinuxBackendTest, SameFileKnowsAFileByAnyOfItsNames) {
    const std::string a = dir.File("a"), hard = dir.File("hard"), soft = dir.File("soft");
    WriteFileBytes(a, "x");
    // Has the same contents as the first file, so comparing bytes instead of identity would
    // wrongly call the two the same.
    WriteFileBytes(dir.File("b"), "x");
    // A hard link is a second name for the same inode, while the symbolic link made next is a file
    // of its own that has to be followed to reach the target.
    ASSERT_EQ(::link(a.c_str(), hard.c_str()), 0);
    ASSERT_EQ(::symlink(a.c_str(), soft.c_str()), 0);
    const struct {
        std::string first, second;
        bool same;
    } cases[] = {
        {a, a, true},
        {a, dir.File("./a"), true},
        {a, hard, true},
        {a, soft, true},
        {a, dir.File("b"), false},
        {a, dir.File("missing"), false},
        // Names of nothing yet compare as paths.
        {dir.File("missing"), dir.File("missing"), true},
    };
    for (const auto& c : cases) EXPECT_EQ(backend.SameFile(c.first, c.second), c.same) << c.first << " " << c.second;
}

TEST_F(LinuxBackendTest, RenameMovesAFileAndNeverReplaces) {
    const std::string a = dir.File("a"), b = dir.File("b"), c = dir.File("c");
    WriteFileBytes(a, "one");
    WriteFileBytes(b, "two");
    EXPECT_FALSE(backend.RenameFile(a, b));
    EXPECT_EQ(backend.LastError(), kErrorAlreadyExists);
    EXPECT_EQ(FileBytes(b), "two");
    // This also shows that the refused rename left the source in place under its old name.
    EXPECT_TRUE(backend.RenameFile(a, c));
    EXPECT_EQ(backend.LastError(), kErrorSuccess);
    EXPECT_EQ(FileBytes(c), "one");
    EXPECT_FALSE(backend.RenameFile(a, dir.File("d")));
    EXPECT_EQ(backend.LastError(), kErrorFileNotFound);
    // What is no file keeps its name, as it is never deleted either.
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The target name is free, so the refusal can only be due to the kind of the source.
    EXPECT_FALSE(backend.RenameFile(pipe, dir.File("e")));
    EXPECT_EQ(backend.LastError(), kErrorAccessDenied);
}

// A save dialog or a command line may name a device node or a pipe as an image file:
// creating the image must not open it for writing, and replacing it must not remove it.
TEST_F(LinuxBackendTest, CreateAndDeleteLeaveWhatIsNoFileAlone) {
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string link = dir.File("link-to-pipe");
    ASSERT_EQ(::symlink(pipe.c_str(), link.c_str()), 0);
    // The link is tried as well because creating through it would reach the pipe: the check has to
    // look at the target, not at the link.
    for (const std::string& path : {pipe, link}) {
        EXPECT_EQ(Create(path), kInvalidHandle) << path;
        EXPECT_EQ(backend.LastError(), kErrorAccessDenied) << path;
    }
    EXPECT_FALSE(backend.DeleteFile(pipe));
    EXPECT_EQ(backend.LastError(), kErrorAccessDenied);
    struct stat st {};
    // stat follows links and needs the pipe to exist, so it confirms that the refused deletion
    // removed nothing.
    EXPECT_EQ(::stat(pipe.c_str(), &st), 0);
    // A link is a name of its own: removing it leaves what it points to.
    EXPECT_TRUE(backend.DeleteFile(link));
    EXPECT_EQ(::stat(pipe.c_str(), &st), 0);
}

// A pipe or a character device named as an image or found as a settings file would
// block or never end: the open refuses it at once (a query open still works).
TEST_F(LinuxBackendTest, PipesAndCharacterDevicesDoNotOpenForData) {
    const std::string pipe = dir.File("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string zero = dir.File("zero");
    ASSERT_EQ(::symlink("/dev/zero", zero.c_str()), 0);
    std::atomic<bool> returned{false};
    // Opening a pipe for reading normally waits for a writer. The opens run on their own thread so
    // that such a wait cannot hang the test.
    std::thread opener([&] {
        for (const std::string& path : {pipe, zero}) {
            EXPECT_EQ(OpenExisting(path, kGenericRead, kShareRead), kInvalidHandle) << path;
            EXPECT_EQ(backend.LastError(), kErrorAccessDenied) << path;
            EXPECT_EQ(OpenExisting(path, kReadWrite, kShareBoth), kInvalidHandle) << path;
        }
        const Handle query = OpenExisting(pipe, 0, kShareBoth);
        EXPECT_NE(query, kInvalidHandle);
        if (query != kInvalidHandle) backend.Close(query);
        returned = true;
    });
    // Waits at most 500 times 10 ms, about five seconds, and stops as soon as the opener is done.
    for (int i = 0; i < 500 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Taken before the opener is freed below, since a freed opener would set the flag late and
    // hide the wait.
    const bool inTime = returned;
    // Frees an opener that did wait, so the test ends either way.
    if (!inTime) ::close(::open(pipe.c_str(), O_RDWR));
    opener.join();
    EXPECT_TRUE(inTime);
}

// Missing parents are made along the way, and a folder that already exists counts as success. A
// plain file in the middle of the path makes the call fail.
TEST_F(LinuxBackendTest, MakeFolderCreatesMissingParentsForTheUserAlone) {
    const std::string nested = dir.File("a/b/c");
    EXPECT_TRUE(backend.MakeFolder(nested));
    struct stat st {};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(backend.MakeFolder(nested));  // already there
    WriteFileBytes(dir.File("plain"), "x");
    EXPECT_FALSE(backend.MakeFolder(dir.File("plain/below")));
}

// A fresh account may have no data folder yet: the first setting creates it, so the
// accepted terms and the remembered choices are kept.
TEST_F(LinuxBackendTest, SettingsAreKeptWhereTheDataFolderDidNotExist) {
    testing::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
    // With XDG_DATA_HOME cleared, the data folder falls back to .local/share under HOME. Pointing
    // HOME at the empty temporary folder means that path does not exist yet, and keeps the user's
    // own settings out of the test.
    testing::ScopedEnv home("HOME", dir.Path().c_str());
    WriteSetting(AgreementFileName(), "1");
    EXPECT_EQ(ReadSetting(AgreementFileName()), "1");
    EXPECT_EQ(FileBytes(dir.File(".local/share/Platix.1.20.agreement")), "1");
}

// Disk requests need a device. On a plain file each code tried, known or not, fails as an invalid
// function and reports no bytes returned.
TEST_F(LinuxBackendTest, DiskRequestsOnAPlainFileFailWithCode1) {
    const std::string path = dir.File("plain.img");
    WriteFileBytes(path, std::string(4096, 'p'));
    const Handle h = OpenExisting(path, kGenericRead, kShareBoth);
    ASSERT_NE(h, kInvalidHandle);
    for (std::uint32_t code : {kIoctlDiskGetDriveGeometry, kIoctlDiskGetLengthInfo, kIoctlStorageQueryProperty,
                               kFsctlLockVolume, 0x12345678u}) {
        unsigned char out[512] = {};
        // Starts at 99 so that the 0 checked below must have been stored by the failing call.
        std::uint32_t returned = 99;
        EXPECT_FALSE(backend.Control(h, code, out, sizeof out, out, sizeof out, returned)) << code;
        EXPECT_EQ(backend.LastError(), kErrorInvalidFunction) << code;
        EXPECT_EQ(returned, 0u);
    }
    backend.Close(h);
}

// The text for the last code comes from the errno behind it, so the message is asked for right
// after the failure.
TEST_F(LinuxBackendTest, MessagesFollowTheErrnoOfTheLastFailure) {
    testing::ScopedEnv locale("LC_ALL", "C");
    EXPECT_EQ(OpenExisting(dir.File("none"), kGenericRead, kShareRead), kInvalidHandle);
    EXPECT_EQ(backend.SystemMessage(backend.LastError()), "找不到文件或文件夹");
    const std::string path = dir.File("f");
    WriteFileBytes(path, "x");
    const Handle owner = OpenExisting(path, kGenericRead, kShareNone);
    EXPECT_EQ(OpenExisting(path, kGenericRead, kShareNone), kInvalidHandle);
    EXPECT_EQ(backend.SystemMessage(kErrorSharingViolation), "文件或设备正被其他程序使用");
    // The last failure was a sharing conflict, yet this other code still gets its own text rather
    // than that of the remembered errno.
    EXPECT_EQ(backend.SystemMessage(kErrorIoDevice), "无法纠正的错误");
    backend.Close(owner);
}

}  // namespace
}  // namespace platix
