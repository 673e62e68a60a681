// Real kernel read errors: a file served by a FUSE file system of the test's own
// answers EIO for chosen byte ranges; platix-cli copies it with --map. Only the
// unreadable sectors may differ from the source (as zeros), and ddrescuelog reads
// the map and finds exactly those sectors bad. Root only.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/loop_device.h"
#include "support/temp_dir.h"

// Runs platix-cli as a child process on sources that cannot be read in places, then compares the
// exit code, the printed messages, the target and the map with what the damage should cost.
// BadFileMount serves a backing file in which chosen byte ranges fail, either copied directly or
// put behind a loop device, and RunShell returns the result of each command. ddrescuelog reads the
// map as a second, independent judge. The order of declarations matters: folder, mount, loop
// device, so that destruction takes them down the other way round. The last test needs none of
// this and works on plain files.
extern char** environ;

namespace platix::testing {
namespace {

// The shell's command -v exits with 0 when it finds the program. The name goes into the command
// unquoted, so it must be a plain word.
bool HaveTool(const char* name) {
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs a shell command; its exit code, standard output into `out`.
int RunShell(const std::string& command, std::string& out) {
    // Callers reuse one string for several runs; clearing it keeps an earlier run's text from
    // satisfying a later search.
    out.clear();
    // popen catches standard output alone, so a caller that wants the messages on standard error
    // adds 2>&1 to its command.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    // Reads to the end before pclose, so the child is not cut off while it still writes.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    // A child ended by a signal gives -1, as does a failed popen, and so cannot be taken for an
    // exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Mounted(const std::string& at) {
    // The mount point is the second field of a line, between spaces. Searching with both spaces
    // keeps "/tmp/a/mnt" from matching "/tmp/a/mnt2". A path that itself contains a space is
    // escaped in this list and would not be found.
    const std::string mounts = ReadAll("/proc/self/mounts");
    return mounts.find(" " + at + " ") != std::string::npos;
}

#ifdef FUSE_BAD_FILE_PATH
// The FUSE file system, mounted while the object lives; always taken down.
class BadFileMount {
public:
    BadFileMount(const std::string& backing, const std::string& at, const std::vector<std::string>& ranges)
        : at_(at) {
        std::vector<std::string> args{FUSE_BAD_FILE_PATH, backing, at};
        args.insert(args.end(), ranges.begin(), ranges.end());
        // The pointers lead into the strings of args, so args must not change or go away before
        // posix_spawn returns. The null at the end marks the end of the list for the new program.
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // posix_spawn returns its error instead of setting errno, and pid_ has no defined value
        // after a failure, so it is put back to -1.
        if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
        // The spawn returns before the file system is up, so this polls up to 200 times 25 ms,
        // about 5 seconds. Running out of time is not reported here; the caller has to ask
        // Ready().
        for (int i = 0; i < 200 && pid_ > 0 && !Mounted(at_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ~BadFileMount() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);  // the file system unmounts itself on the way out
            int status = 0;
            // Waiting collects the child and lets its own unmount finish before the mount is
            // looked at below.
            waitpid(pid_, &status, 0);
        }
        // Takes down a mount that is still there after the child has gone. MNT_DETACH works even
        // while something holds it open.
        if (Mounted(at_)) umount2(at_.c_str(), MNT_DETACH);
    }
    // A copy would signal the same process and unmount the same folder a second time.
    BadFileMount(const BadFileMount&) = delete;
    BadFileMount& operator=(const BadFileMount&) = delete;

    bool Ready() const { return pid_ > 0 && Mounted(at_); }
    // From now on every read succeeds.
    void Heal() const {
        // The test matters: after a failed spawn pid_ is -1, and kill(-1) would signal every
        // process that root may reach.
        if (pid_ > 0) kill(pid_, SIGUSR1);
    }

private:
    std::string at_;
    // -1 means that no child is running; the other members test for a positive value before they
    // use it.
    pid_t pid_ = -1;
};
#endif

TEST(CliSalvageTest, OnlyTheSectorsTheKernelCannotReadAreLostAndMapped) {
#ifndef FUSE_BAD_FILE_PATH
    GTEST_SKIP() << "built without libfuse3";
#else
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system";
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
    if (!HaveTool("ddrescuelog")) GTEST_SKIP() << "ddrescuelog is not installed (gddrescue)";

    TempDir dir;
    const std::string source = dir.File("source.img");
    {
        std::mt19937 random(11);
        std::string data(4 * 1024 * 1024, '\0');
        // With no zero in the source, a zero in the copy can only stand for a byte that was not
        // read.
        for (char& c : data) c = static_cast<char>(random() | 1);  // no zero byte anywhere
        // The temporary stream closes at the end of the statement, so the data is in the file
        // before the mount serves it.
        std::ofstream(source, std::ios::binary) << data;
    }
    const std::string at = dir.File("mnt");
    ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
    // 512 bytes at 1 MiB (sector 2,048), 10 bytes at 3,000,000 (inside sector 5,859).
    BadFileMount mount(source, at, {"1048576:1049088", "3000000:3000010"});
    ASSERT_TRUE(mount.Ready()) << "the FUSE file system did not come up";

    const std::string target = dir.File("copy.img");
    const std::string map = dir.File("copy.map");
    std::string out;
    // The empty standard input keeps the command from waiting for a key, and 2>&1 brings its log
    // into out. The paths are not quoted, so the folder's name must be free of spaces.
    const int code = RunShell(std::string(PLATIX_CLI_PATH) + " copy --map " + map + " " + at + "/disk.img " + target +
                             " </dev/null 2>&1",
                         out);
    // Exit code 4 goes with a copy that was finished but lost sectors; a copy without loss gives
    // 0.
    EXPECT_EQ(code, 4) << out;
    EXPECT_NE(out.find("发生读取错误,在偏移 1,048,576;  LBA 2048   (无法纠正的错误)"), std::string::npos) << out;
    // The failing bytes start at 3,000,000, but loss is counted in sectors: 3,000,000 / 512 is
    // 5859 and a rest, and 5859 * 512 = 2,999,808 is the offset reported.
    EXPECT_NE(out.find("发生读取错误,在偏移 2,999,808;  LBA 5859   (无法纠正的错误)"), std::string::npos) << out;
    EXPECT_NE(out.find("无法读取 2 个扇区 (1024 字节), 已用零代替."), std::string::npos) << out;
    EXPECT_NE(out.find("任务完成."), std::string::npos) << out;

    std::string expected = ReadAll(source);
    // Replaces 512 bytes by as many zeros, so the length stays the same and later offsets do not
    // move.
    expected.replace(1048576, 512, 512, '\0');
    expected.replace(2999808, 512, 512, '\0');
    const std::string copied = ReadAll(target);
    ASSERT_EQ(copied.size(), expected.size());
    // Compared inside EXPECT_TRUE so that a failure does not print 4 MiB of binary data.
    EXPECT_TRUE(copied == expected) << "bytes other than the two unreadable sectors differ";

    std::string listed;
    // Lists the blocks marked "-", the bad sectors, in units of 512 bytes, so the numbers are the
    // LBAs of the messages above.
    EXPECT_EQ(RunShell("ddrescuelog -b512 -l- " + map, listed), 0) << ReadAll(map);
    EXPECT_EQ(listed, "2048\n5859\n") << ReadAll(map);
    std::string summary;
    EXPECT_EQ(RunShell("ddrescuelog -t " + map, summary), 0);
    EXPECT_NE(summary.find("bad-sector:     1024 B,  in      2 area(s)"), std::string::npos) << summary;
    // Nothing may be left untried: the job has to settle the sectors around the damage too, not
    // skip them.
    EXPECT_NE(summary.find("non-tried:        0 B"), std::string::npos) << summary;
#endif
}

// The same bad bytes behind a block device: the loop disk's page cache and
// read-ahead would fail whole pages and windows around them, so the retries read
// the disk itself, unbuffered, and lose exactly the two sectors again.
TEST(CliSalvageTest, ADiskLosesOnlyItsUnreadableSectors) {
#ifndef FUSE_BAD_FILE_PATH
    GTEST_SKIP() << "built without libfuse3";
#else
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system and attach a loop device";
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
    if (!HaveTool("ddrescuelog")) GTEST_SKIP() << "ddrescuelog is not installed (gddrescue)";

    TempDir dir;
    const std::string source = dir.File("source.img");
    {
        std::mt19937 random(12);
        std::string data(4 * 1024 * 1024, '\0');
        for (char& c : data) c = static_cast<char>(random() | 1);
        std::ofstream(source, std::ios::binary) << data;
    }
    const std::string at = dir.File("mnt");
    ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
    BadFileMount mount(source, at, {"1048576:1049088", "3000000:3000010"});
    ASSERT_TRUE(mount.Ready()) << "the FUSE file system did not come up";
    // Declared after the mount, so it is destroyed first; the device holds the mounted file open
    // until then.
    LoopDevice loop(at + "/disk.img");
    if (!loop.Attached()) GTEST_SKIP() << "no loop device could be attached";

    const std::string target = dir.File("copy.img");
    const std::string map = dir.File("copy.map");
    std::string out;
    const int code = RunShell(std::string(PLATIX_CLI_PATH) + " copy --yes --map " + map + " " + loop.Path() + " " +
                                  target + " </dev/null 2>&1",
                              out);
    EXPECT_EQ(code, 4) << out;
    EXPECT_NE(out.find("发生读取错误,在偏移 1,048,576;  LBA 2048"), std::string::npos) << out;
    EXPECT_NE(out.find("发生读取错误,在偏移 2,999,808;  LBA 5859"), std::string::npos) << out;
    EXPECT_NE(out.find("无法读取 2 个扇区 (1024 字节), 已用零代替."), std::string::npos) << out;

    std::string expected = ReadAll(source);
    // A page of 4,096 bytes holds eight sectors, so losing whole pages would zero seven readable
    // sectors around a bad one and fail the comparison.
    expected.replace(1048576, 512, 512, '\0');
    expected.replace(2999808, 512, 512, '\0');
    const std::string copied = ReadAll(target);
    ASSERT_EQ(copied.size(), expected.size());
    EXPECT_TRUE(copied == expected) << "bytes other than the two unreadable sectors differ";
    std::string listed;
    EXPECT_EQ(RunShell("ddrescuelog -b512 -l- " + map, listed), 0) << ReadAll(map);
    EXPECT_EQ(listed, "2048\n5859\n") << ReadAll(map);
#endif
}

// A disk that dies from 8 MiB to its end (64 MiB): the job reads the good 8 MiB
// first and ends by itself within its default limits, saying which areas it gave
// up. Once the disk reads again, the same command goes on from the map, reads
// only what is missing and ends with the target identical to the source.
TEST(CliSalvageTest, ADyingDiskEndsByItselfAndAJobGoesOnFromItsMap) {
#ifndef FUSE_BAD_FILE_PATH
    GTEST_SKIP() << "built without libfuse3";
#else
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FUSE file system and attach a loop device";
    if (access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "no /dev/fuse";
    if (!HaveTool("ddrescuelog")) GTEST_SKIP() << "ddrescuelog is not installed (gddrescue)";

    constexpr long long kMiB = 1024 * 1024;
    TempDir dir;
    const std::string source = dir.File("source.img");
    {
        std::mt19937 random(13);
        std::string data(64 * kMiB, '\0');
        for (char& c : data) c = static_cast<char>(random() | 1);
        std::ofstream(source, std::ios::binary) << data;
    }
    const std::string at = dir.File("mnt");
    ASSERT_EQ(mkdir(at.c_str(), 0700), 0);
    // A single range from 8,388,608 to 67,108,864 makes the last 56 MiB unreadable.
    BadFileMount mount(source, at, {std::to_string(8 * kMiB) + ":" + std::to_string(64 * kMiB)});
    ASSERT_TRUE(mount.Ready()) << "the FUSE file system did not come up";
    LoopDevice loop(at + "/disk.img");
    if (!loop.Attached()) GTEST_SKIP() << "no loop device could be attached";

    const std::string target = dir.File("copy.img");
    const std::string map = dir.File("copy.map");
    // Kept in one string because the second job must be the very same command: the map it finds is
    // what makes it go on instead of starting over.
    const std::string command =
        std::string(PLATIX_CLI_PATH) + " copy --yes --map " + map + " " + loop.Path() + " " + target + " </dev/null 2>&1";
    std::string out;
    EXPECT_EQ(RunShell(command, out), 4) << out;
    EXPECT_NE(out.find("放弃区域"), std::string::npos) << out;
    const std::string original = ReadAll(source);
    const std::string first = ReadAll(target);
    // The target has its full length even though most of the source was given up; only the first 8
    // MiB are compared at this point.
    ASSERT_EQ(first.size(), original.size());
    EXPECT_TRUE(first.compare(0, 8 * kMiB, original, 0, 8 * kMiB) == 0) << "the good 8 MiB differ";
    // 0x00800000 is 8,388,608, so one finished block covers exactly the readable part.
    EXPECT_NE(ReadAll(map).find("\n0x00000000  0x00800000  +\n"), std::string::npos) << ReadAll(map);
    std::string summary;
    EXPECT_EQ(RunShell("ddrescuelog -t " + map, summary), 0) << ReadAll(map);
    // ddrescuelog counts a kB as 1000 bytes: 8,388,608 bytes show as 8388 kB.
    EXPECT_NE(summary.find("rescued:    8388 kB,  in      1 area(s)"), std::string::npos) << summary;

    // Comes between the two jobs while mount and loop device stay up, so the same device path now
    // reads without errors.
    mount.Heal();
    EXPECT_EQ(RunShell(command, out), 0) << out;
    // 67,108,864 - 8,388,608 = 58,720,256: the second job plans to read only what the map does not
    // mark as copied.
    EXPECT_NE(out.find("按映射文件继续: 已复制 8,388,608 字节, 将读取 58,720,256 字节"), std::string::npos) << out;
    EXPECT_TRUE(ReadAll(target) == original) << "the target differs from the source after the second job";
    EXPECT_EQ(RunShell("ddrescuelog -t " + map, summary), 0) << ReadAll(map);
    EXPECT_NE(summary.find("rescued:   67108 kB,  in      1 area(s)  (100%)"), std::string::npos) << summary;
#endif
}

// The steps build on each other: the first copy leaves ok.map and ok.img, which the later cases
// use again, so it has to stay first.
TEST(CliSalvageTest, AReadableSourceIsMappedAsCopiedAndABadMapNameStopsBeforeTheCopy) {
    TempDir dir;
    const std::string source = dir.File("source.img");
    std::ofstream(source, std::ios::binary) << std::string(300000, 'p');
    const std::string cli = PLATIX_CLI_PATH;
    std::string out;

    EXPECT_EQ(RunShell(cli + " copy --map " + dir.File("ok.map") + " " + source + " " + dir.File("ok.img") +
                           " </dev/null 2>&1",
                       out),
              0)
        << out;
    const std::string map = ReadAll(dir.File("ok.map"));
    EXPECT_NE(map.find("\n0x00000000     +               1\n"), std::string::npos) << map;
    // 0x000493E0 is 300,000, a length that is no multiple of 512: the map ends at the last byte,
    // not at a sector's end.
    EXPECT_NE(map.find("\n0x00000000  0x000493E0  +\n"), std::string::npos) << map;
    if (HaveTool("ddrescuelog")) {
        std::string summary;
        EXPECT_EQ(RunShell("ddrescuelog -t " + dir.File("ok.map"), summary), 0);
        EXPECT_NE(summary.find("rescued:   300000 B,  in      1 area(s)  (100%)"), std::string::npos) << summary;
    }

    // The map's name is the source itself, which writing a map would destroy. The command must
    // refuse it, and the source is compared again further down.
    EXPECT_EQ(RunShell(cli + " copy --map " + source + " " + source + " " + dir.File("a.img") + " </dev/null 2>&1", out),
              64)
        << out;
    EXPECT_EQ(RunShell(cli + " copy --map " + dir.File("no/such/folder.map") + " " + source + " " +
                           dir.File("b.img") + " </dev/null 2>&1",
                       out),
              66)
        << out;
    EXPECT_NE(out.find("无法创建映射文件"), std::string::npos) << out;
    // The map has to be opened before the target, so that a failure there leaves no new file.
    EXPECT_EQ(access(dir.File("b.img").c_str(), F_OK), -1) << "the target was created although the map could not be";
    EXPECT_EQ(ReadAll(source), std::string(300000, 'p'));

    // Going on from a map: a damaged one, one of another source, a compressed target
    // and a missing target stop the command before anything is read.
    const std::string damaged = dir.File("damaged.map");
    std::ofstream(damaged) << "# Mapfile\n0x00000000     ?               1\n0x00000000  0x00001000  +\n0x00002000  0x10  -\n";
    EXPECT_EQ(RunShell(cli + " copy --map " + damaged + " " + source + " " + dir.File("ok.img") + " </dev/null 2>&1", out),
              74)
        << out;
    EXPECT_NE(out.find("映射文件已损坏: " + damaged + ": 第 4 行"), std::string::npos) << out;
    const std::string other = dir.File("other.map");
    // This map is well formed but covers 0x1000 = 4,096 bytes, while the source has 300,000; the
    // difference in size gives it away as belonging to another source.
    std::ofstream(other) << "0x00000000     +\n0x00000000  0x00001000  +\n";
    EXPECT_EQ(RunShell(cli + " copy --map " + other + " " + source + " " + dir.File("ok.img") + " </dev/null 2>&1", out),
              64)
        << out;
    EXPECT_NE(out.find("映射文件属于另一个源"), std::string::npos) << out;
    EXPECT_EQ(ReadAll(other), "0x00000000     +\n0x00000000  0x00001000  +\n") << "a refused map was changed";
    EXPECT_EQ(RunShell(cli + " copy --map " + dir.File("ok.map") + " " + source + " " + dir.File("c.imgc") +
                           " </dev/null 2>&1",
                       out),
              64)
        << out;
    // The map says that everything is copied, but this target does not exist. Going on would leave
    // a file without the bytes the map vouches for.
    EXPECT_EQ(RunShell(cli + " copy --map " + dir.File("ok.map") + " " + source + " " + dir.File("missing.img") +
                           " </dev/null 2>&1",
                       out),
              66)
        << out;
    // A map whose every byte is copied: nothing is read again, and the job is done.
    EXPECT_EQ(RunShell(cli + " copy --map " + dir.File("ok.map") + " " + source + " " + dir.File("ok.img") +
                           " </dev/null 2>&1",
                       out),
              0)
        << out;
    EXPECT_NE(out.find("按映射文件继续: 已复制 300,000 字节, 将读取 0 字节"), std::string::npos) << out;
    EXPECT_EQ(ReadAll(dir.File("ok.img")), std::string(300000, 'p'));

    // Each text goes into the command as it is. The bare --max-read-errors therefore takes the
    // source's path as its value, which is no number, and --max-time= has an empty one.
    for (const char* bad : {"--max-time 5x", "--max-read-errors -1", "--max-read-errors", "--max-time="})
        EXPECT_EQ(RunShell(cli + " copy " + bad + " " + source + " " + dir.File("d.img") + " </dev/null 2>&1", out), 64)
            << bad << "\n" << out;
    // The same options with good values must pass, which shows that the refusals above come from
    // the values.
    EXPECT_EQ(RunShell(cli + " copy --max-time 2m --max-read-errors=10 --no-scrape " + source + " " +
                           dir.File("d.img") + " </dev/null 2>&1",
                       out),
              0)
        << out;
}

}  // namespace
}  // namespace platix::testing
