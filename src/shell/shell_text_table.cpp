/*
 * Turns a text id into its words by using the id's number as an index into one constant table,
 * without a search. That works only while the table has the enum's order, so a compile-time check
 * compares the two and stops the build when they differ. A new text therefore needs an enumerator
 * before Count_ and a row at the same position in the table. The platform switch lies inside the
 * usage row and changes its words only, so the row count is the same on every platform.
 */
#include "shell/shell_text_table.h"

#include "base/text_format.h"

#include <iterator>

namespace platix {
namespace {

// Pairs the words with their id. Lookup goes by position and does not read the id; it is there so
// that RowsInOrder can prove the position right.
struct TextRow {
    ShellText id;
    // A string literal, so pointers handed out by Text stay valid for the whole run and need no
    // freeing.
    const char* text;
};

// One row per text, in the order of ShellText. {1}, {2}, ... stand for the values
// put in where the text is used.
constexpr TextRow kTexts[] = {
    {ShellText::DesktopUsage,
     "用法: platix [--debug]\n"
     "\n"
     "复制磁盘, 将磁盘保存为原始镜像 (.img) 或压缩镜像 (.imgc), 以及将镜像写回磁盘.\n"
     "\n"
     "选项:\n"
     "  --debug    在事件日志中写入更多的进度信息\n"
     "  --help     显示此帮助并退出\n"
     "  --version  显示版本并退出\n"
     "\n"
#ifdef _WIN32
     "打开磁盘需要管理员权限; 程序启动时会请求提升权限.\n"
     "命令行程序为 platix-cli.exe (见 platix-cli --help).\n"
#else
     "打开磁盘需要管理员 (root) 权限; 从桌面菜单启动时通过 pkexec 请求.\n"
     "没有桌面时请使用命令行程序 platix-cli (见 platix-cli --help 和 man platix-cli).\n"
#endif
    },
    {ShellText::DiskNeedsRights, "需要管理员权限才能访问磁盘: {1}"},
    {ShellText::DiskMissing, "找不到磁盘: {1}"},
    {ShellText::DiskCannotOpen, "无法打开磁盘: {1} ({2})"},
    {ShellText::DiskIsPartition, "{1} 是磁盘 {2} 上的分区, 不是整个磁盘; 请指定磁盘: {2}"},
    {ShellText::NotADisk, "不是磁盘: {1} ({2})"},
    {ShellText::DiskUnusable, "无法使用磁盘: {1} (无法读取它的容量或标识)"},
    {ShellText::FileMissing, "文件不存在: {1}"},
    {ShellText::FileCannotOpen, "无法打开文件: {1} ({2})"},
    {ShellText::FileUnreadable, "无法打开文件: {1}\n无法打开所选文件, 它要么已损坏, 要么无法访问."},
    {ShellText::ToolNotRun, "无法运行 {1}: {2}"},
    {ShellText::ToolExitCode, "{1} 退出代码 {2}"},
    {ShellText::CannotUnmount, "无法卸载 {1}: {2}"},
    {ShellText::CannotDropPartitions, "无法删除 {1} 的分区: {2}"},
    {ShellText::CannotDetachLoop, "无法释放 {1}: {2}"},
    {ShellText::LoopStillInUse, "{1} 仍在使用中"},
    {ShellText::ServerNotEnded, "nbdfuse (进程 {1}) 没有结束"},
    {ShellText::PluginNotLoaded, "nbdkit 无法加载镜像插件 {1}: {2}"},
    {ShellText::ServerTooSlow, "nbdfuse 没有在 {1} 秒内提供镜像的磁盘"},
    {ShellText::ServerFailed, "nbdfuse 无法提供镜像的磁盘 (退出代码 {1})"},
    {ShellText::FileSystemUnknown, "未识别的文件系统"},
    {ShellText::SwapPartition, "交换分区, 其中没有文件"},
    {ShellText::MountPointExists, "{1} 已存在"},
    {ShellText::NoPartitionNode, "系统没有为它建立设备: {1}"},
    {ShellText::CannotMakeFolder, "无法建立文件夹 {1}: {2}"},
    {ShellText::KernelLacksFileSystem, "系统内核不支持 {1} 文件系统"},
    {ShellText::CannotMount, "无法挂载: {1}"},
    {ShellText::CannotMakeLoop, "无法建立回环设备: {1}"},
    {ShellText::CannotOpenDevice, "无法打开 {1}: {2}"},
    {ShellText::NoPartitionTable, "镜像的磁盘上没有分区表"},
    {ShellText::ImageAlreadyMounted, "{1} 下已经挂载了一个镜像; 请先运行 platix-cli umount {1}"},
    {ShellText::CannotWriteState, "无法写入 {1}: {2}"},
    {ShellText::NothingToMount, "没有可以挂载的分区"},
    {ShellText::CleanUpFailed, "\n清理时出错: {1}"},
    {ShellText::NoImageMounted, "{1} 下没有 platix-cli 挂载的镜像"},
    {ShellText::WindowsTooOld, "仅支持以下版本的 Windows: 2003, 2008, XP, Vista, 7"},
    {ShellText::ErrorTitle, "错误"},
    {ShellText::SetupApiMissing, "错误 #01704"},
    {ShellText::SourceDialogTitle, "源设备选择 - {1}"},
    {ShellText::TargetDialogTitle, "目标设备选择 - {1}"},
    {ShellText::FileRowName, "文件"},
    {ShellText::FileRowHint, "双击打开文件"},
    {ShellText::CannotCreateFile, "无法创建文件"},
    {ShellText::TargetIsSourceFile, "目标不能是源文件."},
    {ShellText::CannotCreateFileCode, "无法创建文件. 错误代码: {1}"},
    {ShellText::FileErrorCaption, "无法打开文件"},
    {ShellText::FileErrorText, "无法打开所选文件, 它要么已损坏, 要么无法访问."},
    {ShellText::EmptyDeviceText, "无法访问此设备, 因为它小于 1 个扇区 (512 字节)."},
    {ShellText::EmptyDeviceCaption, "无法访问此设备"},
    {ShellText::NoFileCaption, "未选择文件"},
    {ShellText::NoSourceFileText, "请先选择文件: 双击此行, 打开要读取的镜像文件."},
    {ShellText::NoTargetFileText, "请先选择文件: 双击此行, 为要写入的镜像文件命名."},
    {ShellText::TargetTooSmallCaption, "目标磁盘太小"},
    {ShellText::OtherSectorSizeCaption, "扇区大小不同"},
    {ShellText::ReplaceFileTitle, "警告"},
    {ShellText::ReplaceFileInstruction, "目标文件已存在"},
    {ShellText::ReplaceFileQuestion, "{1} 已存在. 要替换它吗?"},
    {ShellText::CheckImageLine, "检查镜像: 读取整个镜像, 不写入任何数据."},
    {ShellText::VolumeBusyTitle, "错误"},
    {ShellText::TargetBusyInstruction, "无法锁定目标设备"},
    {ShellText::SourceBusyInstruction, "无法锁定源设备"},
    {ShellText::SomeVolumeBusy, "此磁盘上的一个卷正在使用. 请关闭其上打开的文件, 然后重试."},
    {ShellText::VolumeBusy, "卷 {1} 正在使用: 请关闭其上打开的文件 (或将其卸载), 然后重试."},
    {ShellText::OpenFailedInstruction, "无法打开所选的源或目标"},
    {ShellText::PercentDoneSuffix, "% 完成"},
    {ShellText::CurrentSectorPrefix, "当前扇区: "},
    {ShellText::AboutCaption, "关于"},
    {ShellText::CloseButton, "关闭"},
    {ShellText::TermsCaption, "许可协议"},
    {ShellText::AcceptButton, "同意"},
    {ShellText::DeclineButton, "拒绝"},
    {ShellText::OkButton, "确定"},
    {ShellText::YesButton, "是"},
    {ShellText::NoButton, "否"},
    {ShellText::CancelButton, "取消"},
    {ShellText::RetryButton, "重试"},
    {ShellText::ColumnBus, "总线"},
    {ShellText::ColumnModel, "型号"},
    {ShellText::ColumnFirmware, "固件"},
    {ShellText::ColumnSerial, "序号"},
    {ShellText::ColumnLba, "LBA"},
    {ShellText::ColumnCapacity, "容量"},
    {ShellText::DiskManagementLink, "打开磁盘管理控制台"},
    {ShellText::ContinueButton, "继续 >>>"},
    {ShellText::BackButton, "< 返回"},
    {ShellText::ChooseSourcePrompt, "请选择源......"},
    {ShellText::ChooseTargetPrompt, "请选择目标......"},
    {ShellText::SourceLabel, "源:"},
    {ShellText::TargetLabel, "目标:"},
    {ShellText::CopyTab, "复制"},
    {ShellText::ProgressGroup, "当前任务进度"},
    {ShellText::ExactLevelBox, "精确压缩 (较慢)"},
    {ShellText::StopButton, "停止"},
    {ShellText::StartButton, "开始"},
    {ShellText::VerifyBox, "完成后校验目标"},
    {ShellText::AllSectorsBox, "逐扇区复制 (包括空闲空间)"},
    {ShellText::GrowLastBox, "扩展最后一个分区"},
    {ShellText::SkipDamageBox, "跳过损坏的记录"},
    {ShellText::SkipDamageTip, "损坏的记录写入能解码的部分, 其余用零代替, 任务继续."},
};

// Row i must carry the id whose number is i. If the rows of DiskNeedsRights (1) and DiskMissing
// (2) changed places, row 1 would hold id 2 and the result would be false; unchecked, a missing
// disk would be reported as a lack of rights. Only ids are compared: words placed beside the wrong
// id, or a wrong placeholder number, are not noticed.
constexpr bool RowsInOrder() {
    // Tested first so that the loop cannot index past the end of a table that is short of a row.
    // It also catches a surplus row, which the loop would not reach.
    if (std::size(kTexts) != kShellTextCount) return false;
    for (std::size_t i = 0; i < kShellTextCount; ++i)
        if (static_cast<std::size_t>(kTexts[i].id) != i) return false;
    return true;
}
// Evaluated by the compiler, so the check costs nothing at run time.
static_assert(RowsInOrder(), "one row per ShellText, in the order of the enum");

}  // namespace

// Placeholders are returned unfilled: DiskMissing gives its words with {1} still in them. Texts
// that contain placeholders need the overload with values before they are shown.
const char* Text(ShellText id) {
    // The conversion to an unsigned type turns a negative id into a huge number, so the single
    // comparison below covers both ends of the range.
    const auto i = static_cast<std::size_t>(id);
    // Count_ is an enumerator without a row; it gets an empty string here, so the result is never
    // null.
    return i < kShellTextCount ? kTexts[i].text : "";
}

// The position in `values` matters, not the order in which the placeholders appear.
// DiskIsPartition takes the given name first and the whole disk second, and uses {2} twice. The
// values are views that have to last only for the call, since the result is a string of its own; a
// temporary such as ErrorText(code) in the caller's braces lives long enough.
std::string Text(ShellText id, std::initializer_list<std::string_view> values) {
    return FillPlaceholders(Text(id), values);
}

}  // namespace platix
