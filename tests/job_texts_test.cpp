// The job's events on the target, worded: each fact as the log's exact line, how
// each step ended, and what the overwrite question says of a disk of another size.
#include <gtest/gtest.h>

#include "copy/copy_texts.h"
#include "device/device_io.h"
#include "device/error_text.h"
#include "job/job_texts.h"
#include "support/test_app.h"

namespace platix {
namespace {

constexpr std::int64_t kMiB = 1024 * 1024;

// One row of the tables below: the event, the exact line expected for it and how the step is to
// count. The name is printed when a check fails, since the line alone may not tell which row it
// was.
struct EventCase {
    const char* name;
    JobEvent event;
    std::string line;
    StepOutcome outcome;
};

// Checks the events about the partition table and the tools. JobEventText and OutcomeOf are two
// separate functions over the same event, so each row pins both and a change to one of them cannot
// drift from the other unnoticed.
TEST(JobTexts, EachEventIsItsLineAndItsOutcome) {
    // The difference between the 40 and 60 MiB used below. It is worded by FormatSize itself, so
    // these rows fix the sentence and not the number format; the file system steps further down
    // spell their sizes out.
    const std::string grown = FormatSize(20 * kMiB);
    // A table failure gives its fault, the system's code, an offset, the bytes needed and the
    // bytes there are, in that order: 5 and 512 become the message and the offset, 100 and 40 MiB
    // become 104857600 and 41943040. When TableNotFitted carries no fault, its own code is worded
    // instead, as for a failed flush. The two BackupTableMoved rows swap their sizes: the
    // difference stays a positive 20 MiB and only the word for larger or smaller changes.
    const EventCase cases[] = {
        {"SizeDiffers", job_event::SizeDiffers{40 * kMiB, 60 * kMiB, TableKind::Gpt, false, false},
         "目标比源大 " + grown + ": 备份 GPT 将移到磁盘末尾.", StepOutcome::Done},
        {"TableOfOtherSectors", job_event::TableOfOtherSectors{4096, 512},
         "源的分区表按 4096 字节的扇区记录分区的位置, 目标磁盘的扇区为 512 字节: 目标上的分区表无法读取.",
         StepOutcome::NotDone},
        {"TableUnreadable", job_event::TableUnreadable{{TableFault::FirstSectorUnreadable, 5}},
         "无法读取目标的分区表: 无法读取磁盘的第一个扇区: " + SystemMessage(5), StepOutcome::NotDone},
        {"TableNotFitted", job_event::TableNotFitted{{TableFault::TooLarge, 0, 0, 100 * kMiB, 40 * kMiB}},
         "无法调整目标的分区表: 分区表需要 104857600 字节, 磁盘只有 41943040 字节", StepOutcome::NotDone},
        {"TableNotWritten", job_event::TableNotFitted{{TableFault::Unwritable, 5, 512}},
         "无法调整目标的分区表: 无法在偏移 512 处写入分区表: " + SystemMessage(5), StepOutcome::NotDone},
        {"TableNotFlushed", job_event::TableNotFitted{{}, 5}, "无法调整目标的分区表: " + ErrorText(5),
         StepOutcome::NotDone},
        {"ShrunkEntryFitted", job_event::ShrunkEntryFitted{2, "ext4", 81919},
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
        {"ToolNotRun", job_event::ToolNotRun{1, "ntfs", "ntfsresize", 2},
         "分区 1 (ntfs): 无法运行 ntfsresize: " + ErrorText(2), StepOutcome::NotDone},
        {"ToolFailed", job_event::ToolFailed{1, "ext4", "e2fsck", 8, "e2fsck: Bad magic number"},
         "分区 1 (ext4): e2fsck 失败 (退出码 8): e2fsck: Bad magic number", StepOutcome::NotDone},
        {"StepDone", job_event::FsStep{job_event::FsStepKind::NewUuid, 2, "ext4"}, "分区 2 (ext4): 新的 UUID.",
         StepOutcome::Done},
        {"StepNotDone", job_event::FsStep{job_event::FsStepKind::GrowFailedTableKept, 2, "ext4"},
         "分区 2 (ext4): 文件系统未能扩展, 分区保持原样.", StepOutcome::NotDone},
    };
    for (const EventCase& c : cases) {
        EXPECT_EQ(JobEventText(c.event), c.line) << c.name;
        EXPECT_EQ(OutcomeOf(c.event), c.outcome) << c.name;
    }
}

// Each step of a file system's, from its facts: the exact line and how it ended.
TEST(JobTexts, EachFileSystemStepIsItsLineAndItsOutcome) {
    using K = job_event::FsStepKind;
    using R = job_event::NodeMissingReason;
    // Done is also expected for lines that announce work, such as Checking and Shrinking, and for
    // those that find nothing to do. NotDone covers refusals, failures and a stop by the user's
    // side.
    const StepOutcome done = StepOutcome::Done, notDone = StepOutcome::NotDone;
    // Only text to be put into the line: no file of this name is created or opened here.
    const std::string file = "tmpdir/platix-shrink-1.img";
    // The start shared by the lines about one partition, made from the number and file system that
    // the step helper sets. Rows without it concern the whole table or word the partition in
    // another way.
    const std::string p = "分区 2 (ext4): ";
    // Makes a step with its kind, partition 2 and ext4, and leaves the other fields at their
    // defaults. The three helpers below take such a step by value and return the changed copy, so
    // a row is built by wrapping one call in another.
    auto step = [](K kind) { return job_event::FsStep{kind, 2, "ext4"}; };
    // What A and B mean depends on the kind. For DataNeedsMore A is the size wanted and B the size
    // the data needs, and the line also gives B - A: 24 - 20 MiB is 4194304 bytes. For
    // TemporaryFolderTooSmall A is the free space and B the need, for CannotShrinkNoRoom A is the
    // need and B the room. SourcePartitionUnreadable and ReadBackDiffers use A as an offset.
    auto with = [](job_event::FsStep s, std::int64_t a, std::int64_t b, std::uint32_t code, std::string path) {
        s.A = a;
        s.B = b;
        s.Code = code;
        s.Path = std::move(path);
        return s;
    };
    // Sets the table failure together with the step's own code, because some kinds can fail either
    // in the table or outside it and the line has to choose between the two.
    auto table = [](job_event::FsStep s, TableFailure failure, std::uint32_t code = 0) {
        s.Table = failure;
        s.Code = code;
        return s;
    };
    // Says why no device was found for the partition: it is not in the table, the table could not
    // be read, or the system gave an error. The last two carry a code that ends up in the line.
    auto node = [](job_event::FsStep s, job_event::NodeMissing missing) {
        s.Node = missing;
        return s;
    };
    const TableFailure firstSector{TableFault::FirstSectorUnreadable, 5};
    // Sizes are cut and not rounded: 50 MiB is 52428800 bytes and reads 52.42 MB, 24 MiB reads
    // 25.16 MB. Smaller ones appear in KB with one decimal, so 8 MiB reads 8388.6 KB. For
    // CannotGrowPartition a table fault wins over the code: with TooLarge and code 5 only the
    // fault is worded, with no fault the code is. ShrinkTableUnreadable without a reason ends in a
    // full stop instead of a colon, and an empty file system name reads 未知.
    const EventCase cases[] = {
        {"ShrinkFromStream", step(K::ShrinkFromStream), "无法收缩最后一个分区: 来自管道的源只能按顺序读一次.", notDone},
        {"ShrinkTableUnreadable", table(step(K::ShrinkTableUnreadable), firstSector),
         "无法收缩最后一个分区: 无法读取源的分区表: 无法读取磁盘的第一个扇区: " + SystemMessage(5), notDone},
        {"ShrinkTableUnreadableNoReason", step(K::ShrinkTableUnreadable), "无法收缩最后一个分区: 无法读取源的分区表.",
         notDone},
        {"ShrinkNoTable", step(K::ShrinkNoTable), "无法收缩最后一个分区: 源没有可读的分区表.", notDone},
        {"NoShrinkNeeded", step(K::NoShrinkNeeded), "每个分区都在目标之内: 无需收缩.", done},
        {"CannotShrinkExtended", step(K::CannotShrinkExtended), "无法收缩分区 2: 它是扩展分区, 不支持收缩.", notDone},
        {"CannotShrinkNoRoom", with(step(K::CannotShrinkNoRoom), 50 * kMiB, 40 * kMiB, 0, ""),
         "无法收缩分区 2: 它前面的分区和分区表已需要至少 52.42 MB, 目标只有 41.94 MB.", notDone},
        {"CannotShrinkUnreadable", with(step(K::CannotShrinkUnreadable), 0, 0, 5, ""),
         "无法收缩分区 2: 无法读取源的分区: " + ErrorText(5), notDone},
        {"ShrinkNotSupported", step(K::ShrinkNotSupported),
         p + "不支持收缩此文件系统 (支持 ext2/3/4 和 NTFS), 未写入目标.", notDone},
        {"TemporaryFolderTooSmall", with(step(K::TemporaryFolderTooSmall), 8 * kMiB, 20 * kMiB, 0, "tmpdir"),
         p + "临时文件夹 tmpdir 只有 8388.6 KB 可用, 分区需要 20.97 MB; 请用 TMPDIR 指定另一个文件夹. 未写入目标.",
         notDone},
        {"TakingIntoTemporary", with(step(K::TakingIntoTemporary), 30 * kMiB, 20 * kMiB, 0, file),
         p + "分区 (31.45 MB) 放不下目标, 先复制到临时文件 " + file + " 收缩到 20.97 MB...", done},
        {"CannotCreateTemporary", with(step(K::CannotCreateTemporary), 0, 0, 5, file),
         p + "无法创建临时文件 " + file + ": " + ErrorText(5), notDone},
        {"StoppedNothingWritten", step(K::StoppedNothingWritten), p + "已停止, 未写入目标.", notDone},
        {"SourcePartitionUnreadable", with(step(K::SourcePartitionUnreadable), 4096, 0, 5, ""),
         p + "无法读取源的分区 (偏移 4096): " + ErrorText(5), notDone},
        {"TemporaryUnwritable", with(step(K::TemporaryUnwritable), 0, 0, 5, file),
         p + "无法写入临时文件 " + file + ": " + ErrorText(5), notDone},
        {"Checking", step(K::Checking), p + "检查文件系统...", done},
        {"DataNeedsMore", with(step(K::DataNeedsMore), 20 * kMiB, 24 * kMiB, 0, ""),
         p + "无法收缩到 20.97 MB: 其数据至少需要 25.16 MB, 目标还差 4194.3 KB (4194304 字节).", notDone},
        {"Shrinking", step(K::Shrinking), p + "收缩文件系统...", done},
        {"ShrinkFailed", step(K::ShrinkFailed), p + "文件系统未能收缩, 未写入目标.", notDone},
        {"Shrunk", with(step(K::Shrunk), 20 * kMiB, 0, 0, ""), p + "文件系统已收缩到 20.97 MB.", done},
        {"CannotOpenTemporary", with(step(K::CannotOpenTemporary), 0, 0, 2, file),
         p + "无法打开临时文件 " + file + ": " + ErrorText(2), notDone},
        {"CannotWriteShrunk", with(step(K::CannotWriteShrunk), 0, 0, 5, ""),
         p + "无法把收缩后的分区写入目标: " + ErrorText(5), notDone},
        {"ShrunkWritten", with(step(K::ShrunkWritten), 20 * kMiB, 0, 0, ""), p + "收缩后的分区已写入目标 (20.97 MB).",
         done},
        {"CannotReadBack", with(step(K::CannotReadBack), 0, 0, 5, ""), p + "无法读回收缩后的分区: " + ErrorText(5),
         notDone},
        {"ReadBackDiffers", with(step(K::ReadBackDiffers), kMiB, 0, 0, ""),
         p + "校验失败: 目标上收缩后的分区与写入的数据不一致 (偏移 1048576 起).", notDone},
        {"ReadBackSame", step(K::ReadBackSame), p + "校验完成: 收缩后的分区与写入的数据一致.", done},
        {"NewSerial", step(K::NewSerial), p + "新的卷序列号.", done},
        {"SerialUnwritable", with(step(K::SerialUnwritable), 0, 0, 5, ""), p + "无法写入新的卷序列号: " + ErrorText(5),
         notDone},
        {"NewUuid", step(K::NewUuid), p + "新的 UUID.", done},
        {"IdNotSupported", step(K::IdNotSupported), p + "不支持更换此文件系统的标识, 保持原样.", notDone},
        {"IdNoNode", node(step(K::IdNoNode), {R::NotInTable}),
         p + "找不到分区的设备 (目标的分区表中没有它), 标识保持原样.", notDone},
        {"GrowNoTable", step(K::GrowNoTable), "无法扩展最后一个分区: 目标上没有可读的分区表.", notDone},
        {"GrowNotSupported", job_event::FsStep{K::GrowNotSupported, 2, ""},
         "分区 2 (未知): 不支持扩展此文件系统 (支持 ext2/3/4 和 NTFS), 分区保持原样.", notDone},
        {"GrowNoNode", node(step(K::GrowNoNode), {R::TableUnreadable, 5}),
         p + "找不到分区的设备 (无法读取目标的分区表: " + ErrorText(5) + "), 分区保持原样.", notDone},
        {"GrownNoNode", node(step(K::GrownNoNode), {R::SystemError, 2}),
         p + "找不到扩展后分区的设备 (" + ErrorText(2) + ").", notDone},
        {"PartitionKept", step(K::PartitionKept), p + "分区保持原样.", done},
        {"CannotGrowPartition", table(step(K::CannotGrowPartition), {TableFault::TooLarge, 0, 0, 100 * kMiB, 40 * kMiB}, 5),
         p + "无法扩展分区: 分区表需要 104857600 字节, 磁盘只有 41943040 字节", notDone},
        {"CannotGrowPartitionFlush", table(step(K::CannotGrowPartition), {}, 5), p + "无法扩展分区: " + ErrorText(5),
         notDone},
        {"AlreadyAtEnd", step(K::AlreadyAtEnd), p + "已经延伸到磁盘末尾.", done},
        {"PartitionGrown", with(step(K::PartitionGrown), 20 * kMiB, 40 * kMiB, 0, ""),
         p + "分区已扩展到磁盘末尾 (20.97 MB -> 41.94 MB), 扩展文件系统...", done},
        {"FileSystemGrown", step(K::FileSystemGrown), p + "文件系统已扩展到整个分区.", done},
        {"ResizeMarkCleared", step(K::ResizeMarkCleared), p + "已清除 ntfsresize 留下的待检查标记.", done},
        {"GrowFailedTableKept", step(K::GrowFailedTableKept), p + "文件系统未能扩展, 分区保持原样.", notDone},
        {"GrowFailedTableLost", table(step(K::GrowFailedTableLost), {TableFault::Unwritable, 5, 512}),
         p + "文件系统未能扩展, 分区表也无法恢复: 无法在偏移 512 处写入分区表: " + SystemMessage(5), notDone},
        {"GrowFailedTableLostFlush", step(K::GrowFailedTableLost), p + "文件系统未能扩展, 分区表也无法恢复: ", notDone},
        {"TargetNotLarger", step(K::TargetNotLarger), "目标不比源大: 最后一个分区保持原样.", done},
    };
    for (const EventCase& c : cases) {
        // Compared as whole strings, so punctuation and spacing count too. EXPECT lets the loop go
        // on, and one run shows every row that is off.
        EXPECT_EQ(JobEventText(c.event), c.line) << c.name;
        EXPECT_EQ(OutcomeOf(c.event), c.outcome) << c.name;
    }
}

// Fixes when the note speaks at all and what it promises. An empty note means that the job does
// nothing about the difference that is worth telling, and the caller gets no half sentence.
TEST(JobTexts, TheSizeNoteSaysWhatTheJobDoesAboutTheOtherSize) {
    const std::string by = FormatSize(20 * kMiB);
    struct Case {
        const char* name;
        // The source's size, the target's size, the kind of table, and whether growing and
        // shrinking the last partition were asked for, in that order.
        job_event::SizeDiffers sizes;
        std::string note;
    };
    const std::int64_t small = 40 * kMiB, large = 60 * kMiB;
    // With GPT any difference in size moves the backup table. Growing is mentioned only for a
    // larger target and shrinking only for a smaller one, even when the other was asked for:
    // GptSmaller sets grow and GptLargerShrink sets shrink, and neither changes the note. With MBR
    // a smaller target loses the unpartitioned end of the source, and a larger one has a note only
    // if the partition grows. Without a table, or with equal sizes, the note stays empty whatever
    // the flags say.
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
    // The notes carry no full stop, unlike the SizeDiffers line in the first test, which has the
    // same wording and ends with one.
    for (const Case& c : cases) EXPECT_EQ(SizeNoteText(c.sizes), c.note) << c.name;
    // The source's sector size comes first, then the target's. This text speaks of what the copy
    // will lead to, while the TableOfOtherSectors event states it as a fact about the target.
    EXPECT_EQ(OtherSectorSizeText(512, 4096),
              "源的分区表按 512 字节的扇区记录分区的位置, 目标磁盘的扇区为 4096 字节: 复制到目标上的分区表将无法读取.");
}

// The job's lines and the engine's reach the log in the order they happen.
TEST(JobTexts, JobAndEngineEventsKeepTheirOrderInTheLog) {
    testing::TestApp t;
    CopyLogTexts engine(t.app);
    // Given the engine's texts as well, so that one observer can take both kinds of event.
    JobLogTexts texts(t.app, engine);
    // Through the interface, copy events and job events go in by the same Notify. The job event is
    // placed between two of the engine's, so lines held back or grouped by kind would come out in
    // another order.
    JobObserver& events = texts;
    events.Notify(copy_event::CopyStarted{});
    events.Notify(job_event::NewTableIds{TableKind::Mbr});
    events.Notify(copy_event::VerifyStarted{});
    const std::vector<std::string> lines = t.Texts();
    // Fatal, because the lines are indexed below and a shorter log would be read past its end.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "正在复制...");
    EXPECT_EQ(lines[1], "目标已获得新的磁盘签名.");
    EXPECT_EQ(lines[2], "正在校验...");
}

}  // namespace
}  // namespace platix
