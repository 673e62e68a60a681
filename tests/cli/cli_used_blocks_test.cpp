// Copying what the file systems use, end to end, as root on loop disks: a GPT disk with
// a BIOS boot partition, ext4, NTFS, FAT32, swap and an unknown partition, with deleted
// files in the free space, is imaged, restored and cloned by the built platix-cli. The
// copies are checked by the file systems' own tools and byte for byte against the used
// map the image carries.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/byte_ranges.h"
#include "image/image_used_map.h"
#include "support/loop_device.h"
#include "support/loop_mount.h"
#include "support/ntfs_dirty.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

constexpr std::int64_t kSector = 512;
constexpr std::int64_t kDiskBytes = 192LL << 20;

struct Partition {
    int number;
    const char* kind;  // "bios" and "unknown" hold random bytes no one maps
    std::int64_t first, last;  // sectors
    const char* type;          // sgdisk's type code
    std::int64_t Start() const { return first * kSector; }
    std::int64_t Length() const { return (last - first + 1) * kSector; }
};
constexpr Partition kLayout[] = {
    {1, "bios", 2048, 4095, "ef02"},       {2, "ext4", 4096, 135167, "8300"},
    {3, "ntfs", 135168, 266239, "0700"},   {4, "fat32", 266240, 364543, "0700"},
    {5, "swap", 364544, 372735, "8200"},   {6, "unknown", 372736, 380927, "8300"},
};
const Partition& PartitionOf(const std::string& kind) {
    return *std::find_if(std::begin(kLayout), std::end(kLayout), [&](const Partition& p) { return p.kind == kind; });
}

const std::string kScript = std::string(PLATIX_TEST_SUPPORT_DIR) + "/used_blocks_disk.sh";

ProgramRun Cli(std::vector<std::string> args) {
    args.insert(args.begin(), PLATIX_CLI_PATH);
    return RunProgram(std::move(args));
}

std::string Shown(const ProgramRun& run) { return run.out + run.err; }

// A file of `bytes` pseudo-random bytes: what a used disk holds, deleted data included.
void WriteRandomFile(const std::string& path, std::int64_t bytes, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<std::uint64_t> chunk(1 << 17);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::int64_t done = 0; done < bytes;) {
        for (std::uint64_t& word : chunk) word = random();
        const std::int64_t piece = std::min<std::int64_t>(bytes - done, chunk.size() * sizeof(std::uint64_t));
        out.write(reinterpret_cast<const char*>(chunk.data()), piece);
        done += piece;
    }
}

// The device's bytes as the device gives them now, not as its cache held them.
std::string ReadDevice(const std::string& path) {
    RunQuietly("blockdev --flushbufs " + path);
    std::ifstream in(path, std::ios::binary);
    std::string data(static_cast<std::size_t>(kDiskBytes), '\0');
    in.read(data.data(), kDiskBytes);
    return in.gcount() == kDiskBytes ? data : std::string();
}

// The first offset in [start, start + length) where `a` and `b` differ, or -1.
std::int64_t FirstDifference(const std::string& a, const std::string& b, std::int64_t start, std::int64_t length) {
    const auto from = static_cast<std::size_t>(start);
    const auto [at, other] = std::mismatch(a.begin() + from, a.begin() + from + length, b.begin() + from);
    return at == a.begin() + from + length ? -1 : at - a.begin();
}

// A loop disk on a file of the test's folder; its partitions, once asked for, are
// known to the kernel until the disk goes.
class TestDisk {
public:
    explicit TestDisk(const std::string& file) : loop_(file) {}
    ~TestDisk() {
        if (nodes_) RunQuietly("partx -d " + loop_.Path());
    }
    bool Attached() const { return loop_.Attached(); }
    const std::string& Path() const { return loop_.Path(); }
    // After the disk got its partition table: the partitions' nodes, "/dev/loop3p2".
    bool AddPartitions() {
        nodes_ = true;
        return RunQuietly("partx -u " + loop_.Path());
    }
    std::string Part(const Partition& p) const { return loop_.Path() + "p" + std::to_string(p.number); }

private:
    LoopDevice loop_;
    bool nodes_ = false;
};

int RunScript(const std::vector<std::string>& arguments, std::string* out = nullptr) {
    std::vector<std::string> all = {"sh", kScript};
    all.insert(all.end(), arguments.begin(), arguments.end());
    ProgramRun run = RunProgram(all);
    if (out != nullptr) *out = run.out;
    if (run.code != 0) std::cerr << run.err;
    return run.code;
}

class UsedBlocksCopy : public ::testing::Test {
protected:
    // The source disk and its image, made once: filling the file systems is slow.
    static void SetUpTestSuite() {
        if (geteuid() != 0) {
            skip_ = "needs root for loop devices";
            return;
        }
        for (const char* tool : {"sgdisk", "partx", "blockdev", "mkfs.ext4", "e2fsck", "debugfs", "mkntfs", "ntfs-3g",
                                 "ntfsfix", "mkfs.vfat", "fsck.vfat", "mcopy", "mdel", "mkswap", "blkid", "sha256sum"}) {
            if (!HasProgram(tool)) {
                skip_ = std::string(tool) + " is not installed";
                return;
            }
        }
        dir_ = new TempDir;
        const std::string file = dir_->File("source.raw");
        WriteRandomFile(file, kDiskBytes, 1);
        std::vector<std::string> sgdisk = {"sgdisk"};
        for (const Partition& p : kLayout) {
            const std::string n = std::to_string(p.number);
            sgdisk.insert(sgdisk.end(), {"-n", n + ":" + std::to_string(p.first) + ":" + std::to_string(p.last), "-t",
                                         n + ":" + p.type});
        }
        sgdisk.push_back(file);
        if (RunProgram(sgdisk).code != 0) return Fail("sgdisk cannot partition the disk");
        source_ = new TestDisk(file);
        if (!source_->Attached()) {
            skip_ = "no loop device";
            return;
        }
        if (!source_->AddPartitions()) return Fail("partx cannot add the partitions");
        for (const Partition& p : kLayout) {
            const std::string kind = p.kind;
            if (kind == "bios" || kind == "unknown") continue;
            const int made = RunScript({"fill", kind, source_->Part(p), dir_->Path()});
            if (made == 77) {
                skip_ = "a file-system tool is missing";
                return;
            }
            if (made != 0) return Fail("the " + kind + " file system cannot be made and filled");
        }
        RunQuietly("sync");
        image_ = dir_->File("disk.imgc");
        imaging_ = Cli({"copy", "--yes", source_->Path(), image_});
        sourceBytes_ = ReadDevice(source_->Path());
    }
    static void TearDownTestSuite() {
        delete source_;
        delete dir_;
        source_ = nullptr;
        dir_ = nullptr;
    }
    static void Fail(const std::string& why) { failed_ = why; }

    void SetUp() override {
        if (!skip_.empty()) GTEST_SKIP() << skip_;
        ASSERT_TRUE(failed_.empty()) << failed_;
        ASSERT_EQ(imaging_.code, 0) << Shown(imaging_);
        ASSERT_EQ(sourceBytes_.size(), static_cast<std::size_t>(kDiskBytes));
    }

    // A disk full of other data, as a target that held something else.
    static std::unique_ptr<TestDisk> OtherDisk(const std::string& name, std::uint64_t seed) {
        WriteRandomFile(dir_->File(name), kDiskBytes, seed);
        return std::make_unique<TestDisk>(dir_->File(name));
    }

    // The used map an image carries.
    static ByteRanges ImageUsedMap(const std::string& image = image_) {
        std::ifstream in(image, std::ios::binary);
        std::vector<char> note(kUsedNoteSize);
        in.seekg(kUsedNoteAt);
        in.read(note.data(), kUsedNoteSize);
        auto field = [&](int at) {
            std::int64_t value = 0;
            for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(note[at + i]);
            return value;
        };
        ByteRanges used;
        if (std::string(note.data(), 8) != "pxusedbl") return used;
        std::vector<std::uint8_t> section(static_cast<std::size_t>(field(32)));
        in.seekg(field(24));
        in.read(reinterpret_cast<char*>(section.data()), static_cast<std::streamsize>(section.size()));
        if (!in || !DecodeUsedMapSection(section.data(), field(32), kDiskBytes, used)) return ByteRanges();
        return used;
    }

    // The partition table, the bytes outside the file systems and every file of a copy.
    static void ExpectASoundCopy(TestDisk& disk) {
        const ProgramRun verify = RunProgram({"sgdisk", "-v", disk.Path()});
        EXPECT_NE(verify.out.find("No problems found"), std::string::npos) << verify.out << verify.err;
        const std::string copy = ReadDevice(disk.Path());
        ASSERT_EQ(copy.size(), sourceBytes_.size());
        // The MBR, the GPT and the gap after it, the BIOS boot partition; the unknown
        // partition, the unpartitioned space and the backup GPT at the end.
        EXPECT_EQ(FirstDifference(copy, sourceBytes_, 0, PartitionOf("ext4").Start()), -1);
        const std::int64_t unknown = PartitionOf("unknown").Start();
        EXPECT_EQ(FirstDifference(copy, sourceBytes_, unknown, kDiskBytes - unknown), -1);
        ASSERT_TRUE(disk.AddPartitions());
        for (const char* kind : {"ext4", "ntfs", "fat32", "swap"})
            EXPECT_EQ(RunScript({"check", kind, disk.Part(PartitionOf(kind)), dir_->Path()}), 0) << kind;
    }

    static inline std::string skip_, failed_, image_, sourceBytes_;
    static inline ProgramRun imaging_;
    static inline TempDir* dir_ = nullptr;
    static inline TestDisk* source_ = nullptr;
};

TEST_F(UsedBlocksCopy, ImagedRestoredAndClonedDisksKeepEveryFile) {
    const std::string shown = Shown(imaging_);
    for (const char* line : {"分区 1: ", "分区 2: ext4, ", "分区 3: ntfs, ", "分区 4: vfat, ", "分区 5: swap, ", "分区 6: "})
        EXPECT_NE(shown.find(line), std::string::npos) << line << "\n" << shown;
    // Free space, deleted files included, is left out of the image.
    EXPECT_LT(static_cast<std::int64_t>(std::filesystem::file_size(image_)), kDiskBytes / 4);

    std::unique_ptr<TestDisk> restored = OtherDisk("restored.raw", 2), cloned = OtherDisk("cloned.raw", 3);
    ASSERT_TRUE(restored->Attached() && cloned->Attached());
    const ProgramRun restore = Cli({"copy", "--yes", image_, restored->Path()});
    ASSERT_EQ(restore.code, 0) << Shown(restore);
    const ProgramRun clone = Cli({"copy", "--yes", source_->Path(), cloned->Path()});
    ASSERT_EQ(clone.code, 0) << Shown(clone);
    {
        SCOPED_TRACE("restored");
        ExpectASoundCopy(*restored);
    }
    {
        SCOPED_TRACE("cloned");
        ExpectASoundCopy(*cloned);
    }
}

TEST_F(UsedBlocksCopy, AZeroFreeRestoreIsTheSourceWithItsFreeSpaceZeroed) {
    const ByteRanges used = ImageUsedMap();
    ASSERT_FALSE(used.Empty());
    EXPECT_TRUE(used.Covers(0, PartitionOf("ext4").Start()));
    EXPECT_LT(used.TotalBytes(), kDiskBytes / 2);

    std::unique_ptr<TestDisk> target = OtherDisk("zeroed.raw", 4);
    ASSERT_TRUE(target->Attached());
    const ProgramRun restore = Cli({"copy", "--yes", "--zero-free", image_, target->Path()});
    ASSERT_EQ(restore.code, 0) << Shown(restore);

    std::string expected = sourceBytes_;
    const ByteRanges free = used.Complement(kDiskBytes);
    for (const ByteRange& r : free.Ranges())
        std::fill_n(expected.begin() + r.Start, r.Length, '\0');
    EXPECT_EQ(FirstDifference(ReadDevice(target->Path()), expected, 0, kDiskBytes), -1);
}

// Without --zero-free the target's free space keeps what it held, and every used block
// is written: a used block of zeros (a file of zeros) is data, not free space.
TEST_F(UsedBlocksCopy, ARestoreOntoOtherDataWritesEveryUsedBlockAndNoFreeOne) {
    const ByteRanges used = ImageUsedMap();
    ASSERT_FALSE(used.Empty());
    std::unique_ptr<TestDisk> target = OtherDisk("other.raw", 5);
    ASSERT_TRUE(target->Attached());
    const std::string before = ReadDevice(target->Path());
    const ProgramRun restore = Cli({"copy", "--yes", image_, target->Path()});
    ASSERT_EQ(restore.code, 0) << Shown(restore);
    const std::string after = ReadDevice(target->Path());
    ASSERT_EQ(after.size(), sourceBytes_.size());

    for (const ByteRange& r : used.Ranges())
        ASSERT_EQ(FirstDifference(after, sourceBytes_, r.Start, r.Length), -1) << "used " << r.Start << "+" << r.Length;
    const ByteRanges free = used.Complement(kDiskBytes);
    for (const ByteRange& r : free.Ranges())
        ASSERT_EQ(FirstDifference(after, before, r.Start, r.Length), -1) << "free " << r.Start << "+" << r.Length;

    std::string block;
    ASSERT_EQ(RunScript({"block", "ext4", source_->Part(PartitionOf("ext4")), "zeros.bin"}, &block), 0);
    const std::int64_t zeros = PartitionOf("ext4").Start() + std::stoll(block);
    constexpr std::int64_t kZerosLength = 1 << 20;
    EXPECT_TRUE(used.Covers(zeros, kZerosLength));
    EXPECT_EQ(after.substr(zeros, kZerosLength), std::string(kZerosLength, '\0'));
    EXPECT_NE(before.substr(zeros, kZerosLength), after.substr(zeros, kZerosLength));
}

// A file system the program cannot trust to say what it uses is copied whole, with a
// line that says why: an ext4 group whose free count disagrees with its bitmap, an NTFS
// marked dirty.
TEST_F(UsedBlocksCopy, FileSystemsInDoubtAreCopiedWholeWithALineSayingWhy) {
    std::unique_ptr<TestDisk> disk = OtherDisk("doubt.raw", 6);
    ASSERT_TRUE(disk->Attached());
    const ProgramRun clone = Cli({"copy", "--yes", source_->Path(), disk->Path()});
    ASSERT_EQ(clone.code, 0) << Shown(clone);
    ASSERT_TRUE(disk->AddPartitions());
    const std::string ext4 = disk->Part(PartitionOf("ext4")), ntfs = disk->Part(PartitionOf("ntfs"));
    ASSERT_EQ(RunProgram({"debugfs", "-w", "-R", "set_bg 0 free_blocks_count 7", ext4}).code, 0);
    MarkNtfsDirty(ntfs);
    // Written through the partitions' nodes: the whole disk's cache must not keep the bytes before.
    for (const std::string& node : {ext4, ntfs, disk->Path()}) RunQuietly("blockdev --flushbufs " + node);

    const std::string image = dir_->File("doubt.imgc");
    const ProgramRun imaging = Cli({"copy", "--yes", disk->Path(), image});
    ASSERT_EQ(imaging.code, 0) << Shown(imaging);
    EXPECT_NE(imaging.out.find("分区 2: ext4, "), std::string::npos) << imaging.out;
    EXPECT_NE(imaging.out.find("全部复制 (块组 0 的空闲块计数与位图不符)"), std::string::npos) << imaging.out;
    EXPECT_NE(imaging.out.find("分区 3: ntfs, "), std::string::npos) << imaging.out;
    EXPECT_NE(imaging.out.find("全部复制 (NTFS 卷标记为需要检查 (dirty))"), std::string::npos) << imaging.out;
    const ByteRanges used = ImageUsedMap(image);
    for (const char* kind : {"ext4", "ntfs"})
        EXPECT_TRUE(used.Covers(PartitionOf(kind).Start(), PartitionOf(kind).Length())) << kind;
    EXPECT_FALSE(used.Covers(PartitionOf("fat32").Start(), PartitionOf("fat32").Length()));
}

}  // namespace
}  // namespace platix::testing
