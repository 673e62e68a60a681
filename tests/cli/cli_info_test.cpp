// info of a disk's image: the partition table and each partition's file system,
// from a raw image and from a compressed one alike, and what a damaged image
// still shows. The disks are made on plain files by the test's script (GPT, and
// MBR with logical partitions); skipped when a file-system tool is missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace platix::testing {
namespace {

constexpr int kToolMissing = 77;

int MakeDisk(const TempDir& dir, const std::string& table) {
    return RunProgram({"sh", std::string(PLATIX_TEST_SUPPORT_DIR) + "/usage_disk.sh", "disk", dir.Path(), table}).code;
}

#define MAKE_DISK_OR_SKIP(dir, table)                                                   \
    do {                                                                                \
        const int made = MakeDisk(dir, table);                                          \
        if (made == kToolMissing) GTEST_SKIP() << "a file-system tool is missing";      \
        ASSERT_EQ(made, 0);                                                             \
    } while (0)

std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    return lines;
}

// A partition's line: everything up to the size's decimal form, and how it ends.
struct PartitionLine {
    std::string head, tail;
};

void ExpectPartitionLines(const std::string& out, const std::string& table, const std::vector<PartitionLine>& lines) {
    EXPECT_EQ(LinesStartingWith(out, "分区表:"), std::vector<std::string>{"分区表:   " + table}) << out;
    const std::vector<std::string> found = LinesStartingWith(out, "分区 ");
    ASSERT_EQ(found.size(), lines.size()) << out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(found[i].rfind(lines[i].head + " 字节 (", 0), 0u) << found[i];
        EXPECT_TRUE(found[i].ends_with(lines[i].tail)) << found[i];
    }
}

TEST(CliInfo, ListsThePartitionTableOfRawAndCompressedImages) {
    struct Case {
        const char* table;
        const char* shown;
        std::vector<PartitionLine> lines;
    };
    const Case cases[] = {
        {"gpt",
         "GPT",
         {{"分区 1:   未知, 起始 1,048,576, 大小 1,048,576", ")"},
          {"分区 2:   ext4, 起始 2,097,152, 大小 16,777,216", "), 标签 platix-ext4"},
          {"分区 3:   ntfs, 起始 18,874,368, 大小 16,777,216", "), 标签 platix-ntfs"},
          {"分区 4:   vfat, 起始 35,651,584, 大小 41,943,040", "), 标签 PLATIX32"},
          {"分区 5:   swap, 起始 77,594,624, 大小 4,194,304", ")"},
          {"分区 6:   未知, 起始 81,788,928, 大小 2,097,152", ")"}}},
        {"mbr",
         "MBR",
         {{"分区 1:   ext4, 起始 1,048,576, 大小 16,777,216", "), 标签 platix-ext4"},
          {"分区 5:   vfat, 起始 18,874,368, 大小 16,777,216", "), 标签 PLATIX16"},
          {"分区 6:   swap, 起始 36,700,160, 大小 4,194,304", ")"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        TempDir dir;
        MAKE_DISK_OR_SKIP(dir, c.table);
        ASSERT_EQ(RunProgram({PLATIX_CLI_PATH, "copy", dir.File("disk.img"), dir.File("disk.imgc")}).code, 0);
        for (const char* image : {"disk.img", "disk.imgc"}) {
            SCOPED_TRACE(image);
            const ProgramRun info = RunProgram({PLATIX_CLI_PATH, "info", dir.File(image)});
            EXPECT_EQ(info.code, 0) << info.err;
            EXPECT_EQ(info.err, "");
            ExpectPartitionLines(info.out, c.shown, c.lines);
        }
    }
}

// A damaged or cut image: what can be read is listed, what cannot is named.
TEST(CliInfo, ADamagedImageShowsWhatCanBeReadAndNamesTheRest) {
    TempDir dir;
    MAKE_DISK_OR_SKIP(dir, "gpt");
    ASSERT_EQ(RunProgram({PLATIX_CLI_PATH, "copy", dir.File("disk.img"), dir.File("disk.imgc")}).code, 0);
    std::string image;
    {
        std::ifstream in(dir.File("disk.imgc"), std::ios::binary);
        image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const auto write = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir.File(name), std::ios::binary) << bytes;
        return dir.File(name);
    };

    // Cut in the middle: the table and the partitions before the cut are there.
    const ProgramRun cut = RunProgram({PLATIX_CLI_PATH, "info", write("cut.imgc", image.substr(0, image.size() / 2))});
    EXPECT_EQ(cut.code, 1);
    EXPECT_NE(cut.out.find("分区表:   GPT\n"), std::string::npos) << cut.out;
    EXPECT_NE(cut.out.find("分区 2:   ext4, 起始 2,097,152, "), std::string::npos) << cut.out;
    EXPECT_NE(cut.err.find("无法读取镜像中偏移 "), std::string::npos) << cut.err;
    EXPECT_NE(cut.err.find("镜像被截断"), std::string::npos) << cut.err;

    // The first record damaged: the table cannot be found, and info says where.
    std::string flipped = image;
    flipped[4096 + 8 + 50] = static_cast<char>(flipped[4096 + 8 + 50] ^ 0x5A);
    const ProgramRun damaged = RunProgram({PLATIX_CLI_PATH, "info", write("damaged.imgc", flipped)});
    EXPECT_NE(damaged.out.find("分区表:   无 (没有可读的分区表)\n"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.err.find("无法读取镜像中偏移 0 起的 "), std::string::npos) << damaged.err;
}

}  // namespace
}  // namespace platix::testing
