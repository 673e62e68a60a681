// platix-cli mount and umount as root: a GPT disk with ext4, NTFS and FAT
// partitions (made here on a loop device of the test's own) is imaged, the image's
// partitions are mounted read-only and every file reads back with its SHA-256,
// and umount leaves no mount, loop device or server behind. Skips without root or
// the tools.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "shell/image_mount.h"
#include "shell/image_mount_state.h"
#include "support/file_text.h"
#include "support/loop_device.h"
#include "support/loop_mount.h"
#include "support/run_program.h"
#include "support/stale_partitions.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

void WriteFiles(const std::string& root, unsigned seed) {
    std::mt19937 random(seed);
    std::filesystem::create_directories(root + "/sub/deeper");
    const std::pair<const char*, std::size_t> files[] = {
        {"/empty", 0}, {"/small.txt", 1234}, {"/sub/big.bin", 3 * 1024 * 1024 + 17}, {"/sub/deeper/名字.dat", 70000}};
    for (const auto& [name, size] : files) {
        std::string data(size, '\0');
        for (char& c : data) c = static_cast<char>(random());
        std::ofstream(root + name, std::ios::binary) << data;
    }
}

// Every file under `root` with its SHA-256, by relative name.
std::string Sums(const std::string& root) {
    const ProgramRun run = RunProgram(
        {"sh", "-c", "cd \"$0\" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum", root});
    return run.code == 0 ? run.out : "failed: " + run.err;
}

// What anything of a mount of `image` under `folder` would leave: mounts under the
// folder or the state folder, loop devices over the served file, servers.
std::string LeftOver(const std::string& image, const std::string& folder) {
    std::string left;
    std::ifstream mounts("/proc/self/mountinfo");
    for (std::string line; std::getline(mounts, line);)
        if (line.find(folder) != std::string::npos || line.find("platix/mounts") != std::string::npos)
            left += "mount: " + line + "\n";
    const ProgramRun loops = RunProgram({"losetup", "--list", "--noheadings", "--output", "NAME,BACK-FILE"});
    std::istringstream lines(loops.out);
    for (std::string line; std::getline(lines, line);)
        if (line.find("platix/mounts") != std::string::npos) left += "loop: " + line + "\n";
    DIR* proc = opendir("/proc");
    while (dirent* entry = proc ? readdir(proc) : nullptr) {
        const std::string cmdline = ReadAll(std::string("/proc/") + entry->d_name + "/cmdline");
        if (cmdline.find(image) != std::string::npos && cmdline.find("nbd") != std::string::npos)
            left += std::string("process ") + entry->d_name + "\n";
    }
    if (proc) closedir(proc);
    for (const auto& entry : std::filesystem::directory_iterator(folder)) left += "file: " + entry.path().string() + "\n";
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator("/run/platix/mounts", none))
        if (std::filesystem::exists(entry.path() / "state") &&
            ReadAll((entry.path() / "state").string()).find(folder) != std::string::npos)
            left += "state: " + entry.path().string() + "\n";
    if (std::filesystem::exists(MountStateFolder(kMountStateRoot, folder)))
        left += "state folder: " + MountStateFolder(kMountStateRoot, folder) + "\n";
    return left;
}

class CliMountTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root";
        for (const char* tool : {"sgdisk", "mkfs.ext4", "mkntfs", "mkfs.fat", "ntfs-3g", "nbdkit", "nbdfuse", "partx"})
            if (!HasProgram(tool)) GTEST_SKIP() << "needs " << tool;
        setenv("PLATIX_NBDKIT_PLUGIN", NBDKIT_PLUGIN_PATH, 1);
        std::filesystem::create_directory(mnt);
    }
    void TearDown() override {
        // Whatever a failed test left mounted goes before the folder does.
        if (geteuid() == 0) RunProgram({PLATIX_CLI_PATH, "umount", mnt});
        unsetenv("PLATIX_NBDKIT_PLUGIN");
    }

    // `image`: a GPT disk of 96 MiB, partition 1 (40 MiB from sector 2048) ext4
    // "linux", partition 2 (32 MiB) NTFS "windows", both with files, partition 3
    // (12 MiB) FAT; the files' sums go to `extSums` and `ntfsSums`.
    void MakeImage(std::string& extSums, std::string& ntfsSums) {
        const std::string disk = dir.File("disk.img");
        std::ofstream(disk).close();
        std::filesystem::resize_file(disk, 96LL << 20);
        ASSERT_EQ(RunProgram({"sgdisk", "-n1:2048:+40M", "-t1:8300", "-n2:0:+32M", "-t2:0700", "-n3:0:+12M", "-t3:0700",
                              disk}).code, 0);
        {
            LoopDevice loop(disk);
            ASSERT_TRUE(loop.Attached());
            PartitionsAdded partitions(loop.Path());
            ASSERT_TRUE(partitions.Added());
            ASSERT_EQ(RunProgram({"mkfs.ext4", "-q", "-L", "linux", loop.Path() + "p1"}).code, 0);
            ASSERT_EQ(RunProgram({"mkntfs", "-Q", "-q", "-L", "windows", loop.Path() + "p2"}).code, 0);
            ASSERT_EQ(RunProgram({"mkfs.fat", loop.Path() + "p3"}).code, 0);
            const std::string original = dir.File("original");
            std::filesystem::create_directory(original);
            {
                MountGuard ext(loop.Path() + "p1", original);
                ASSERT_TRUE(ext.Mounted());
                WriteFiles(original, 1);
                extSums = Sums(original);
            }
            ASSERT_EQ(RunProgram({"ntfs-3g", loop.Path() + "p2", original}).code, 0);
            WriteFiles(original, 2);
            ntfsSums = Sums(original);
            // ntfs-3g lets go of the partition a moment after the unmount.
            ASSERT_EQ(RunProgram({"umount", original}).code, 0);
            for (int i = 0; i < 100 && RunProgram({"partx", "-d", loop.Path()}).code != 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ASSERT_NE(extSums.find("big.bin"), std::string::npos) << extSums;
        ASSERT_NE(ntfsSums.find("big.bin"), std::string::npos) << ntfsSums;
        ASSERT_EQ(RunProgram({PLATIX_CLI_PATH, "copy", disk, image}).code, 0);
    }

    TempDir dir;
    const std::string mnt = dir.File("mnt");
    const std::string image = dir.File("disk.imgc");
};

TEST_F(CliMountTest, EveryFileOfTheImagesPartitionsReadsBackAndUmountLeavesNothing) {
    std::string extSums, ntfsSums;
    ASSERT_NO_FATAL_FAILURE(MakeImage(extSums, ntfsSums));

    const ProgramRun mounted = RunProgram({PLATIX_CLI_PATH, "mount", image, mnt});
    ASSERT_EQ(mounted.code, 0) << mounted.out << mounted.err;
    EXPECT_NE(mounted.out.find("已挂载: 分区 1 (ext4, \"linux\""), std::string::npos) << mounted.out;
    EXPECT_NE(mounted.out.find("已挂载: 分区 2 (ntfs, \"windows\""), std::string::npos) << mounted.out;
    EXPECT_NE(mounted.out.find("未挂载: 分区 3 (vfat"), std::string::npos) << mounted.out;
    EXPECT_EQ(Sums(mnt + "/1"), extSums);
    EXPECT_EQ(Sums(mnt + "/2"), ntfsSums);
    EXPECT_NE(RunProgram({"touch", mnt + "/1/new"}).code, 0) << "mounted writable";
    const ProgramRun again = RunProgram({PLATIX_CLI_PATH, "mount", image, mnt});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.err.find("已经挂载"), std::string::npos) << again.err;

    const ProgramRun unmounted = RunProgram({PLATIX_CLI_PATH, "umount", mnt});
    ASSERT_EQ(unmounted.code, 0) << unmounted.out << unmounted.err;
    EXPECT_EQ(LeftOver(image, mnt), "");
    EXPECT_EQ(RunProgram({PLATIX_CLI_PATH, "umount", mnt}).code, 1);
}

// The loop device the mount takes still holds four partitions of another disk
// (none of them where the image's are, the first starting where the image's does):
// they give way, every partition of the image is mounted from where its table puts
// it, --debug names the ones dropped, and umount leaves no partition node.
TEST_F(CliMountTest, PartitionsAnEarlierDiskLeftOnTheLoopDeviceGiveWayToTheImages) {
    std::string extSums, ntfsSums;
    ASSERT_NO_FATAL_FAILURE(MakeImage(extSums, ntfsSums));
    StalePartitions stale(dir.File("other.img"));
    ASSERT_TRUE(stale.Ready()) << stale.Path();

    const ProgramRun mounted = RunProgram({PLATIX_CLI_PATH, "mount", "--debug", image, mnt});
    ASSERT_EQ(mounted.code, 0) << mounted.out << mounted.err;
    // The first free loop device: the one that holds the other disk's partitions,
    // unless another program took it meanwhile.
    const ProgramRun loops = RunProgram({"losetup", "--list", "--noheadings", "--output", "NAME,BACK-FILE"});
    ASSERT_NE(loops.out.find(stale.Path() + " "), std::string::npos) << loops.out;
    ASSERT_NE(loops.out.find("platix/mounts"), std::string::npos) << loops.out;
    EXPECT_NE(mounted.out.find("已挂载: 分区 1 (ext4, \"linux\""), std::string::npos) << mounted.out;
    EXPECT_NE(mounted.out.find("已挂载: 分区 2 (ntfs, \"windows\""), std::string::npos) << mounted.out;
    for (const std::string number : {"2", "3", "4"})
        EXPECT_NE(mounted.out.find("已删除系统中残留的分区 " + stale.Path() + "p" + number + " "), std::string::npos)
            << mounted.out;
    EXPECT_EQ(mounted.out.find("残留的分区 " + stale.Path() + "p1 "), std::string::npos) << mounted.out;
    EXPECT_EQ(stale.Place(1), "2048 81920");
    EXPECT_EQ(stale.Place(2), "83968 65536");
    EXPECT_EQ(stale.Place(3), "149504 24576");
    EXPECT_EQ(stale.Place(4), "");
    EXPECT_EQ(Sums(mnt + "/1"), extSums);
    EXPECT_EQ(Sums(mnt + "/2"), ntfsSums);

    const ProgramRun unmounted = RunProgram({PLATIX_CLI_PATH, "umount", mnt});
    ASSERT_EQ(unmounted.code, 0) << unmounted.out << unmounted.err;
    EXPECT_EQ(LeftOver(image, mnt), "");
    EXPECT_EQ(stale.Nodes(), std::vector<std::string>{});
}

// Failures before and after the server starts: clear words, nothing left.
TEST_F(CliMountTest, AMissingFolderOrAFileThatIsNoDiskIsRefusedAndLeavesNothing) {
    const std::string image = dir.File("plain.imgc");
    std::ofstream(dir.File("plain.img"), std::ios::binary) << std::string(4 << 20, 'x');
    ASSERT_EQ(RunProgram({PLATIX_CLI_PATH, "copy", dir.File("plain.img"), image}).code, 0);

    const ProgramRun noFolder = RunProgram({PLATIX_CLI_PATH, "mount", image, dir.File("nowhere")});
    EXPECT_EQ(noFolder.code, 66);
    EXPECT_NE(noFolder.err.find("文件夹不存在"), std::string::npos) << noFolder.err;

    std::ofstream(dir.File("junk.imgc"), std::ios::binary) << std::string(10000, 'j');
    const ProgramRun junk = RunProgram({PLATIX_CLI_PATH, "mount", dir.File("junk.imgc"), mnt});
    EXPECT_EQ(junk.code, 74) << junk.err;
    EXPECT_EQ(LeftOver(dir.File("junk.imgc"), mnt), "");

    // A sound image of a disk without a partition table: served, attached, found
    // empty and taken down again.
    const ProgramRun empty = RunProgram({PLATIX_CLI_PATH, "mount", image, mnt});
    EXPECT_EQ(empty.code, 1);
    EXPECT_NE(empty.err.find("没有分区表"), std::string::npos) << empty.err;
    EXPECT_EQ(LeftOver(image, mnt), "");
}

}  // namespace
}  // namespace platix::testing
