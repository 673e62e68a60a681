// An open of a disk alone waits a moment for another holder to let go, as a disk
// just changed is held by the system's device manager while it probes it; a holder
// that stays is still refused. On a loop device the test attaches itself (root only).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "device/linux/linux_backend.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

namespace platix {
namespace {

using namespace std::chrono_literals;

// Another holder of the disk: a shared lock as udev takes while it probes, or an
// exclusive open as the kernel gives a mount or a partitioning tool.
struct Holder {
    const char* name;
    int openFlags;
    bool sharedLock;
};

constexpr Holder kHolders[] = {
    {"shared lock", O_RDONLY | O_CLOEXEC, true},
    {"exclusive open", O_RDONLY | O_CLOEXEC | O_EXCL, false},
};

class LinuxBusyDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "loop devices need root";
        std::filesystem::resize_file(Create(dir.File("disk.img")), 4 * 1024 * 1024);
        loop = std::make_unique<testing::LoopDevice>(dir.File("disk.img"));
        if (!loop->Attached()) GTEST_SKIP() << "losetup could not attach a loop device";
    }

    static std::string Create(const std::string& path) {
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        return path;
    }

    // Takes the disk as `holder` does; -1 when that is not possible here.
    int Hold(const Holder& holder) const {
        const int fd = ::open(loop->Path().c_str(), holder.openFlags);
        if (fd >= 0 && holder.sharedLock && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    Handle OpenAlone() {
        return backend.Open(loop->Path(), kGenericRead | kGenericWrite, kShareNone, kOpenExisting, kNoFlags);
    }

    testing::TempDir dir;
    std::unique_ptr<testing::LoopDevice> loop;
    LinuxBackend backend;
};

TEST_F(LinuxBusyDiskTest, AHolderThatLetsGoSoonIsWaitedFor) {
    for (const Holder& holder : kHolders) {
        const int fd = Hold(holder);
        ASSERT_GE(fd, 0) << holder.name;
        auto release = std::async(std::launch::async, [fd] {
            std::this_thread::sleep_for(300ms);
            ::close(fd);
        });
        const Handle h = OpenAlone();
        EXPECT_NE(h, kInvalidHandle) << holder.name << ": " << backend.LastError();
        release.wait();
        backend.Close(h);
    }
}

TEST_F(LinuxBusyDiskTest, AHolderThatStaysIsRefused) {
    for (const Holder& holder : kHolders) {
        const int fd = Hold(holder);
        ASSERT_GE(fd, 0) << holder.name;
        EXPECT_EQ(OpenAlone(), kInvalidHandle) << holder.name;
        EXPECT_EQ(backend.LastError(), kErrorSharingViolation) << holder.name;
        ::close(fd);
    }
}

}  // namespace
}  // namespace platix
