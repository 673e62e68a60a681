// Every text the copy engine puts into the event log, in one place.
#include "copy/copy_texts.h"

#include "base/product.h"
#include "base/text_format.h"
#include "device/device_io.h"
#include "device/error_text.h"
#include "fs/fs_texts.h"

namespace platix {
namespace {

// Follows the step's own line for each failed step on the target, so those lines say only what
// went wrong and where, and this one announces the abort.
constexpr const char* kCannotWrite = "无法写入目标, 正在中止...";

// "   (" reason ")": how the system's reason for a failure closes a line.
std::string ReasonInBrackets(std::uint32_t code) { return "   (" + ErrorText(code) + ")"; }

}  // namespace

// std::visit calls the overload for the alternative the event holds. Each alternative needs one or
// this does not compile, which is why even AreaMarked, which logs nothing, has an empty overload.
// The visitor is passed by reference, so the totals SectorsZeroed adds up stay in this object
// until JobEnded.
void CopyLogTexts::Notify(const CopyEvent& event) { std::visit(*this, event); }

void CopyLogTexts::operator()(const copy_event::RunStarted&) {
    LogLine(log_, " ");
    LogLine(log_, ProductTitle() + "; " + kProjectAddress);
    LogLine(log_, " ");
}

void CopyLogTexts::operator()(const copy_event::TargetIsDisk&) {
    LogLine(log_, " * * * * * 重要提示: 在复制过程中,");
    LogLine(log_, "目标上的所有数据都将会被不可逆转地覆盖, 请谨慎操作!");
    LogLine(log_, "");
}

void CopyLogTexts::operator()(const copy_event::PairOpened& e) {
    LogLine(log_, "源: " + e.SourceName);
    LogLine(log_, "目标: " + e.TargetName);
}

void CopyLogTexts::operator()(const copy_event::LockingStarted&) { LogLine(log_, "正在锁定设备..."); }

// Asks for more than closed files: the drive the system runs from cannot be had exclusively, so
// the user is told to attach it to another PC.
void CopyLogTexts::operator()(const copy_event::SourceLockFailed&) {
    LogLine(log_, "无法锁定源设备. 请确保此设备上没有打开的文件, 然后重试.");
    LogLine(log_, "注意: 此工具不会复制您的启动 (操作系统) 硬盘驱动器. 此工具需要对源介质的绝对独占访问权限.");
    LogLine(log_, "如果要复制/镜像启动硬盘驱动器, 则需要将其临时连接到另一台 PC 上并在其上执行任务.");
}

void CopyLogTexts::operator()(const copy_event::TargetLockFailed&) { LogLine(log_, "无法锁定目标设备. 请确保此设备上没有打开的文件, 然后重试."); }

void CopyLogTexts::operator()(const copy_event::CopyStarted&) { LogLine(log_, "正在复制..."); }

void CopyLogTexts::operator()(const copy_event::PartitionUsage& e) {
    LogLine(log_, fs_texts::PartitionUsageLine(e.Partition));
}

void CopyLogTexts::operator()(const copy_event::UsedBlocksOnly& e) {
    LogLine(log_, "只复制已用空间: " + FormatSize(e.UsedBytes, DecimalSeparator()) + ", 共 " +
                      FormatSize(e.TotalBytes, DecimalSeparator()) + ".");
}

void CopyLogTexts::operator()(const copy_event::UsageUnknown& e) {
    LogLine(log_, "无法确定已用空间 (" + fs_texts::UsageUnknownText(e.Why) + "); 复制所有扇区.");
}

// Without the table a zero block cannot be told from free space, so the zero blocks are all
// written rather than some left out by mistake.
void CopyLogTexts::operator()(const copy_event::UsedMapDamaged&) {
    LogLine(log_, "镜像中的已用空间表已损坏: 所有零块都将写入目标.");
}

void CopyLogTexts::operator()(const copy_event::NothingWritten&) { LogLine(log_, "读取测试: 不会向目标写入任何数据."); }

void CopyLogTexts::operator()(const copy_event::BlockSizeChanged& e) {
    if (log_.DebugMode) LogLine(log_, "新块大小: " + FormatThousands(e.BlockSize));
}

void CopyLogTexts::operator()(const copy_event::SourceSeekFailed& e) {
    LogLine(log_, "源发生寻道错误, 在偏移 " + FormatThousands(e.Position) + ReasonInBrackets(e.Code));
}

void CopyLogTexts::operator()(const copy_event::ReadFailed& e) {
    LogLine(log_, "发生读取错误,在偏移 " + FormatThousands(e.Position) + ";  LBA " + FormatThousands(e.Lba) + "   (" +
                      ErrorText(e.Code) + ")");
}

void CopyLogTexts::operator()(const copy_event::SourceGone&) { LogLine(log_, "源被拔掉, 正在中止..."); }

// Logs nothing itself. Events of 8 sectors (4096 bytes) and 1 sector (512 bytes) end up as a
// single line of 9 sectors and 4608 bytes when JobEnded comes.
void CopyLogTexts::operator()(const copy_event::SectorsZeroed& e) {
    zeroedSectors_ += e.Sectors;
    zeroedBytes_ += e.Bytes;
}

void CopyLogTexts::operator()(const copy_event::RescuePassStarted& e) {
    // The last branch takes whatever is neither Retry nor Trim, so a further kind of pass would be
    // announced as sector-by-sector reading until it gets a branch of its own.
    const char* what = e.Kind == RescuePass::Retry  ? "读取第一遍跳过的区域"
                       : e.Kind == RescuePass::Trim ? "从边缘修剪无法读取的区域"
                                                    : "逐扇区读取其余区域";
    LogLine(log_, "第 " + std::to_string(e.Pass) + " 遍: " + what + " (" + FormatThousands(e.Bytes) + " 字节)");
}

void CopyLogTexts::operator()(const copy_event::RescuePassEnded& e) {
    LogLine(log_, "第 " + std::to_string(e.Pass) + " 遍结束: 已救回 " + FormatThousands(e.RescuedBytes) +
                      " 字节, 无法读取 " + FormatThousands(e.BadBytes) + " 字节");
}

// The unit of Value depends on Limit: a count for ReadErrors, milliseconds otherwise. Times under
// a second are shown in milliseconds, longer ones in whole seconds rounded down: 999 gives 999 毫秒,
// 1500 gives 1 秒.
void CopyLogTexts::operator()(const copy_event::RescueLimitReached& e) {
    if (e.Limit == RescueLimit::ReadErrors)
        LogLine(log_, "已达到读取错误上限 (" + FormatThousands(e.Value) + " 次), 不再重试.");
    else
        LogLine(log_, "已达到时间上限 (" +
                          (e.Value < 1000 ? FormatThousands(e.Value) + " 毫秒" : FormatThousands(e.Value / 1000) + " 秒") +
                          "), 不再重试.");
}

void CopyLogTexts::operator()(const copy_event::AreaGivenUp& e) {
    // The last text covers an area of mixed state, partly untried and partly untrimmed or
    // unscraped. It is also what a status not named here would get.
    const char* status = e.Status == AreaStatus::NonTrimmed   ? "未修剪"
                         : e.Status == AreaStatus::NonScraped ? "未逐扇区读取"
                         : e.Status == AreaStatus::NonTried   ? "未尝试"
                                                              : "部分未尝试, 部分未修剪或未逐扇区读取";
    LogLine(log_, "放弃区域, 在偏移 " + FormatThousands(e.Position) + ", " + FormatThousands(e.Bytes) + " 字节 (" +
                      status + ")");
}

void CopyLogTexts::operator()(const copy_event::ResumedFromMap& e) {
    LogLine(log_, "按映射文件继续: 已复制 " + FormatThousands(e.FinishedBytes) + " 字节, 将读取 " +
                      FormatThousands(e.LeftBytes) + " 字节");
}

void CopyLogTexts::operator()(const copy_event::ImageSeekFailed& e) {
    LogLine(log_, "源在偏移量 0 处发生寻道错误: " + ErrorText(e.Code));
    LogLine(log_, "正在中止...");
}

// The records end before the size the header gives: the image was cut after a whole
// record, and the job ends terminated.
void CopyLogTexts::operator()(const copy_event::ImageEnded&) {
    LogLine(log_, "源镜像文件提前结束: 镜像被截断, 正在中止.");
}

// Each kind of damage logs one line and returns; only BadRecordHeader leaves the switch for the
// line below it. There is no default, so a compiler that checks enum switches can point out a kind
// added later, which would otherwise be logged as a damaged record header.
void CopyLogTexts::operator()(const copy_event::ImageDamaged& e) {
    switch (e.Damage) {
        case ImageDamage::PayloadCut: LogLine(log_, "压缩的源文件被截断 (文件在一个记录的中间结束), 正在中止."); return;
        case ImageDamage::BadPayload: LogLine(log_, "无法解压缩数据. 源文件已损坏, 正在中止."); return;
        // Differs from PayloadCut in where the file stops: before the last record instead of in
        // the middle of one. It is the one text here that does not announce an abort.
        case ImageDamage::RecordsCut:
            LogLine(log_, "压缩的源文件被截断: 文件在最后一个记录之前结束, 其后的数据缺失.");
            return;
        case ImageDamage::StreamCut:
            LogLine(log_, "输入流在数据结束之前中断 (发送方可能已退出), 正在中止.");
            return;
        case ImageDamage::StreamTrailer:
            LogLine(log_, "输入流的结尾缺失或已损坏, 无法检查摘要, 正在中止.");
            return;
        case ImageDamage::StreamTooLong: LogLine(log_, "输入流比 --size 给出的字节数长, 正在中止."); return;
        case ImageDamage::BadRecordHeader: break;
    }
    LogLine(log_, "无法解压缩块标头数据. 源文件已损坏, 正在中止.");
}

// Says where the record lies and what is wrong with it, then, if it was salvaged, what went to the
// target. A record that does not decode gives its decodable part with zeros for the rest; one that
// decodes to other data than expected is written as decoded.
void CopyLogTexts::operator()(const copy_event::RecordDamaged& e) {
    std::string line = "记录已损坏, 在偏移 " + FormatThousands(e.Position) + ";  LBA " + FormatThousands(e.Lba) + ", " +
                       FormatThousands(e.Bytes) + " 字节: " +
                       (e.Fault == RecordFault::DoesNotDecode ? "无法解码." : "解码后的数据不符.");
    if (e.Salvaged)
        line += e.Fault == RecordFault::DoesNotDecode ? " 已写入能解码的部分, 其余用零代替." : " 已写入解码后的数据.";
    LogLine(log_, line);
}

void CopyLogTexts::operator()(const copy_event::RecordIndexDamaged&) {
    LogLine(log_, "镜像的记录索引已损坏, 已按记录头重建.");
}

void CopyLogTexts::operator()(const copy_event::DamageFound& e) {
    LogLine(log_, "镜像中有 " + FormatThousands(e.Records) + " 个损坏的记录 (" + FormatThousands(e.Bytes) + " 字节).");
}

// Logs two lines for a disk and three for a file: the failed step with the system's reason, the
// abort, and for a file the hint about free space and access.
void CopyLogTexts::operator()(const copy_event::TargetFailed& e) {
    const TargetStep step = e.Step;
    const std::int64_t position = e.Position;
    const std::uint32_t code = e.Code;
    const bool targetIsFile = e.TargetIsFile;
    switch (step) {
        // A failure at the start of an image is shown without an offset, unlike the other steps.
        case TargetStep::ImageStart: LogLine(log_, "写入错误: " + ErrorText(code)); break;
        case TargetStep::Seek:
            LogLine(log_, "目标发生查找错误, 在偏移 " + FormatThousands(position) + ReasonInBrackets(code));
            break;
        case TargetStep::Write:
        case TargetStep::Flush:
            LogLine(log_, "发生写入错误, 在偏移 " + FormatThousands(position) + ReasonInBrackets(code));
            break;
    }
    LogLine(log_, kCannotWrite);
    // The hint is about room on the medium that holds the file, so a disk target ends here.
    if (!targetIsFile) return;
    // Only the seek failure's hint ends with a full stop.
    LogLine(log_, step == TargetStep::Seek ? "检查目标介质是否有足够的可用空间且可访问."
                                           : "检查目标介质是否有足够的可用空间且可访问");
}

void CopyLogTexts::operator()(const copy_event::DigestChecked& e) {
    switch (e.Result) {
        case DigestCheck::Matches: LogLine(log_, "摘要相符: 数据与制作镜像时的数据一致."); return;
        case DigestCheck::ImageDamaged: LogLine(log_, "镜像已损坏: 数据与镜像中存储的摘要不符."); return;
        case DigestCheck::WrittenDiffers: LogLine(log_, "写入的数据与制作镜像时的数据不同 (摘要不符)."); return;
        // An image without a stored digest is no failure: the line after the switch says that only
        // its structure could be checked.
        case DigestCheck::NotStored: break;
    }
    LogLine(log_, "镜像中未存储摘要, 只能检查结构.");
}

void CopyLogTexts::operator()(const copy_event::VerifyStarted&) { LogLine(log_, "正在校验..."); }

void CopyLogTexts::operator()(const copy_event::VerifyEnded& e) {
    // A negative offset stands for no difference. Zero is a real one, the first byte of the
    // target, so the test must not be widened to include it.
    if (e.FirstDifference < 0)
        LogLine(log_, "校验完成: 目标与写入的数据一致.");
    else
        LogLine(log_, "校验失败: 目标与写入的数据不同, 在偏移 " + FormatThousands(e.FirstDifference));
}

// Kept apart from a failed verify: the data is all on the target and only the comparison is
// unfinished.
void CopyLogTexts::operator()(const copy_event::VerifyStopped&) {
    LogLine(log_, "校验已停止: 数据已全部写入目标, 但未校验完.");
}

void CopyLogTexts::operator()(const copy_event::VerifyCannotReadBack& e) {
    LogLine(log_, "无法从设备读回目标, 校验失败: " + ErrorText(e.Code));
}

void CopyLogTexts::operator()(const copy_event::TemporaryFileRemoved& e) {
    LogLine(log_, "已删除未完成的目标文件: " + e.Path);
}

void CopyLogTexts::operator()(const copy_event::TargetNotRenamed& e) {
    LogLine(log_, "无法将目标文件命名为 " + e.Path + ": " + ErrorText(e.Code));
}

// Measured has to be asked first because the speed is divided by ElapsedMs. 500,000,000 bytes in
// 4000 ms come out as 125 megabytes per second.
void CopyLogTexts::operator()(const copy_event::AverageSpeed& e) {
    // No job of the run measured one yet: the line shows no speed.
    LogLine(log_, "平均速度: " + (e.Speed.Measured() ? FormatSpeed(e.Speed.MegabytesPerSecond(), DecimalSeparator())
                                                     : std::string()));
}

// Closes the job's log. The line on zeroed sectors comes first, so that a job that ends as done
// still shows which part of its data was replaced.
void CopyLogTexts::operator()(const copy_event::JobEnded& e) {
    const CopyOutcome outcome = e.Outcome;
    if (zeroedSectors_ > 0)
        LogLine(log_, "无法读取 " + FormatThousands(zeroedSectors_) + " 个扇区 (" + FormatThousands(zeroedBytes_) +
                          " 字节), 已用零代替.");
    // Cleared before the switch, whose cases return early; otherwise a terminated or cancelled job
    // would pass its totals on to the next job logged through this object.
    zeroedSectors_ = 0;
    zeroedBytes_ = 0;
    // The place where the job stopped, as byte offset and sector number. Only the terminated and
    // cancelled lines use it.
    const std::string at = FormatThousands(e.Position) + "    LBA " + FormatThousands(e.Sector);
    switch (outcome) {
        case CopyOutcome::Terminated: LogLine(log_, "操作已终止, 在偏移 " + at); return;
        case CopyOutcome::Cancelled: LogLine(log_, "操作已取消, 在偏移 " + at); return;
        case CopyOutcome::Done: break;
    }
    LogLine(log_, "任务完成.");
}

std::string OpenSourceFailedText(std::uint32_t code) { return "打开源时出错: " + ErrorText(code); }
std::string OpenTargetFailedText(std::uint32_t code) { return "打开目标时出错: " + ErrorText(code); }

// The full stop after `sizeNote` is added here, so the note comes without one. An empty note
// leaves out its blank line as well, and the question ends with the target's name.
std::string OverwriteQuestion(const std::string& targetName, const std::string& sizeNote) {
    return "你确定要继续?\r\n\r\n以下设备上的数据将被覆盖:\r\n\r\n" + targetName +
           (sizeNote.empty() ? std::string() : "\r\n\r\n" + sizeNote + ".");
}

std::string TargetFileName(const std::string& path) { return "[文件] " + path; }

std::string TimeLeftLabel(const std::string& remaining) { return "剩余 " + remaining; }

// Faults found on a line of the map open with that line's number. NoRanges concerns the file as a
// whole and gives none, and None leaves the switch for the empty text.
std::string RescueMapFaultText(const RescueMapFault& fault) {
    const std::string where = "第 " + std::to_string(fault.Line) + " 行";
    switch (fault.Kind) {
    case RescueMapFaultKind::None: break;
    case RescueMapFaultKind::NotPositionLine: return where + ": 不是当前位置行";
    case RescueMapFaultKind::NotRangeLine: return where + ": 不是 \"位置 大小 状态\" 行";
    case RescueMapFaultKind::RangeNotAdjoining: return where + ": 范围不与前一个范围相接";
    case RescueMapFaultKind::TooManyRanges: return where + ": 范围太多";
    case RescueMapFaultKind::NoRanges: return "映射文件不含任何范围";
    }
    return "";
}

}  // namespace platix
