// The kernel's partitions of a loop disk made to match a table (root only): a loop
// device that still holds four partitions of another disk gets exactly the
// table's, and loses them all again.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device/device_io.h"
#include "support/stale_partitions.h"
#include "support/temp_dir.h"

namespace platix {
namespace {

using testing::LoopAt;
using testing::RunProgram;
using testing::StalePartitions;
using testing::TempDir;

constexpr std::int64_t kSector = 512;

DiskPartition At(int number, std::int64_t firstSector, std::int64_t sectors) {
    DiskPartition p;
    p.Number = number;
    p.Start = firstSector * kSector;
    p.Length = sectors * kSector;
    return p;
}

bool IsBlockDevice(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISBLK(st.st_mode);
}

class PartitionNodesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root for loop devices";
        for (const char* tool : {"sgdisk", "partx", "losetup"})
            if (RunProgram({"sh", "-c", std::string("command -v ") + tool}).code != 0) GTEST_SKIP() << "needs " << tool;
        std::filesystem::resize_file((std::ofstream(disk).close(), disk), 64LL << 20);
    }

    TempDir dir;
    const std::string disk = dir.File("disk.img");
};

// The first partition starts where the old first one did and shrinks, the second
// lies where the old first one was before and the old second is elsewhere (it
// goes, as the old third and fourth, which the table does not hold); a second call
// finds everything in place.
TEST_F(PartitionNodesTest, AnEarlierDisksPartitionsGiveWayToTheTables) {
    StalePartitions stale(dir.File("other.img"));
    ASSERT_TRUE(stale.Ready()) << stale.Path();
    const std::string oldSecond = stale.Place(2), oldThird = stale.Place(3), oldFourth = stale.Place(4);
    LoopAt loop(stale.Path(), disk);
    ASSERT_TRUE(loop.Attached());

    const std::vector<DiskPartition> table{At(1, 2048, 40000), At(2, 60000, 60000)};
    PartitionNodes nodes;
    ASSERT_TRUE(MatchPartitionNodes(stale.Path(), table, nodes)) << nodes.Error;
    EXPECT_EQ(nodes.Error, kErrorSuccess);
    ASSERT_EQ(nodes.Nodes.size(), 2u);
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(nodes.PathOf(n), stale.Path() + "p" + std::to_string(n));
        EXPECT_TRUE(IsBlockDevice(nodes.PathOf(n))) << n;
    }
    EXPECT_EQ(stale.Place(1), "2048 40000");
    EXPECT_EQ(stale.Place(2), "60000 60000");
    EXPECT_EQ(stale.Nodes().size(), 2u);
    std::vector<std::string> dropped;
    for (const PartitionNode& d : nodes.Dropped)
        dropped.push_back(d.Path + " " + std::to_string(d.Start / kSector) + " " + std::to_string(d.Length / kSector));
    EXPECT_EQ(dropped, (std::vector<std::string>{stale.Path() + "p2 " + oldSecond, stale.Path() + "p3 " + oldThird,
                                                 stale.Path() + "p4 " + oldFourth}));

    PartitionNodes again;
    EXPECT_TRUE(MatchPartitionNodes(stale.Path(), table, again));
    EXPECT_TRUE(again.Dropped.empty());
    EXPECT_EQ(again.Nodes.size(), 2u);

    EXPECT_TRUE(DropPartitionNodes(stale.Path()));
    EXPECT_TRUE(stale.Nodes().empty());
}

// What the kernel refuses leaves that partition without a node and says why; a
// path that is no disk is refused.
TEST_F(PartitionNodesTest, APartitionTheKernelRefusesHasNoNode) {
    StalePartitions stale(dir.File("other.img"));
    ASSERT_TRUE(stale.Ready()) << stale.Path();
    LoopAt loop(stale.Path(), disk);
    ASSERT_TRUE(loop.Attached());
    // Beyond the numbers a loop disk's partitions may have.
    const std::vector<DiskPartition> table{At(1, 2048, 4096), At(4000, 8192, 4096)};
    PartitionNodes nodes;
    EXPECT_FALSE(MatchPartitionNodes(stale.Path(), table, nodes));
    EXPECT_NE(nodes.Error, kErrorSuccess);
    EXPECT_EQ(nodes.PathOf(1), stale.Path() + "p1");
    EXPECT_EQ(nodes.PathOf(4000), "");
    EXPECT_EQ(stale.Nodes().size(), 1u);

    PartitionNodes none;
    EXPECT_FALSE(MatchPartitionNodes(disk, table, none));
    EXPECT_NE(none.Error, kErrorSuccess);
    EXPECT_TRUE(none.Nodes.empty());
}

}  // namespace
}  // namespace platix
