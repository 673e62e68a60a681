// The steps each file system takes on a target, through the tools it names and
// the answers they give: scripted tools here, the real ones on loop disks in the
// command line's size tests.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fs/file_systems.h"
#include "support/memory_backend.h"

namespace platix {
namespace {

using Arguments = std::vector<std::string>;

// Tools that answer from a script: each run is recorded with its worst accepted
// status; a tool named in `failing` fails, one in `outputs` prints its text.
struct ScriptedTools {
    std::vector<std::pair<Arguments, int>> runs;
    std::map<std::string, std::string> outputs;
    std::string failing;

    RunTool Runner() {
        return [this](const Arguments& arguments, std::string& output, int worstAccepted) {
            runs.emplace_back(arguments, worstAccepted);
            output = outputs.count(arguments[0]) ? outputs[arguments[0]] : "";
            return arguments[0] != failing;
        };
    }
    std::vector<std::pair<Arguments, int>> Take() { return std::exchange(runs, {}); }
};

const FileSystem& Kind(const char* name) {
    const FileSystem* fs = FileSystemNamed(name);
    EXPECT_NE(fs, nullptr) << name;
    return *fs;
}

TEST(FileSystemSteps, ExtAndNtfsRunTheirOwnTools) {
    ScriptedTools tools;
    const RunTool run = tools.Runner();
    const FileSystem& ext = Kind("ext4");
    const FileSystem& ntfs = Kind("ntfs");
    using Runs = std::vector<std::pair<Arguments, int>>;

    // The least size: resize2fs counts blocks of the size the superblock names (4 KiB here).
    std::vector<std::uint8_t> head(4096, 0);
    head[1048] = 2;
    tools.outputs["resize2fs"] = "Estimated minimum size of the filesystem: 1234\n";
    std::int64_t least = 0;
    EXPECT_TRUE(ext.Check(run, "p.img", &least, head));
    EXPECT_EQ(least, 1234 * 4096);
    EXPECT_EQ(tools.Take(), (Runs{{{"e2fsck", "-f", "-y", "p.img"}, 1}, {{"resize2fs", "-P", "p.img"}, 0}}));
    // Without a wish for the least size the check alone runs.
    EXPECT_TRUE(ext.Check(run, "/dev/sdb2", nullptr, {}));
    EXPECT_EQ(tools.Take(), (Runs{{{"e2fsck", "-f", "-y", "/dev/sdb2"}, 1}}));
    EXPECT_TRUE(ext.Shrink(run, "p.img", 10 << 20));
    EXPECT_EQ(tools.Take(), (Runs{{{"resize2fs", "p.img", "10240K"}, 0}, {{"e2fsck", "-f", "-y", "p.img"}, 1}}));
    EXPECT_TRUE(ext.Grow(run, "/dev/sdb2"));
    EXPECT_EQ(tools.Take(), (Runs{{{"resize2fs", "/dev/sdb2"}, 0}}));
    EXPECT_FALSE(ext.ClearResizeMark(run, "/dev/sdb2"));
    EXPECT_TRUE(tools.Take().empty());

    tools.outputs["ntfsresize"] = "You might resize at 5000000 bytes or 5 MB (freeing 3 MB).\n";
    EXPECT_TRUE(ntfs.Check(run, "p.img", &least, head));
    EXPECT_EQ(least, 5000000);
    EXPECT_EQ(tools.Take(), (Runs{{{"ntfsresize", "--info", "--no-progress-bar", "p.img"}, 0}}));
    tools.outputs.clear();
    EXPECT_TRUE(ntfs.Check(run, "p.img", &least, head));
    EXPECT_EQ(least, -1);  // the tool did not say
    tools.Take();
    EXPECT_TRUE(ntfs.Shrink(run, "p.img", 5000000));
    EXPECT_EQ(tools.Take(), (Runs{{{"ntfsresize", "--force", "--no-progress-bar", "--size", "5000000", "p.img"}, 0},
                                  {{"ntfsfix", "--clear-dirty", "p.img"}, 0}}));
    EXPECT_TRUE(ntfs.Grow(run, "/dev/sdb2"));
    EXPECT_TRUE(ntfs.ClearResizeMark(run, "/dev/sdb2"));
    EXPECT_EQ(tools.Take(), (Runs{{{"ntfsresize", "--force", "--no-progress-bar", "/dev/sdb2"}, 0},
                                  {{"ntfsfix", "--clear-dirty", "/dev/sdb2"}, 0}}));

    // A tool that fails ends the step there.
    tools.failing = "resize2fs";
    EXPECT_FALSE(ext.Shrink(run, "p.img", 10 << 20));
    EXPECT_EQ(tools.Take().size(), 1u);
    tools.failing = "ntfsresize";
    EXPECT_FALSE(ntfs.Shrink(run, "p.img", 5000000));
    EXPECT_EQ(tools.Take().size(), 1u);
}

TEST(FileSystemSteps, OnlyTheKindsWithToolsShrinkOrGrow) {
    const struct {
        const char* name;
        bool resizes;
    } cases[] = {{"ext2", true}, {"ext3", true}, {"ntfs", true}, {"vfat", false}, {"exfat", false}, {"swap", false}};
    ScriptedTools tools;
    for (const auto& c : cases) {
        const FileSystem& fs = Kind(c.name);
        EXPECT_EQ(fs.CanShrink(), c.resizes) << c.name;
        EXPECT_EQ(fs.CanGrow(), c.resizes) << c.name;
        if (!c.resizes) {
            EXPECT_FALSE(fs.Check(tools.Runner(), "x", nullptr, {})) << c.name;
            EXPECT_FALSE(fs.Grow(tools.Runner(), "x")) << c.name;
        }
    }
    EXPECT_TRUE(tools.runs.empty());
}

TEST(FileSystemSteps, NewIdentities) {
    ScriptedTools tools;
    using Runs = std::vector<std::pair<Arguments, int>>;
    int nodeAsked = 0;
    std::string node = "/dev/sdb1";
    const IdPlace place{kInvalidHandle, 0, 512, [&] {
                            ++nodeAsked;
                            return node;
                        }};
    EXPECT_EQ(Kind("ext4").NewId(tools.Runner(), place).Outcome, IdOutcome::NewUuid);
    EXPECT_EQ(tools.Take(), (Runs{{{"e2fsck", "-f", "-y", "/dev/sdb1"}, 1}, {{"tune2fs", "-U", "random", "/dev/sdb1"}, 0}}));
    EXPECT_EQ(Kind("ntfs").NewId(tools.Runner(), place).Outcome, IdOutcome::NewUuid);
    EXPECT_EQ(tools.Take(), (Runs{{{"ntfslabel", "--new-serial", "/dev/sdb1"}, 0}}));
    tools.failing = "tune2fs";
    EXPECT_EQ(Kind("ext4").NewId(tools.Runner(), place).Outcome, IdOutcome::ToolFailed);
    tools.Take();
    node.clear();
    EXPECT_EQ(Kind("ext4").NewId(tools.Runner(), place).Outcome, IdOutcome::NoNode);
    EXPECT_EQ(Kind("ntfs").NewId(tools.Runner(), place).Outcome, IdOutcome::NoNode);
    EXPECT_TRUE(tools.Take().empty());
    EXPECT_EQ(nodeAsked, 5);
    // Kinds without a tool for it: a swap area says nothing, exFAT that it cannot.
    EXPECT_EQ(Kind("swap").NewId(tools.Runner(), place).Outcome, IdOutcome::Kept);
    EXPECT_EQ(Kind("exfat").NewId(tools.Runner(), place).Outcome, IdOutcome::NotSupported);
    EXPECT_EQ(nodeAsked, 5);
}

// FAT's serial number is written in its boot sector (and FAT32's backup of it) on
// the disk itself, without a tool or a device node.
TEST(FileSystemSteps, FatGetsANewSerialInItsBootSectors) {
    const struct {
        const char* what;
        bool fat32;
        std::size_t field;
    } cases[] = {{"FAT16", false, 39}, {"FAT32", true, 67}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::MemoryBackend backend;
        ScopedDeviceBackend installed(backend);
        constexpr std::int64_t kStart = 1 << 20;
        std::vector<std::uint8_t> disk(4 << 20, 0);
        std::uint8_t* boot = disk.data() + kStart;
        boot[22] = c.fat32 ? 0 : 8;  // sectors per FAT (FAT16's field; 0 on FAT32)
        if (c.fat32) boot[50] = 6;   // the backup boot sector
        backend.AddDisk(1, static_cast<std::int64_t>(disk.size())).data = disk;
        const Handle h = OpenDevice(PhysicalDrivePath(1), kGenericRead | kGenericWrite, kShareRead | kShareWrite,
                                    kOpenExisting, kNoFlags);
        ASSERT_NE(h, kInvalidHandle);
        int nodeAsked = 0;
        const IdPlace place{h, kStart, 512, [&] {
                                ++nodeAsked;
                                return std::string();
                            }};
        const IdResult result = Kind("vfat").NewId([](const Arguments&, std::string&, int) { return false; }, place);
        CloseDevice(h);
        EXPECT_EQ(result.Outcome, IdOutcome::NewSerial);
        EXPECT_EQ(nodeAsked, 0);
        const std::vector<std::uint8_t>& written = backend.Object(PhysicalDrivePath(1)).data;
        const std::vector<std::uint8_t> serial(written.begin() + kStart + c.field, written.begin() + kStart + c.field + 4);
        EXPECT_NE(serial, std::vector<std::uint8_t>(4, 0));  // 1 in 2^32 to fail
        if (c.fat32) {
            const std::int64_t backup = kStart + 6 * 512 + static_cast<std::int64_t>(c.field);
            EXPECT_EQ(std::vector<std::uint8_t>(written.begin() + backup, written.begin() + backup + 4), serial);
        }
        // Nothing else of the disk changed.
        std::vector<std::uint8_t> others = written;
        for (std::int64_t at : {kStart, kStart + 6 * 512})
            for (std::size_t i = 0; i < 4; ++i) others[static_cast<std::size_t>(at) + c.field + i] = 0;
        EXPECT_EQ(others, disk);
    }
}

}  // namespace
}  // namespace platix
