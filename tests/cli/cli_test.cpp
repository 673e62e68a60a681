// platix-cli as scripts see it: the real binary, real files, exit codes and output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/file_text.h"
#include "image/block_codec.h"
#include "support/loop_device.h"
#include "support/loop_mount.h"
#include "support/reference_codec.h"
#include "support/temp_dir.h"

#ifdef PLATIX_TEST_LZO2
#include <lzo/lzo1x.h>
#endif

extern char** environ;

namespace platix::testing {
namespace {

struct CliRun {
    int code = -1;
    std::string out;
    std::string err;
};

std::string Slurp(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
    return text;
}

// Runs platix-cli with standard input from /dev/null (no terminal). When
// `interruptAfter` is given, SIGINT is sent once that text has appeared on stdout.
// `launcher` comes before the program (another user's rights: setpriv ...).
CliRun RunCli(const std::vector<std::string>& args, const std::string& interruptAfter = {},
              const std::vector<std::string>& launcher = {}) {
    std::vector<std::string> all = launcher;
    all.push_back(PLATIX_CLI_PATH);
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    CliRun run;
    if (spawned != 0) return run;

    char buffer[4096];
    bool signalled = interruptAfter.empty();
    for (ssize_t n; (n = read(outPipe[0], buffer, sizeof buffer)) > 0;) {
        run.out.append(buffer, static_cast<std::size_t>(n));
        if (!signalled && run.out.find(interruptAfter) != std::string::npos) {
            kill(pid, SIGINT);
            signalled = true;
        }
    }
    run.err = Slurp(errPipe[0]);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Disk-like content: random stretches, repeats and zero runs; a whole number of sectors.
std::string DiskLikeData(std::size_t size) {
    std::mt19937 random(7);
    std::string data(size, '\0');
    for (std::size_t p = 0; p < size; p += 65536) {
        const std::size_t end = std::min(size, p + 65536);
        switch ((p / 65536) % 3) {
            case 0:
                for (std::size_t i = p; i < end; ++i) data[i] = static_cast<char>(random());
                break;
            case 1:
                for (std::size_t i = p; i < end; ++i) data[i] = "platix disk image "[i % 18];
                break;
            default: break;  // zeros
        }
    }
    return data;
}

// A folder shown again at a second place, taken down at the end. Needs root.
class BindMount {
public:
    BindMount(const std::string& folder, const std::string& at) : at_(at) {
        mounted_ = geteuid() == 0 && ::mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~BindMount() {
        if (mounted_ && ::umount2(at_.c_str(), 0) != 0) ::umount2(at_.c_str(), MNT_DETACH);
    }
    BindMount(const BindMount&) = delete;
    BindMount& operator=(const BindMount&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string at_;
    bool mounted_ = false;
};

class CliTest : public ::testing::Test {
protected:
    TempDir dir;
    std::string File(const std::string& name) { return dir.File(name); }
};

TEST_F(CliTest, RawToCompressedToRawIsByteIdentical) {
    const std::string data = DiskLikeData(3 * 1024 * 1024 + 512 * 7);
    WriteAll(File("disk.img"), data);

    CliRun save = RunCli({"copy", File("disk.img"), File("disk.imgc")});
    ASSERT_EQ(save.code, 0) << save.err;
    EXPECT_NE(save.out.find("   源: [0]  RAW disk.img"), std::string::npos) << save.out;
    EXPECT_NE(save.out.find("   目标: [文件] " + File("disk.imgc")), std::string::npos);
    EXPECT_NE(save.out.find("   任务完成.\n"), std::string::npos);
    EXPECT_LT(ReadAll(File("disk.imgc")).size(), data.size());

    CliRun restore = RunCli({"copy", File("disk.imgc"), File("back.img")});
    ASSERT_EQ(restore.code, 0) << restore.err;
    EXPECT_EQ(ReadAll(File("back.img")), data);
}

TEST_F(CliTest, TheFastLevelRestoresByteIdenticalAndIsHardlyLarger) {
    const std::string data = DiskLikeData(8 * 1024 * 1024);
    WriteAll(File("disk.img"), data);
    ASSERT_EQ(RunCli({"copy", "--exact", File("disk.img"), File("exact.imgc")}).code, 0);
    CliRun fast = RunCli({"copy", "--fast", File("disk.img"), File("fast.imgc")});
    ASSERT_EQ(fast.code, 0) << fast.err;
    EXPECT_NE(fast.out.find("   任务完成.\n"), std::string::npos);

    const std::string exact = ReadAll(File("exact.imgc"));
    const std::string quick = ReadAll(File("fast.imgc"));
    EXPECT_NE(quick, exact);  // the level was really used
    // The same header, but for where each one's record index starts.
    EXPECT_EQ(quick.substr(0, 1576), exact.substr(0, 1576));
    EXPECT_EQ(quick.substr(1584, 4096 - 1584), exact.substr(1584, 4096 - 1584));
    EXPECT_LE(static_cast<double>(quick.size()), 1.05 * static_cast<double>(exact.size()));

    CliRun raw = RunCli({"copy", "--fast", File("fast.imgc"), File("back.img")});
    ASSERT_EQ(raw.code, 0) << raw.err;
    EXPECT_EQ(ReadAll(File("back.img")), data);
    EXPECT_NE(raw.err.find("--fast 只影响压缩镜像 (.imgc) 目标; 此目标不压缩, 该选项不起作用."), std::string::npos)
        << raw.err;
    EXPECT_EQ(fast.err.find("--fast 只影响"), std::string::npos) << fast.err;
    CliRun exactRaw = RunCli({"copy", "--exact", File("exact.imgc"), File("back-exact.img")});
    ASSERT_EQ(exactRaw.code, 0) << exactRaw.err;
    EXPECT_EQ(ReadAll(File("back-exact.img")), data);
    EXPECT_NE(exactRaw.err.find("--exact 只影响压缩镜像 (.imgc) 目标; 此目标不压缩, 该选项不起作用."),
              std::string::npos)
        << exactRaw.err;
    EXPECT_NE(RunCli({"--help"}).out.find("--fast"), std::string::npos);
    EXPECT_NE(RunCli({"--help"}).out.find("--exact"), std::string::npos);
}

// The records of a compressed image: each block as the reference decoder restores
// it (zeros for a zero record) and the payload it came from (empty for zeros).
struct ImageRecord {
    Bytes block;
    Bytes payload;
};

std::vector<ImageRecord> RecordsOf(const std::string& image, std::size_t dataBytes) {
    std::vector<ImageRecord> records;
    std::size_t restored = 0;
    for (std::size_t at = 4096; restored < dataBytes && at + 16 <= image.size();) {
        std::uint32_t length = 0;
        std::memcpy(&length, image.data() + at + 4, 4);
        if (length < 16 || at + length > image.size()) break;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
        ImageRecord record;
        if (image.compare(at, 4, "lol!") == 0) {
            record.payload.assign(bytes + at + 8, bytes + at + length);
            record.block.resize(dataBytes - restored);  // no block is longer than what is left
            record.block.resize(static_cast<std::size_t>(RefDecompress(record.payload, record.block)));
            if (record.block.empty()) break;  // the reference decoder refuses it
        } else {
            std::int64_t zeros = 0;
            std::memcpy(&zeros, image.data() + at + 8, 8);
            record.block.assign(static_cast<std::size_t>(zeros), 0);
        }
        restored += record.block.size();
        at += length;
        records.push_back(std::move(record));
    }
    return records;
}

// Whether liblzo2's decoder restores `block` from a record's payload: the LZO1X
// stream after the payload's length prefix, given the end marker the payload leaves
// out (its length is in the prefix). True without liblzo2.
bool LzoRestores(const Bytes& payload, const Bytes& block) {
#ifdef PLATIX_TEST_LZO2
    if (lzo_init() != LZO_E_OK || payload.size() < 4) return false;
    Bytes stream(payload.begin() + ((payload[1] & 0x80) != 0 ? 4 : 2), payload.end());
    stream.insert(stream.end(), {0x11, 0x00, 0x00});
    Bytes out(block.size() + 1);
    lzo_uint length = out.size();
    return lzo1x_decompress_safe(stream.data(), stream.size(), out.data(), &length, nullptr) == LZO_E_OK &&
           length == block.size() && std::equal(block.begin(), block.end(), out.begin());
#else
    (void)payload;
    (void)block;
    return true;
#endif
}

// Without --fast or --exact an image is written at the fast level; --exact writes
// every block as the exact encoder (the reference encoder's transcription) does.
// The reference decoder and liblzo2 read both. Records are compared one by one, as
// how far the blocks grow depends on the speed of the run.
TEST_F(CliTest, WithoutALevelTheImageIsFastAndExactWritesTheExactEncodersBytes) {
#ifndef PLATIX_TEST_LZO2
    std::cout << "[ SKIPPED  ] liblzo2-dev is not installed: only the reference decoder reads the payloads\n";
#endif
    const std::string data = DiskLikeData(4 * 1024 * 1024);
    WriteAll(File("disk.img"), data);
    const struct {
        std::vector<std::string> options;
        std::string image;
        bool exact;
    } runs[] = {{{}, "default.imgc", false}, {{"--fast"}, "fast.imgc", false}, {{"--exact"}, "exact.imgc", true}};
    const Bytes original(data.begin(), data.end());
    for (const auto& run : runs) {
        SCOPED_TRACE(run.image);
        std::vector<std::string> args{"copy"};
        args.insert(args.end(), run.options.begin(), run.options.end());
        args.push_back(File("disk.img"));
        args.push_back(File(run.image));
        CliRun copy = RunCli(args);
        ASSERT_EQ(copy.code, 0) << copy.err;
        Bytes restored;
        int payloads = 0, exactPayloads = 0;
        for (const ImageRecord& record : RecordsOf(ReadAll(File(run.image)), data.size())) {
            restored.insert(restored.end(), record.block.begin(), record.block.end());
            if (record.payload.empty()) continue;
            ++payloads;
            if (record.payload == RefCompress(record.block)) ++exactPayloads;
            if (!run.exact) {
                Bytes fast(static_cast<std::size_t>(CompressBound(static_cast<std::int64_t>(record.block.size()))));
                fast.resize(static_cast<std::size_t>(CompressBlock(CompressionLevel::Fast, record.block.data(),
                                                                   static_cast<std::int64_t>(record.block.size()),
                                                                   fast.data())));
                EXPECT_TRUE(record.payload == fast) << "record " << payloads;
            }
            EXPECT_TRUE(LzoRestores(record.payload, record.block)) << "record " << payloads;
        }
        EXPECT_TRUE(restored == original);
        EXPECT_GT(payloads, 0);
        if (run.exact) {
            EXPECT_EQ(exactPayloads, payloads);
        } else {
            EXPECT_LT(exactPayloads, payloads);  // the fast encoder's own stream
        }
    }
}

// Allocated bytes of a file.
std::int64_t Allocated(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_blocks) * 512 : -1;
}

bool SameBytes(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    std::vector<char> p(1 << 20), q(1 << 20);
    while (x && y) {
        x.read(p.data(), static_cast<std::streamsize>(p.size()));
        y.read(q.data(), static_cast<std::streamsize>(q.size()));
        if (x.gcount() != y.gcount() || !std::equal(p.begin(), p.begin() + x.gcount(), q.begin())) return false;
    }
    return x.eof() && y.eof();
}

TEST_F(CliTest, AMostlyEmptyImageRestoresIntoASparseFile) {
    // 1 GiB with 3 MiB of data and a hole at the end.
    const std::int64_t size = std::int64_t{1} << 30;
    {
        std::ofstream out(File("sparse.img"), std::ios::binary);
        const std::string data = DiskLikeData(1024 * 1024);
        for (std::int64_t at : {std::int64_t{0}, size / 3, size / 2 + 4096}) {
            out.seekp(at);
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
        }
    }
    ASSERT_EQ(::truncate(File("sparse.img").c_str(), size), 0);
    const std::int64_t sourceBlocks = Allocated(File("sparse.img"));

    ASSERT_EQ(RunCli({"copy", File("sparse.img"), File("sparse.imgc")}).code, 0);
    for (const char* target : {"back.img", "raw.img"}) {
        SCOPED_TRACE(target);
        const std::string from = std::string(target) == "back.img" ? File("sparse.imgc") : File("sparse.img");
        CliRun run = RunCli({"copy", from, File(target)});
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(std::filesystem::file_size(File(target)), static_cast<std::uintmax_t>(size));
        EXPECT_LE(Allocated(File(target)), sourceBlocks);
        EXPECT_TRUE(SameBytes(File(target), File("sparse.img")));
    }
}

TEST_F(CliTest, ARawFileEndingInsideASectorMakesACompleteImage) {
    const std::string data = DiskLikeData(200000).substr(0, 131072 + 1000);
    WriteAll(File("odd.img"), data);
    ASSERT_EQ(RunCli({"copy", File("odd.img"), File("odd.imgc")}).code, 0);
    // The header announces whole sectors and the records hold them all.
    CliRun check = RunCli({"check", File("odd.imgc")});
    EXPECT_EQ(check.code, 0) << check.out;
    ASSERT_EQ(RunCli({"copy", File("odd.imgc"), File("back.img")}).code, 0);
    EXPECT_EQ(ReadAll(File("back.img")), data + std::string(24, '\0'));
}

TEST_F(CliTest, InfoDescribesRawAndCompressedImagesAndRefusesGarbage) {
    WriteAll(File("raw.img"), std::string(1000, 'x'));
    CliRun raw = RunCli({"info", File("raw.img")});
    EXPECT_EQ(raw.code, 0);
    EXPECT_NE(raw.out.find("原始镜像"), std::string::npos);
    EXPECT_NE(raw.out.find("RAW raw.img"), std::string::npos);
    EXPECT_NE(raw.out.find("LBA:      2\n"), std::string::npos) << raw.out;
    EXPECT_NE(raw.out.find("1000 字节"), std::string::npos);

    ASSERT_EQ(RunCli({"copy", File("raw.img"), File("c.imgc")}).code, 0);
    CliRun compressed = RunCli({"info", File("c.imgc")});
    EXPECT_EQ(compressed.code, 0);
    EXPECT_NE(compressed.out.find("压缩镜像"), std::string::npos);
    EXPECT_NE(compressed.out.find("IMAGE of RAW raw.img"), std::string::npos);
    EXPECT_NE(compressed.out.find("版本:     1.20"), std::string::npos);
    // A file is imaged sector by sector.
    EXPECT_NE(compressed.out.find("空闲空间: 已包含 (逐扇区复制)\n"), std::string::npos) << compressed.out;

    WriteAll(File("garbage.imgc"), std::string(100, 'g'));
    const struct {
        std::string path;
        int code;
        std::string text;
    } refusals[] = {
        {File("garbage.imgc"), 74, "无法打开所选文件, 它要么已损坏, 要么无法访问."},
        {File("missing.img"), 66, "文件不存在: " + File("missing.img")},
    };
    for (const auto& r : refusals) {
        CliRun refused = RunCli({"info", r.path});
        EXPECT_EQ(refused.code, r.code) << r.path;
        EXPECT_TRUE(refused.out.empty());
        EXPECT_NE(refused.err.find(r.text), std::string::npos) << refused.err;
    }
}

TEST_F(CliTest, CheckFindsCutAndDamagedImages) {
    WriteAll(File("disk.img"), DiskLikeData(1024 * 1024));
    ASSERT_EQ(RunCli({"copy", File("disk.img"), File("good.imgc")}).code, 0);
    const std::string image = ReadAll(File("good.imgc"));

    CliRun good = RunCli({"check", File("good.imgc")});
    EXPECT_EQ(good.code, 0) << good.out << good.err;
    EXPECT_NE(good.out.find("   任务完成.\n"), std::string::npos);

    // Cut inside its records (the record index at the end goes with them): the
    // records that are there are read, the rest of the disk is named as damaged.
    std::uint64_t indexAt = 0;
    std::memcpy(&indexAt, image.data() + 1576, 8);
    ASSERT_GT(indexAt, 4096u);
    WriteAll(File("cut.imgc"), image.substr(0, indexAt - 100));
    CliRun cut = RunCli({"check", File("cut.imgc")});
    EXPECT_EQ(cut.code, 1);
    // info names the length the records need and the length found.
    const auto thousands = [](std::size_t n) {
        std::string digits = std::to_string(n);
        for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<std::size_t>(at), ",");
        return digits;
    };
    CliRun cutInfo = RunCli({"info", File("cut.imgc")});
    EXPECT_EQ(cutInfo.code, 1);
    EXPECT_NE(cutInfo.err.find("镜像被截断: 文件应至少有 " + thousands(indexAt) + " 字节, 实际只有 " +
                               thousands(indexAt - 100) + " 字节."),
              std::string::npos)
        << cutInfo.err;
    // Cut after a whole record: the digest's record count tells.
    std::size_t firstLength = 0;
    for (int i = 3; i >= 0; --i) firstLength = firstLength << 8 | static_cast<unsigned char>(image[4096 + 4 + i]);
    WriteAll(File("short.imgc"), image.substr(0, 4096 + firstLength));
    CliRun shortInfo = RunCli({"info", File("short.imgc")});
    EXPECT_EQ(shortInfo.code, 1);
    EXPECT_NE(shortInfo.err.find(" 个记录, 实际只有 1 个"), std::string::npos) << shortInfo.err;
    EXPECT_NE(cut.out.find("镜像的记录索引已损坏, 已按记录头重建."), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("压缩的源文件被截断: 文件在最后一个记录之前结束"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("记录已损坏, 在偏移 "), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("操作已终止, 在偏移 1,048,576"), std::string::npos) << cut.out;

    std::string damaged = image;
    damaged.replace(4096, 4, "abc!");
    WriteAll(File("damaged.imgc"), damaged);
    CliRun bad = RunCli({"check", File("damaged.imgc")});
    EXPECT_EQ(bad.code, 1);
    EXPECT_NE(bad.out.find("记录已损坏, 在偏移 0;  LBA 0, "), std::string::npos) << bad.out;
    EXPECT_NE(bad.out.find(" 字节: 无法解码.\n"), std::string::npos) << bad.out;
    // A restore without --ignore-damage still stops at the damaged record.
    CliRun restore = RunCli({"copy", File("damaged.imgc"), File("back.img")});
    EXPECT_EQ(restore.code, 1);
    EXPECT_NE(restore.out.find("无法解压缩块标头数据. 源文件已损坏, 正在中止."), std::string::npos);

    // The check writes nothing anywhere.
    EXPECT_FALSE(std::ifstream("null.img").good());
}

TEST_F(CliTest, AnExistingTargetIsReplacedOnlyWithConsent) {
    WriteAll(File("src.img"), DiskLikeData(65536));
    WriteAll(File("old.img"), "keep me");

    CliRun refused = RunCli({"copy", File("src.img"), File("old.img")});
    EXPECT_EQ(refused.code, 3);
    EXPECT_NE(refused.err.find("--yes"), std::string::npos);
    EXPECT_EQ(ReadAll(File("old.img")), "keep me");

    CliRun replaced = RunCli({"copy", "--yes", File("src.img"), File("old.img")});
    EXPECT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(ReadAll(File("old.img")), ReadAll(File("src.img")));

    CliRun itself = RunCli({"copy", "--yes", File("src.img"), File("./src.img")});
    EXPECT_EQ(itself.code, 64);
    EXPECT_EQ(ReadAll(File("src.img")).size(), 65536u);
}

// A target that cannot be written is refused when it is named, before anything
// is created, moved or locked.
TEST_F(CliTest, ATargetThatCannotBeWrittenIsRefusedAtOnce) {
    WriteAll(File("src.img"), DiskLikeData(65536));
    std::filesystem::create_directory(File("folder"));
    std::filesystem::create_directory(File("locked"));
    std::filesystem::permissions(File("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::filesystem::create_directory(File("ro"));
    const bool readOnlyMount = geteuid() == 0 && ::mount("tmpfs", File("ro").c_str(), "tmpfs", MS_RDONLY, nullptr) == 0;
    const struct {
        std::string target;
        bool runs;
        std::string text;
    } cases[] = {
        {File("folder"), true, "这是一个文件夹, 不是文件"},
        {File("locked/t.img"), geteuid() != 0, "拒绝访问"},  // root writes there anyway
        {File("ro/t.imgc"), readOnlyMount, "只读文件系统, 无法写入"},
    };
    for (const auto& c : cases) {
        if (!c.runs) continue;
        for (const bool yes : {false, true}) {
            CliRun run = yes ? RunCli({"copy", "--yes", File("src.img"), c.target})
                             : RunCli({"copy", File("src.img"), c.target});
            EXPECT_EQ(run.code, 74) << c.target << run.out << run.err;
            EXPECT_NE(run.err.find("错误: 打开目标时出错: " + c.text + " (" + c.target + ")"), std::string::npos)
                << run.err;
            EXPECT_EQ(run.out.find("正在复制..."), std::string::npos) << run.out;
        }
    }
    EXPECT_TRUE(std::filesystem::is_directory(File("folder")));
    if (readOnlyMount) ::umount2(File("ro").c_str(), MNT_DETACH);
    std::filesystem::permissions(File("locked"), std::filesystem::perms::owner_all);
}

// A job that writes nothing leaves no file behind; a read test says so once, and
// an existing file named like one is kept.
TEST_F(CliTest, AReadTestLeavesNothing) {
    WriteAll(File("src.img"), DiskLikeData(65536));
    for (const char* name : {"null.img", "null.imgc"}) {
        CliRun run = RunCli({"copy", File("src.img"), File(name)});
        EXPECT_EQ(run.code, 0) << run.err;
        const std::string line = "读取测试: 不会向目标写入任何数据.";
        const std::size_t at = run.out.find(line);
        EXPECT_NE(at, std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(line, at + 1), std::string::npos) << run.out;
        EXPECT_FALSE(std::filesystem::exists(File(name))) << name;
    }
    WriteAll(File("null.imgc"), "keep me");
    CliRun kept = RunCli({"copy", "--yes", File("src.img"), File("null.imgc")});
    EXPECT_EQ(kept.code, 0) << kept.err;
    EXPECT_EQ(ReadAll(File("null.imgc")), "keep me");
}

// Every second name of the source file is the source, also those that resolving
// links does not unify: refused before anything is moved or deleted.
TEST_F(CliTest, ASecondNameOfTheSourceFileIsRefusedAsTarget) {
    const std::string data = DiskLikeData(65536);
    WriteAll(File("src.img"), data);
    ASSERT_EQ(link(File("src.img").c_str(), File("hard.img").c_str()), 0);
    std::vector<std::string> names{File("hard.img")};
    TempDir other;
    BindMount bind(dir.Path(), other.Path());
    if (bind.Mounted()) names.push_back(other.File("src.img"));
    for (const std::string& name : names) {
        CliRun run = RunCli({"copy", "--yes", File("src.img"), name});
        EXPECT_EQ(run.code, 64) << name << run.err;
        EXPECT_NE(run.err.find("目标不能是源文件"), std::string::npos) << name;
        EXPECT_EQ(ReadAll(File("src.img")), data) << name;
    }
}

// The file a copy replaces stays until the copy has begun: a source another program
// holds leaves it whole, and a finished copy leaves nothing of it behind.
TEST_F(CliTest, AReplacedTargetIsKeptUntilTheCopyBegins) {
    WriteAll(File("src.img"), DiskLikeData(65536));
    WriteAll(File("old.img"), "yesterday");
    WriteAll(File("old.img.platix-old"), "not ours");  // a name taken already is passed over

    // A shared lock lets the source be probed but not opened for the copy.
    const int held = open(File("src.img").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_SH), 0);
    CliRun busy = RunCli({"copy", "--yes", File("src.img"), File("old.img")});
    close(held);
    EXPECT_EQ(busy.code, 74) << busy.out << busy.err;
    EXPECT_NE(busy.err.find("打开源时出错"), std::string::npos) << busy.err;
    EXPECT_EQ(ReadAll(File("old.img")), "yesterday");

    CliRun replaced = RunCli({"copy", "--yes", File("src.img"), File("old.img")});
    EXPECT_EQ(replaced.code, 0) << replaced.err;
    EXPECT_EQ(ReadAll(File("old.img")), ReadAll(File("src.img")));
    EXPECT_EQ(ReadAll(File("old.img.platix-old")), "not ours");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"old.img", "old.img.platix-old", "src.img"}));
}

TEST_F(CliTest, UsageAndOpenFailuresHaveTheirExitCodes) {
    const struct {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{}, 64},
        {{"frobnicate"}, 64},
        {{"copy", "only-one"}, 64},
        {{"copy", "--force", "a", "b"}, 64},
        {{"info"}, 64},
        {{"--help"}, 0},
        {{"--version"}, 0},
        {{"copy", "/nonexistent/source.img", "x.img"}, 66},
        {{"copy", "/dev/platix-no-such-disk", "x.img"}, 66},
        {{"list"}, 0},
    };
    for (const auto& c : cases) {
        CliRun run = RunCli(c.args);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(run.code, c.code) << joined << run.err;
    }
    WriteAll(File("src.img"), "x");
    CliRun noFolder = RunCli({"copy", File("src.img"), File("no/such/folder/t.img")});
    EXPECT_EQ(noFolder.code, 66);
    EXPECT_NE(noFolder.err.find("打开目标时出错: 找不到文件或文件夹"), std::string::npos) << noFolder.err;
}

// Each reason a source or target cannot be used has its own words and exit code,
// the same for the source and the target: 77 needs administrator rights, 65 a
// partition, 66 not there, 74 cannot be opened (with the system's reason).
TEST_F(CliTest, EachRefusalHasItsWordsAndExitCode) {
    WriteAll(File("src.img"), DiskLikeData(65536));
    std::filesystem::create_directory(File("folder"));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string text;
        std::vector<std::string> launcher = {};
    };
    std::vector<Case> cases = {
        {{"copy", File("missing.img"), File("t.img")}, 66, "文件不存在: " + File("missing.img")},
        {{"copy", "/dev/platix-no-such-disk", File("t.img")}, 66, "找不到磁盘: /dev/platix-no-such-disk"},
        {{"copy", File("src.img"), "/dev/platix-no-such-disk"}, 66, "找不到磁盘: /dev/platix-no-such-disk"},
        {{"copy", File("src.img"), File("no/folder/t.img")}, 66, "打开目标时出错: 找不到文件或文件夹"},
        {{"copy", File("folder"), File("t.img")}, 74, "无法打开文件: " + File("folder") + " (这是一个文件夹, 不是文件)"},
        {{"copy", "/dev/null", File("t.img")}, 74, "不是磁盘: /dev/null"},
        {{"copy", File("src.img"), "/dev/null"}, 74, "不是磁盘: /dev/null"},
    };
    // As root: a partition of a loop disk, and the disk as a user without rights.
    std::unique_ptr<LoopDevice> loop;
    std::unique_ptr<PartitionsAdded> parts;
    if (geteuid() == 0 && HaveTool("sfdisk") && HaveTool("partx") && HaveTool("setpriv")) {
        std::ofstream(File("disk.raw")).close();
        std::filesystem::resize_file(File("disk.raw"), 8 << 20);
        RunQuietly("printf 'label: dos\\n,4M,L\\n' | sfdisk -q '" + File("disk.raw") + "'");
        loop = std::make_unique<LoopDevice>(File("disk.raw"), 0, true);
        if (loop->Attached()) parts = std::make_unique<PartitionsAdded>(loop->Path());
    }
    if (parts && parts->Added()) {
        const std::string disk = loop->Path(), partition = disk + "p1";
        const std::string words = partition + " 是磁盘 " + disk + " 上的分区, 不是整个磁盘; 请指定磁盘: " + disk;
        cases.push_back({{"copy", partition, File("t.img")}, 65, words});
        cases.push_back({{"copy", "--yes", File("src.img"), partition}, 65, words});
        // nobody can read the source file, but no disk.
        std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
        std::filesystem::permissions(File("src.img"), std::filesystem::perms::all);
        const std::vector<std::string> nobody{"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        cases.push_back({{"copy", disk, File("t.img")}, 77, "需要管理员权限才能访问磁盘: " + disk, nobody});
        cases.push_back({{"copy", File("src.img"), disk}, 77, "需要管理员权限才能访问磁盘: " + disk, nobody});
        cases.push_back({{"copy", "0", File("t.img")}, 77, "需要管理员权限才能访问磁盘: 0", nobody});
    } else {
        std::cout << "[ SKIPPED  ] the partition and rights cases need root, a loop device, sfdisk and setpriv\n";
    }
    for (const Case& c : cases) {
        CliRun run = RunCli(c.args, {}, c.launcher);
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        EXPECT_EQ(run.code, c.code) << joined << run.err;
        EXPECT_NE(run.err.find(c.text), std::string::npos) << joined << run.err;
        EXPECT_EQ(run.out.find("正在复制..."), std::string::npos) << joined << run.out;
    }
    EXPECT_FALSE(std::filesystem::exists(File("t.img")));
}

// A full target names the system's reason, never a bare code.
TEST_F(CliTest, AFullTargetSaysThereIsNoSpaceLeft) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string folder = File("small");
    std::filesystem::create_directory(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "tmpfs cannot be mounted";
    WriteAll(File("src.img"), DiskLikeData(4 * 1024 * 1024));
    CliRun full = RunCli({"copy", File("src.img"), folder + "/t.img"});
    ::umount2(folder.c_str(), MNT_DETACH);
    EXPECT_EQ(full.code, 1) << full.out;
    EXPECT_TRUE(std::regex_search(full.out, std::regex("发生写入错误, 在偏移 [0-9,]+   \\(设备上没有空间\\)\n")))
        << full.out;
    EXPECT_EQ(full.out.find("(112)"), std::string::npos) << full.out;
}

// A header names the columns; disks are numbered from 0, and `copy` takes that number.
TEST_F(CliTest, ListStartsWithAColumnHeader) {
    CliRun list = RunCli({"list"});
    ASSERT_EQ(list.code, 0) << list.err;
    std::istringstream lines(list.out);
    std::string header, first;
    std::getline(lines, header);
    EXPECT_EQ(header, "编号\t设备\t总线\t型号\t固件\t序号\tLBA\t容量");
    if (std::getline(lines, first)) {
        EXPECT_EQ(first.rfind("0\t", 0), 0u) << first;
        CliRun wrongNumber = RunCli({"copy", "99", File("x.img")});
        EXPECT_EQ(wrongNumber.code, 66);
        EXPECT_NE(wrongNumber.err.find("找不到磁盘: 99"), std::string::npos) << wrongNumber.err;
    }
}

TEST_F(CliTest, InterruptStopsAfterTheBlockUnderWay) {
    // A large sparse source read into a target that receives nothing.
    {
        std::ofstream sparse(File("big.img"), std::ios::binary);
        sparse.seekp((8LL << 30) - 1);
        sparse.put('\0');
    }
    CliRun run = RunCli({"copy", File("big.img"), File("null.img")}, "正在复制...");
    EXPECT_EQ(run.code, 2) << run.out << run.err;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex("操作已取消, 在偏移 ([0-9,]+)    LBA"))) << run.out;
    std::string digits = m[1].str();
    digits.erase(std::remove(digits.begin(), digits.end(), ','), digits.end());
    EXPECT_EQ(std::stoll(digits) % 65536, 0);
    EXPECT_LT(std::stoll(digits), 8LL << 30);
}

// Without a terminal (cron, tee, a service) progress comes as whole lines, one per
// interval; --progress=none shows none. --debug shows progress too, and the job's
// own debug lines rather than those of scanning every disk.
TEST_F(CliTest, ProgressComesAsLinesWithoutATerminal) {
    std::ofstream(File("big.img")).close();
    std::filesystem::resize_file(File("big.img"), 256 << 20);
    const std::regex progress("^[0-9]+% 完成  当前扇区: [0-9,]+  .*剩余 [0-9:-]+$");
    const struct {
        std::vector<std::string> options;
        bool lines;
    } cases[] = {
        {{"--progress-interval=1ms"}, true},
        {{"--progress=lines", "--progress-interval", "1ms"}, true},
        {{"--progress=none", "--progress-interval=1ms"}, false},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"copy"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {File("big.img"), File("null.img")});
        CliRun run = RunCli(args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
        std::istringstream lines(run.err);
        int shown = 0;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(std::regex_match(line, progress)) << line;
            ++shown;
        }
        EXPECT_EQ(shown > 0, c.lines) << run.err;
    }
    EXPECT_EQ(RunCli({"copy", "--progress=bar", File("big.img"), File("null.img")}).code, 64);
    EXPECT_EQ(RunCli({"check", "--progress-interval=0s", File("big.img")}).code, 64);

    if (geteuid() != 0) GTEST_SKIP() << "the --debug case needs root for a loop device";
    WriteAll(File("disk.raw"), std::string(4 << 20, '\0'));
    LoopDevice loop(File("disk.raw"));
    if (!loop.Attached()) GTEST_SKIP() << "no loop device";
    WriteAll(File("src.img"), DiskLikeData(2 << 20));
    CliRun debug = RunCli({"copy", "--debug", "--yes", "--progress-interval=1ms", File("src.img"), loop.Path()});
    EXPECT_EQ(debug.code, 0) << debug.out << debug.err;
    std::size_t searches = 0;
    for (std::size_t at = 0; (at = debug.out.find("正在查找分区...", at)) != std::string::npos; ++at) ++searches;
    EXPECT_EQ(searches, 1u) << debug.out;  // the lock of the target disk
    EXPECT_NE(debug.out.find("新块大小: "), std::string::npos) << debug.out;
    EXPECT_NE(debug.err.find("% 完成  当前扇区: "), std::string::npos) << debug.err;
}

// As root on loop devices: the disk is listed, an image goes onto it and back.
TEST_F(CliTest, LoopDiskIsListedWrittenAndReadBack) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    WriteAll(File("disk.raw"), std::string(4 * 1024 * 1024, '\0'));
    LoopDevice loop(File("disk.raw"));
    if (!loop.Attached()) GTEST_SKIP() << "no loop device";

    CliRun list = RunCli({"list"});
    ASSERT_EQ(list.code, 0);
    EXPECT_NE(list.out.find(loop.Path() + "\tFB 虚拟\tdisk.raw"), std::string::npos) << list.out;

    const std::string data = DiskLikeData(4 * 1024 * 1024);
    WriteAll(File("image.img"), data);
    CliRun unconfirmed = RunCli({"copy", File("image.img"), loop.Path()});
    EXPECT_EQ(unconfirmed.code, 3);
    EXPECT_NE(unconfirmed.err.find("目标设备上的所有数据都将被覆盖"), std::string::npos);

    // Scripts name disks by stable links (/dev/disk/by-id/...); any link to the node will do.
    const std::string link = File("by-id-disk");
    ASSERT_EQ(symlink(loop.Path().c_str(), link.c_str()), 0);
    CliRun write = RunCli({"copy", "--yes", File("image.img"), link});
    ASSERT_EQ(write.code, 0) << write.out << write.err;
    CliRun read = RunCli({"copy", link, File("back.imgc")});
    ASSERT_EQ(read.code, 0) << read.out << read.err;
    CliRun restore = RunCli({"copy", File("back.imgc"), File("back.img")});
    ASSERT_EQ(restore.code, 0);
    EXPECT_EQ(ReadAll(File("back.img")), data);
}

// As root: a file system on a whole disk (no partition table), mounted and idle, is
// taken for the copy and overwritten; while a file is open in it, it is refused.
TEST_F(CliTest, AMountedWholeDiskFileSystemIsATarget) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    if (!HaveTool("mkfs.ext4")) GTEST_SKIP() << "mkfs.ext4 is not installed";
    const std::string data = DiskLikeData(8 * 1024 * 1024);
    WriteAll(File("a.raw"), data);
    WriteAll(File("b.raw"), std::string(8 * 1024 * 1024, '\0'));
    LoopDevice a(File("a.raw")), b(File("b.raw"));
    if (!a.Attached() || !b.Attached()) GTEST_SKIP() << "no loop device";
    ASSERT_TRUE(RunQuietly("mkfs.ext4 -q -F " + b.Path()));
    SettleDevices();
    std::filesystem::create_directory(File("m"));
    const std::string folder = std::filesystem::canonical(File("m")).string();
    MountGuard mount(b.Path(), folder);
    if (!mount.Mounted()) GTEST_SKIP() << "file systems cannot be mounted here";

    {
        std::ofstream busy(folder + "/open-file");
        CliRun refused = RunCli({"copy", "--yes", a.Path(), b.Path()});
        EXPECT_EQ(refused.code, 3) << refused.out << refused.err;
        EXPECT_NE(refused.out.find("无法锁定目标设备"), std::string::npos) << refused.out;
    }
    CliRun copy = RunCli({"copy", "--yes", a.Path(), b.Path()});
    ASSERT_EQ(copy.code, 0) << copy.out << copy.err;
    EXPECT_EQ(copy.out.find("无效的句柄"), std::string::npos) << copy.out;
    mount.Unmount();
    EXPECT_EQ(ReadAll(b.Path()), data);
}

// As root: a disk, or an image of one, never goes onto a smaller disk; the copy
// is refused before anything is written.
TEST_F(CliTest, ATargetDiskSmallerThanTheSourceIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    auto sparse = [this](const char* name, const char* start, std::uintmax_t bytes) {
        WriteAll(File(name), start);
        std::filesystem::resize_file(File(name), bytes);
    };
    sparse("big.raw", "source", 256 << 20);
    sparse("big.img", "source", 256 << 20);
    sparse("small.raw", "target", 128 << 20);
    LoopDevice big(File("big.raw")), small(File("small.raw"));
    if (!big.Attached() || !small.Attached()) GTEST_SKIP() << "no loop device";
    for (const std::string& source : {big.Path(), File("big.img")}) {
        CliRun run = RunCli({"copy", "--yes", source, small.Path()});
        EXPECT_EQ(run.code, 3) << source << run.out << run.err;
        EXPECT_TRUE(std::regex_search(run.err, std::regex("目标磁盘 \\(134[.0-9]* MB\\) 小于源 \\(268[.0-9]* MB\\), "
                                                          "无法容纳源的全部数据. 未写入任何数据.")))
            << run.err;
        EXPECT_EQ(run.out.find("正在复制..."), std::string::npos) << run.out;
    }
    EXPECT_EQ(ReadAll(small.Path()).substr(0, 6), "target");
}

// As root: after a disk-to-disk copy, finished or cancelled, the source's mounted
// partition is mounted again; the target's, overwritten underneath, is not.
TEST_F(CliTest, AnOverwrittenTargetPartitionIsNotMountedAgain) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    for (const char* tool : {"sfdisk", "partx", "mkfs.ext4"})
        if (!HaveTool(tool)) GTEST_SKIP() << tool << " is not installed";
    for (const char* name : {"a.raw", "b.raw"}) {
        std::ofstream(File(name)).close();
        std::filesystem::resize_file(File(name), 64LL << 20);
        ASSERT_TRUE(RunQuietly("printf 'label: dos\\n,32M,L\\n' | sfdisk -q '" + File(name) + "'"));
    }
    LoopDevice a(File("a.raw"), 0, true), b(File("b.raw"), 0, true);
    if (!a.Attached() || !b.Attached()) GTEST_SKIP() << "no loop device";
    PartitionsAdded aParts(a.Path()), bParts(b.Path());
    ASSERT_TRUE(aParts.Added() && bParts.Added());
    ASSERT_TRUE(RunQuietly("mkfs.ext4 -q -F " + a.Path() + "p1") && RunQuietly("mkfs.ext4 -q -F " + b.Path() + "p1"));
    std::filesystem::create_directory(File("ma"));
    std::filesystem::create_directory(File("mb"));
    const std::string ma = std::filesystem::canonical(File("ma")).string();
    const std::string mb = std::filesystem::canonical(File("mb")).string();
    MountGuard sourceMount(a.Path() + "p1", ma);
    if (!sourceMount.Mounted()) GTEST_SKIP() << "file systems cannot be mounted here";

    for (const std::string interruptAfter : {"", "正在复制..."}) {
        // The job re-reads the target's partition table, which in a container may
        // drop the partitions the test added.
        RunQuietly("partx -a " + b.Path());
        MountGuard targetMount(b.Path() + "p1", mb);
        ASSERT_TRUE(targetMount.Mounted()) << interruptAfter;
        CliRun copy = RunCli({"copy", "--yes", a.Path(), b.Path()}, interruptAfter);
        EXPECT_TRUE(copy.code == 0 || (copy.code == 2 && !interruptAfter.empty())) << copy.out << copy.err;
        EXPECT_NE(MountAt(ma), "") << interruptAfter;
        EXPECT_EQ(MountAt(mb), "") << interruptAfter;
        EXPECT_NE(copy.out.find("目标磁盘上的卷已被覆盖, 不再挂载其原有的文件系统"), std::string::npos) << copy.out;
    }
}

std::uint32_t RecordLengthAt(const std::string& image, std::size_t at) {
    std::uint32_t n = 0;
    for (int i = 3; i >= 0; --i) n = n << 8 | static_cast<unsigned char>(image[at + 4 + i]);
    return n;
}

// One byte flipped in a compressed image with a digest: a byte of a literal run
// (the random first block), the last byte of the pattern block's record (a match
// distance), a record length. check and a restore both end terminated, and the
// restore leaves no file under the target's name.
TEST_F(CliTest, AFlippedByteIsFoundByCheckAndByRestore) {
    WriteAll(File("disk.img"), DiskLikeData(1024 * 1024));
    ASSERT_EQ(RunCli({"copy", File("disk.img"), File("good.imgc")}).code, 0);
    const std::string good = ReadAll(File("good.imgc"));
    CliRun info = RunCli({"info", File("good.imgc")});
    EXPECT_NE(info.out.find("摘要:     XXH3-128 "), std::string::npos) << info.out;
    const std::size_t second = 4096 + RecordLengthAt(good, 4096);
    const struct {
        const char* name;
        std::size_t at;
        const char* line;  // what check says, besides the terminated outcome
    } cases[] = {
        {"literal run", 4096 + 8 + 30000, "镜像已损坏"},
        {"match distance", second + RecordLengthAt(good, second) - 1, ""},
        {"record length", second + 5, ""},
    };
    for (const auto& c : cases) {
        std::string bad = good;
        bad[c.at] = static_cast<char>(bad[c.at] ^ 0xFF);
        WriteAll(File("bad.imgc"), bad);
        CliRun check = RunCli({"check", File("bad.imgc")});
        EXPECT_EQ(check.code, 1) << c.name << check.out;
        EXPECT_NE(check.out.find(c.line), std::string::npos) << c.name << check.out;
        CliRun restore = RunCli({"copy", File("bad.imgc"), File("back.img")});
        EXPECT_EQ(restore.code, 1) << c.name << restore.out;
        EXPECT_FALSE(std::filesystem::exists(File("back.img"))) << c.name;
        EXPECT_FALSE(std::filesystem::exists(File("back.img.platix-part"))) << c.name;
    }
    CliRun restore = RunCli({"copy", "--verify", File("good.imgc"), File("back.img")});
    EXPECT_EQ(restore.code, 0) << restore.out;
    EXPECT_NE(restore.out.find("摘要相符"), std::string::npos) << restore.out;
    EXPECT_NE(restore.out.find("校验完成"), std::string::npos) << restore.out;
    EXPECT_EQ(ReadAll(File("back.img")), ReadAll(File("disk.img")));

    // Without the tag the image is still read whole, and check says what it could check.
    std::string untagged = good;
    // (the digest alone: the offset of the record index beside it stays)
    std::fill(untagged.begin() + 1536, untagged.begin() + 1576, '\0');
    WriteAll(File("old.imgc"), untagged);
    CliRun check = RunCli({"check", File("old.imgc")});
    EXPECT_EQ(check.code, 0) << check.out;
    EXPECT_NE(check.out.find("镜像中未存储摘要, 只能检查结构."), std::string::npos) << check.out;
    EXPECT_NE(RunCli({"info", File("old.imgc")}).out.find("未存储摘要"), std::string::npos);
}

// copy --ignore-damage: a damaged record (here the second, a literal run of random
// bytes with a byte flipped, and the fourth with a broken marker) is restored as far
// as it goes, the rest of the disk byte for byte; the target keeps its own name, the
// map lists the damaged ranges as '-', and the job ends done with unreadable sectors.
TEST_F(CliTest, IgnoreDamageRestoresEverythingElse) {
    const std::string data = DiskLikeData(2 * 1024 * 1024);
    WriteAll(File("disk.img"), data);
    ASSERT_EQ(RunCli({"copy", File("disk.img"), File("good.imgc")}).code, 0);
    std::string image = ReadAll(File("good.imgc"));
    std::vector<std::size_t> records{4096};
    for (int k = 0; k < 4; ++k) records.push_back(records.back() + RecordLengthAt(image, records.back()));
    image[records[0] + 8 + 30000] = static_cast<char>(image[records[0] + 8 + 30000] ^ 0x55);
    image.replace(records[3], 4, "abc!");
    WriteAll(File("bad.imgc"), image);

    CliRun check = RunCli({"check", File("bad.imgc")});
    EXPECT_EQ(check.code, 1) << check.out;
    EXPECT_NE(check.out.find("记录已损坏, 在偏移 0;  LBA 0, 65,536 字节: 解码后的数据不符.\n"), std::string::npos)
        << check.out;
    EXPECT_NE(check.out.find("记录已损坏, 在偏移 196,608;  LBA 384, 65,536 字节: 无法解码.\n"), std::string::npos);
    EXPECT_NE(check.out.find("镜像中有 2 个损坏的记录 (131,072 字节)."), std::string::npos);

    CliRun plain = RunCli({"copy", File("bad.imgc"), File("back.img")});
    EXPECT_EQ(plain.code, 1);
    EXPECT_FALSE(std::filesystem::exists(File("back.img")));

    CliRun salvage = RunCli({"copy", "--ignore-damage", "--map", File("back.map"), File("bad.imgc"), File("back.img")});
    EXPECT_EQ(salvage.code, 4) << salvage.out << salvage.err;
    EXPECT_NE(salvage.out.find("记录已损坏, 在偏移 0;  LBA 0, 65,536 字节: 解码后的数据不符. 已写入解码后的数据.\n"),
              std::string::npos)
        << salvage.out;
    EXPECT_NE(salvage.out.find("记录已损坏, 在偏移 196,608;  LBA 384, 65,536 字节: 无法解码. 已写入能解码的部分, "
                               "其余用零代替.\n"),
              std::string::npos);
    EXPECT_NE(salvage.out.find("任务完成.\n"), std::string::npos);
    const std::string back = ReadAll(File("back.img"));
    ASSERT_EQ(back.size(), data.size());
    EXPECT_EQ(back.substr(65536, 2 * 65536), data.substr(65536, 2 * 65536));
    EXPECT_EQ(back.substr(4 * 65536), data.substr(4 * 65536));
    EXPECT_EQ(back.substr(3 * 65536, 65536), std::string(65536, '\0'));  // nothing of it decodes
    const std::string map = ReadAll(File("back.map"));
    EXPECT_NE(map.find("0x00000000  0x00010000  -\n0x00010000  0x00020000  +\n0x00030000  0x00010000  -\n"),
              std::string::npos)
        << map;
}

// An existing image keeps its content when a copy onto its name fails on a full
// file system (a small tmpfs of the test's own), and the half-written file goes.
TEST_F(CliTest, AnExistingImageSurvivesACopyThatFails) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
    const std::string folder = File("small");
    std::filesystem::create_directory(folder);
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "tmpfs cannot be mounted";
    WriteAll(folder + "/old.img", "yesterday");
    WriteAll(File("src.img"), DiskLikeData(4 * 1024 * 1024));
    CliRun full = RunCli({"copy", "--yes", File("src.img"), folder + "/old.img"});
    const std::string kept = ReadAll(folder + "/old.img");
    const bool partLeft = std::filesystem::exists(folder + "/old.img.platix-part");
    ::umount2(folder.c_str(), MNT_DETACH);
    EXPECT_EQ(full.code, 1) << full.out;
    EXPECT_EQ(kept, "yesterday");
    EXPECT_FALSE(partLeft);
    EXPECT_NE(full.out.find("已删除未完成的目标文件"), std::string::npos) << full.out;
}

// A cancelled copy leaves the old image as it was.
TEST_F(CliTest, AnExistingImageSurvivesACancelledCopy) {
    WriteAll(File("src.img"), DiskLikeData(64 * 1024 * 1024));
    WriteAll(File("old.imgc"), "yesterday");
    CliRun cancelled = RunCli({"copy", "--yes", File("src.img"), File("old.imgc")}, "正在复制...");
    if (cancelled.code == 0) GTEST_SKIP() << "the copy ended before the signal";
    EXPECT_EQ(cancelled.code, 2) << cancelled.out;
    EXPECT_EQ(ReadAll(File("old.imgc")), "yesterday");
    EXPECT_FALSE(std::filesystem::exists(File("old.imgc.platix-part")));
}

// As root: a clone onto a loop device is read back from the device and passes.
TEST_F(CliTest, AVerifiedLoopCloneArrivesWhole) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root for loop devices";
    WriteAll(File("disk.raw"), std::string(4 * 1024 * 1024, '\0'));
    LoopDevice loop(File("disk.raw"));
    if (!loop.Attached()) GTEST_SKIP() << "no loop device";
    WriteAll(File("image.img"), DiskLikeData(4 * 1024 * 1024));
    CliRun write = RunCli({"copy", "--yes", "--verify", File("image.img"), loop.Path()});
    EXPECT_EQ(write.code, 0) << write.out << write.err;
    EXPECT_NE(write.out.find("校验完成"), std::string::npos) << write.out;
}

}  // namespace
}  // namespace platix::testing
