// The job's events on the target, worded: each fact as the log's exact line, how
// each step ended, and what the overwrite question says of a disk of another size.
#include <gtest/gtest.h>

#include "copy/copy_texts.h"
#include "device/error_text.h"
#include "job/job_texts.h"
#include "support/test_app.h"

namespace platix {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

struct EventCase {
    const char* name;
    JobEvent event;
    std::string line;
    StepOutcome outcome;
};

TEST(JobTexts, EachEventIsItsLineAndItsOutcome) {
    const std::string grown = FormatSize(20 * kMiB);
    const EventCase cases[] = {
        {"SizeDiffers", job_event::SizeDiffers{40 * kMiB, 60 * kMiB, TableKind::Gpt, false, false},
         "目标比源大 " + grown + ": 备份 GPT 将移到磁盘末尾.", StepOutcome::Done},
        {"TableOfOtherSectors", job_event::TableOfOtherSectors{4096, 512},
         "源的分区表按 4096 字节的扇区记录分区的位置, 目标磁盘的扇区为 512 字节: 目标上的分区表无法读取.",
         StepOutcome::NotDone},
        {"TableUnreadable", job_event::TableUnreadable{"GPT 头已损坏"}, "无法读取目标的分区表: GPT 头已损坏",
         StepOutcome::NotDone},
        {"TableNotFitted", job_event::TableNotFitted{"分区超出磁盘"}, "无法调整目标的分区表: 分区超出磁盘",
         StepOutcome::NotDone},
        {"TableNotFlushed", job_event::TableNotFitted{{}, 5}, "无法调整目标的分区表: " + ErrorText(5),
         StepOutcome::NotDone},
        {"ShrunkEntryFitted", job_event::ShrunkEntryFitted{"分区 2 (ext4)", 81919},
         "分区 2 (ext4): 分区表项已调整, 分区结束于扇区 81919.", StepOutcome::Done},
        {"TableFromBackup", job_event::TableFromBackup{}, "源的主 GPT 已损坏: 目标的 GPT 由备份 GPT 重建.",
         StepOutcome::Done},
        {"BackupTableMovedLarger", job_event::BackupTableMoved{40 * kMiB, 60 * kMiB},
         "目标比源大 " + grown + ": 备份 GPT 已移到磁盘末尾.", StepOutcome::Done},
        {"BackupTableMovedSmaller", job_event::BackupTableMoved{60 * kMiB, 40 * kMiB},
         "目标比源小 " + grown + ": 备份 GPT 已移到磁盘末尾.", StepOutcome::Done},
        {"NewGptIds", job_event::NewTableIds{TableKind::Gpt}, "目标已获得新的磁盘 GUID 和分区 GUID.",
         StepOutcome::Done},
        {"NewMbrSignature", job_event::NewTableIds{TableKind::Mbr}, "目标已获得新的磁盘签名.", StepOutcome::Done},
        {"ToolNotRun", job_event::ToolNotRun{"分区 1 (ntfs)", "ntfsresize", 2},
         "分区 1 (ntfs): 无法运行 ntfsresize: " + ErrorText(2), StepOutcome::NotDone},
        {"ToolFailed", job_event::ToolFailed{"分区 1 (ext4)", "e2fsck", 8, "e2fsck: Bad magic number"},
         "分区 1 (ext4): e2fsck 失败 (退出码 8): e2fsck: Bad magic number", StepOutcome::NotDone},
        {"StepDone", job_event::StepReported{"分区 2 (ext4): 新的 UUID.", StepOutcome::Done},
         "分区 2 (ext4): 新的 UUID.", StepOutcome::Done},
        {"StepNotDone",
         job_event::StepReported{"分区 2 (ext4): 找不到分区的设备, 分区保持原样.", StepOutcome::NotDone},
         "分区 2 (ext4): 找不到分区的设备, 分区保持原样.", StepOutcome::NotDone},
    };
    for (const EventCase& c : cases) {
        EXPECT_EQ(JobEventText(c.event), c.line) << c.name;
        EXPECT_EQ(OutcomeOf(c.event), c.outcome) << c.name;
    }
}

TEST(JobTexts, TheSizeNoteSaysWhatTheJobDoesAboutTheOtherSize) {
    const std::string by = FormatSize(20 * kMiB);
    struct Case {
        const char* name;
        job_event::SizeDiffers sizes;
        std::string note;
    };
    const std::int64_t small = 40 * kMiB, large = 60 * kMiB;
    const Case cases[] = {
        {"GptLarger", {small, large, TableKind::Gpt, false, false}, "目标比源大 " + by + ": 备份 GPT 将移到磁盘末尾"},
        {"GptLargerGrow", {small, large, TableKind::Gpt, true, false},
         "目标比源大 " + by + ": 备份 GPT 将移到磁盘末尾, 最后一个分区将扩展到磁盘末尾"},
        {"GptSmaller", {large, small, TableKind::Gpt, true, false}, "目标比源小 " + by + ": 备份 GPT 将移到磁盘末尾"},
        {"GptSmallerShrink", {large, small, TableKind::Gpt, false, true},
         "目标比源小 " + by + ": 备份 GPT 将移到磁盘末尾, 最后一个分区放不下时将收缩它的文件系统"},
        {"GptLargerShrink", {small, large, TableKind::Gpt, false, true},
         "目标比源大 " + by + ": 备份 GPT 将移到磁盘末尾"},
        {"MbrSmaller", {large, small, TableKind::Mbr, false, false},
         "目标比源小 " + by + ": 源末尾不属于任何分区的部分不写入目标"},
        {"MbrLarger", {small, large, TableKind::Mbr, false, false}, ""},
        {"MbrLargerGrow", {small, large, TableKind::Mbr, true, false},
         "目标比源大 " + by + ": 最后一个分区将扩展到磁盘末尾"},
        {"NoTableLargerGrow", {small, large, TableKind::None, true, false}, ""},
        {"NoTableSmallerShrink", {large, small, TableKind::None, false, true}, ""},
        {"SameSize", {small, small, TableKind::Gpt, true, true}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SizeNoteText(c.sizes), c.note) << c.name;
    EXPECT_EQ(OtherSectorSizeText(512, 4096),
              "源的分区表按 512 字节的扇区记录分区的位置, 目标磁盘的扇区为 4096 字节: 复制到目标上的分区表将无法读取.");
}

// The job's lines and the engine's reach the log in the order they happen.
TEST(JobTexts, JobAndEngineEventsKeepTheirOrderInTheLog) {
    testing::TestApp t;
    CopyLogTexts engine(t.app);
    JobLogTexts texts(t.app, engine);
    JobObserver& events = texts;
    events.Notify(copy_event::CopyStarted{});
    events.Notify(job_event::NewTableIds{TableKind::Mbr});
    events.Notify(copy_event::VerifyStarted{});
    const std::vector<std::string> lines = t.Texts();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "正在复制...");
    EXPECT_EQ(lines[1], "目标已获得新的磁盘签名.");
    EXPECT_EQ(lines[2], "正在校验...");
}

}  // namespace
}  // namespace platix
