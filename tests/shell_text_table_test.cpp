#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/shell_text_table.h"

namespace platix {
namespace {

// The numbers of the {n} placeholders of a text.
std::set<int> PlaceholdersOf(const std::string& text) {
    std::set<int> numbers;
    for (std::size_t i = 0; i + 2 < text.size(); ++i)
        if (text[i] == '{' && text[i + 2] == '}' && text[i + 1] >= '0' && text[i + 1] <= '9')
            numbers.insert(text[i + 1] - '0');
    return numbers;
}

TEST(ShellTextTableTest, EveryTextIsThereWithPlaceholdersNumberedWithoutGaps) {
    for (std::size_t i = 0; i < kShellTextCount; ++i) {
        const std::string text = Text(static_cast<ShellText>(i));
        EXPECT_FALSE(text.empty()) << "id " << i;
        const std::set<int> numbers = PlaceholdersOf(text);
        int expected = 1;
        for (int n : numbers) EXPECT_EQ(n, expected++) << "id " << i << ": " << text;
    }
}

TEST(ShellTextTableTest, ValuesGoWhereTheirNumbersStand) {
    EXPECT_EQ(Text(ShellText::DiskIsPartition, {"/dev/sda1", "/dev/sda"}),
              "/dev/sda1 是磁盘 /dev/sda 上的分区, 不是整个磁盘; 请指定磁盘: /dev/sda");
    // A value that looks like a placeholder is put in as it is.
    EXPECT_EQ(Text(ShellText::ToolNotRun, {"{2}", "x"}), "无法运行 {2}: x");
    // A text without values, and a number without a value, stay as they stand.
    EXPECT_EQ(Text(ShellText::NothingToMount, {}), "没有可以挂载的分区");
    EXPECT_EQ(Text(ShellText::MountPointExists, {}), "{1} 已存在");
    EXPECT_STREQ(Text(ShellText::Count_), "");
}

}  // namespace
}  // namespace platix
