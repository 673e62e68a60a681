/*
 * Holds platix-cli's wording as one constant table and hands a text out by its CliText id. The
 * id's number is used directly as the index, which works because a compile-time check compares
 * each row's place with its id; a row that is absent, extra or out of order stops the build. One
 * overload of Text returns the stored words as they are, the other passes them through
 * FillPlaceholders with the caller's values. A lookup changes no state, so the functions can be
 * called in any order.
 */
#include "frontends/cli/cli_texts.h"

#include "base/text_format.h"

#include <cstddef>

namespace platix::cli {
namespace {

struct TextRow {
    // Not read by the lookup, which goes by position; RowsInOrder compares it with the row's
    // place.
    CliText id;
    // Points to a string literal, so it stays valid for the whole run and must not be freed. A
    // final newline is part of the text and differs from row to row: NoDiskHint ends its own line,
    // while NeedsRightsHint has none and ProbeImageOperand in cli_refusal.cpp writes the newline
    // after it. Adding or dropping one here changes the output where the text is used.
    const char* text;
};

// One row per text, in the order of CliText. {1}, {2}, ... stand for the values
// put in where the text is used.
constexpr TextRow kTexts[] = {
    {CliText::UsageHead, "用法: platix-cli 命令 [参数]\n\n"},
    {CliText::CommandsHead, "命令:\n"},
    {CliText::OptionsHead, "\n选项:\n"},
    {CliText::UsageTail,
     "\n"
     "目标文件名以 .imgc 结尾时写入压缩镜像, 否则写入原始镜像; null.img 和 null.imgc 只读取不写入.\n"
     "源 - 从标准输入读取 (以镜像标头开始时为压缩镜像, 否则为 --size 字节的原始数据), 目标 - 写入\n"
     "标准输出 (压缩镜像, 或 --raw 时原始数据); 事件和进度都写到标准错误.\n"},
    {CliText::ExitCodesTable,
     "\n"
     "退出代码:\n"
     "   0  完成\n"
     "   1  已终止 (也包括已损坏或被截断的镜像, 校验失败)\n"
     "   2  已取消\n"
     "   3  未开始 (锁定失败, 未确认, 目标文件已存在且未替换, 目标磁盘太小)\n"
     "   4  完成, 但无法读取的扇区已用零代替\n"
     "   5  完成, 但所要求的目标步骤 (--grow, --new-ids) 未能完成 (标准错误中给出原因)\n"
     "  64  用法错误\n"
     "  65  指定的是分区, 不是整个磁盘\n"
     "  66  磁盘, 设备或文件不存在\n"
     "  74  无法打开或使用源, 目标或映射文件 (消息中给出系统的原因)\n"
     "  77  需要管理员权限\n"},
    {CliText::OperandImage, "镜像"},
    {CliText::OperandImageFolder, "镜像 文件夹"},
    {CliText::OperandFolder, "文件夹"},
    {CliText::OperandSourceTarget, "源 目标"},
    {CliText::OperandTarget, "目标"},
    {CliText::AboutList, "列出本机的磁盘"},
    {CliText::AboutInfo, "显示镜像文件的信息"},
    {CliText::AboutCopy, "复制: 磁盘 ({1}), 镜像文件, 或 - (管道)"},
    {CliText::AboutCheck, "完整读取镜像, 检查是否损坏"},
    {CliText::AboutMount,
     "以只读方式挂载镜像中的每个分区: 文件夹/1, 文件夹/2, ...\n"
     "(按分区编号; 需要 nbdkit, nbdfuse, ntfs-3g 和管理员权限)"},
    {CliText::AboutUmount, "卸载 mount 挂载的镜像, 释放所用的设备和进程"},
    {CliText::AboutDeploySend, "用 udp-sender (udpcast) 把压缩镜像组播给 N 台机器"},
    {CliText::AboutDeployReceive, "用 udp-receiver 接收组播的镜像, 写入目标并检查摘要"},
    {CliText::ArgFile, "文件"},
    {CliText::ArgCount, "N"},
    {CliText::ArgDuration, "时长"},
    {CliText::ArgStyle, "方式"},
    {CliText::ArgBytes, "字节数"},
    {CliText::ArgInterface, "接口"},
    {CliText::ArgRate, "速率"},
    {CliText::HelpYes, "不再询问: 覆盖目标磁盘, 替换已存在的目标文件"},
    {CliText::HelpFast, "压缩镜像 (.imgc) 使用快速压缩 (默认): 比 --exact 快, 镜像大小几乎相同"},
    {CliText::HelpExact, "压缩镜像 (.imgc) 使用精确压缩: 与以前的默认级别逐位相同的镜像, 但较慢"},
    {CliText::HelpVerify, "复制完成后从设备读回目标并与写入的数据比较"},
    {CliText::HelpDebug, "在事件日志中写入更多的进度信息"},
    {CliText::HelpMap,
     "任务结束时写入映射文件 (GNU ddrescue 格式): 已复制, 无法读取和未尝试的范围;\n"
     "该文件已存在且属于同一个源时, 只读取其中尚未复制的部分, 写入同一个目标"},
    {CliText::HelpMaxReadErrors, "读取失败 N 次后不再重试 (默认 2000, 0 不限)"},
    {CliText::HelpMaxTime, "重试最多用这么长时间 (如 90s, 15m, 2h; 默认不限)"},
    {CliText::HelpNoScrape, "不逐扇区读取无法读取的区域的内部"},
    {CliText::HelpAllSectors, "逐扇区复制磁盘, 包括空闲空间 (默认只复制文件系统已用的部分)"},
    {CliText::HelpZeroFree, "目标磁盘的空闲空间写为零 (默认保留其原有内容)"},
    {CliText::HelpIgnoreDamage, "压缩镜像中损坏的记录: 写入能恢复的部分, 其余用零代替, 然后继续"},
    {CliText::HelpRaw, "目标为 - 时写入原始数据 (默认写入压缩镜像)"},
    {CliText::HelpSize, "源为 - 且不是压缩镜像时, 标准输入上原始数据的字节数 (512 的倍数)"},
    {CliText::HelpReceivers, "deploy send: 等待的接收端数量 (默认 1)"},
    {CliText::HelpInterface, "deploy: 使用的网络接口 (如 eth0)"},
    {CliText::HelpMaxWait,
     "deploy send: 从第一个接收端起最多等待这么久, 然后开始发送 (默认 10m);\n"
     "deploy receive: 最多等待发送端这么久"},
    {CliText::HelpReceiveTimeout, "deploy receive: 传输开始后发送端沉默这么久就放弃 (默认 1m)"},
    {CliText::HelpMaxBitrate, "deploy send: 限制发送速率 (如 100m, 1g 比特每秒)"},
    {CliText::HelpGrow,
     "目标磁盘比源大时, 把最后一个分区和它的文件系统扩展到磁盘末尾\n"
     "(ext2/3/4: resize2fs, NTFS: ntfsresize; 其他文件系统保持原样)"},
    {CliText::HelpShrink,
     "目标磁盘放不下最后一个分区时, 在临时文件中收缩它的文件系统\n"
     "(ext2/3/4: resize2fs, NTFS: ntfsresize) 再写入目标; 数据放不下时拒绝"},
    {CliText::HelpNewIds,
     "目标磁盘获得新的标识: 磁盘和分区的 GUID (GPT) 或磁盘签名 (MBR),\n"
     "文件系统的 UUID 或卷序列号"},
    {CliText::HelpProgress,
     "进度的显示方式: auto (默认: 标准错误是终端时显示一行并不断刷新,\n"
     "否则同 lines), lines (每隔一段时间写一行), none (不显示)"},
    {CliText::HelpProgressInterval, "lines 方式两行之间的时间 (默认 10s; 如 1m, 500ms)"},
    {CliText::HelpHelp, "显示此帮助"},
    {CliText::HelpVersion, "显示版本"},
    {CliText::MissingCommand, "缺少命令"},
    {CliText::UnknownCommand, "未知命令: {1}"},
    {CliText::UnknownOption, "未知选项: {1}"},
    {CliText::OperandCount, "命令 {1} 需要 {2} 个参数"},
    {CliText::DeployNeedsSendOrReceive, "deploy 需要 send 或 receive: {1}"},
    {CliText::BadMaxReadErrors, "--max-read-errors 需要一个非负整数: {1}"},
    {CliText::BadMaxTime, "--max-time 需要一个时长 (如 90s, 15m, 2h): {1}"},
    {CliText::BadSize, "--size 需要一个 512 的正整数倍的字节数: {1}"},
    {CliText::BadReceivers, "--receivers 需要 1 到 10000 之间的整数: {1}"},
    {CliText::BadMaxWait, "--max-wait 需要一个时长 (如 90s, 15m): {1}"},
    {CliText::BadReceiveTimeout, "--receive-timeout 需要一个时长 (如 30s, 5m): {1}"},
    {CliText::BadInterface, "--interface 需要一个网络接口名"},
    {CliText::BadMaxBitrate, "--max-bitrate 需要每秒比特数 (如 100m, 1g): {1}"},
    {CliText::BadProgress, "--progress 需要 auto, lines 或 none: {1}"},
    {CliText::BadProgressInterval, "--progress-interval 需要一个时长 (如 10s, 1m, 500ms): {1}"},
    {CliText::BadMap, "--map 需要一个文件名"},
#ifdef _WIN32
    {CliText::DiskNames, "\\\\.\\PhysicalDriveN 路径或 list 中的编号"},
    {CliText::NoDiskHint,
     "没有可以打开的磁盘. 请以管理员身份运行: 右键单击 \"命令提示符\" 或 \"Windows PowerShell\", "
     "选择 \"以管理员身份运行\", 然后再运行 platix-cli list\n"},
    {CliText::NeedsRightsHint,
     "请以管理员身份运行: 右键单击 \"命令提示符\" 或 \"Windows PowerShell\", 选择 \"以管理员身份运行\"."},
#else
    {CliText::DiskNames, "/dev 路径或 list 中的编号"},
    {CliText::NoDiskHint, "没有可以打开的磁盘. 请以管理员 (root) 权限运行, 例如: sudo platix-cli list\n"},
    {CliText::NeedsRightsHint, "请以管理员 (root) 权限运行, 例如: sudo platix-cli ..."},
#endif
    {CliText::ListColumnNumber, "编号"},
    {CliText::ListColumnDevice, "设备"},
    {CliText::ListColumnBus, "总线"},
    {CliText::ListColumnModel, "型号"},
    {CliText::ListColumnFirmware, "固件"},
    {CliText::ListColumnSerial, "序号"},
    {CliText::ListColumnLba, "LBA"},
    {CliText::ListColumnCapacity, "容量"},
    {CliText::ListHint, " (platix-cli list 列出可用的磁盘)"},
    {CliText::PipeTheImage, "请将镜像通过管道输入"},
    {CliText::CannotReadInput, "无法读取标准输入: {1}"},
    {CliText::InputEmpty, "输入流为空: 标准输入没有任何数据."},
    {CliText::InputIsImageSizeIgnored, "标准输入是压缩镜像, 其标头给出大小; --size 不起作用.\n"},
    {CliText::InputNeedsSize, "标准输入不是压缩镜像 (没有镜像标头); 原始数据请用 --size 字节数 给出其大小."},
    {CliText::InputName, "标准输入"},
    {CliText::SmallerThanASector, "无法访问此设备, 因为它小于 1 个扇区 (512 字节)."},
    {CliText::NothingWritten, "{1} 未写入任何数据."},
    {CliText::ShrinkMayHelp, " (最后一个分区的文件系统也许可以收缩: 可试 --shrink)"},
    {CliText::TargetIsSourceDisk, "目标不能是源磁盘: {1}"},
    {CliText::TargetIsSourceFile, "目标不能是源文件: {1}"},
    {CliText::ImageCannotResume,
     "压缩镜像的记录按顺序写入, 无法按映射文件补读: {1} (继续救援请使用原始镜像或磁盘, 或换一个映射文件名重新开始)"},
    {CliText::ResumeTargetMissing, "映射文件描述的目标不存在, 无法继续: {1}"},
    {CliText::AskReplace, "{1} 已存在. 要替换它吗?"},
    {CliText::TargetNotReplaced, "目标文件已存在, 未替换: {1} (使用 --yes 替换)"},
    {CliText::CannotReadMap, "无法读取映射文件: {1}"},
    {CliText::CannotReadMapBecause, "无法读取映射文件: {1} {2}"},
    {CliText::MapDamaged, "映射文件已损坏: {1}: {2}"},
    {CliText::MapOfAnotherSource, "映射文件属于另一个源: {1} 描述 {2} 字节, 源有 {3} 字节"},
    {CliText::CannotReplaceTarget, "无法替换目标文件: {1} {2}"},
    {CliText::CannotRestoreOldTarget, "无法恢复旧的目标文件, 它仍在: {1} {2}\n"},
    {CliText::CannotCreateMap, "无法创建映射文件: {1} {2}"},
    {CliText::MapIsOperand, "映射文件不能是源或目标: {1}"},
    {CliText::MapIsDevice, "映射文件不能是设备: {1}"},
    {CliText::CannotWriteMap, "无法写入映射文件: {1} {2}\n"},
    {CliText::RawOnlyToStream, "--raw 只用于目标 - (标准输出)"},
    {CliText::SizeOnlyFromStream, "--size 只用于源 - (标准输入)"},
    {CliText::CannotVerifyStream, "无法读回标准输出, 不能校验 (--verify)"},
    {CliText::NoMapWithStream, "源或目标为 - 时不能使用 --map"},
    {CliText::NoIgnoreDamageFromStream, "源为 - 时不能使用 --ignore-damage"},
    {CliText::OutputIsTerminal, "标准输出是终端: 请将镜像通过管道传给其他程序或重定向到文件"},
    {CliText::NoVerifyWhenResuming, "按映射文件继续时不能使用 --verify"},
    {CliText::LevelNotCompressed, "{1} 只影响压缩镜像 (.imgc) 目标; 此目标不压缩, 该选项不起作用.\n"},
    {CliText::NoShrinkFromStream, "源为 - 时不能使用 --shrink"},
    {CliText::CannotVerifyTarget, "无法从设备读回目标, 不能校验 (--verify): {1}"},
    {CliText::TargetDiskIncomplete, "目标磁盘的数据不完整, 不能使用: {1}\n"},
    {CliText::CheckOnlyImages, "check 只检查镜像文件: {1}"},
    {CliText::CheckSource, "源: {1}"},
    {CliText::NoTerminalToConfirm, "没有终端可以确认; 使用 --yes 覆盖目标磁盘.\n"},
    {CliText::Continue, "继续?"},
    {CliText::TimeLeft, "剩余 {1}"},
    {CliText::InfoType, "类型:     {1}\n"},
    {CliText::InfoCompressed, "压缩镜像"},
    {CliText::InfoRaw, "原始镜像"},
    {CliText::InfoModel, "型号:     {1}\n"},
    {CliText::InfoFirmware, "固件:     {1}\n"},
    {CliText::InfoSerial, "序号:     {1}\n"},
    {CliText::InfoLba, "LBA:      {1}\n"},
    {CliText::InfoSectorSize, "扇区大小: {1}\n"},
    {CliText::InfoSize, "大小:     {1} 字节 ({2})\n"},
    {CliText::InfoBus, "总线:     {1}\n"},
    {CliText::InfoVersion, "版本:     {1}\n"},
    {CliText::InfoFreeSpaceIncluded, "空闲空间: 已包含 (逐扇区复制)\n"},
    {CliText::InfoFreeSpaceLeftOut, "空闲空间: 未包含; 已制作镜像 {1} 字节 ({2}){3}\n"},
    {CliText::InfoUsedMapDamaged, "; 已用空间表已损坏, 还原时写入所有零块"},
    {CliText::InfoDigest, "摘要:     XXH3-128 {1}, {2} 个记录\n"},
    {CliText::InfoNoDigest, "摘要:     未存储摘要 (no digest stored)\n"},
    {CliText::InfoCutShort, "镜像被截断: 文件应至少有 {1} 字节, 实际只有 {2} 字节.\n"},
    {CliText::InfoCutRecords, "镜像被截断: 应有 {1} 个记录, 实际只有 {2} 个 ({3} 字节).\n"},
    {CliText::InfoRecordDamaged, "镜像已损坏: 第 {1} 个记录的标头无效.\n"},
    {CliText::MountNeedsRights, "挂载和卸载镜像需要管理员权限.\n"},
    {CliText::MountPartition, "分区 {1} ({2}, {3})"},
    {CliText::MountPartitionLabel, "分区 {1} ({2}, \"{3}\", {4})"},
    {CliText::LinuxOnly, "{1} 只能在 Linux 上使用.\n"},
    {CliText::CannotOpenImage, "无法打开镜像 {1}: {2}\n"},
    {CliText::PartitionNodeDropped, "已删除系统中残留的分区 {1} (起始 {2} 字节, 长度 {3} 字节): 镜像的分区表中没有这样的分区.\n"},
    {CliText::StepsNotDone, "复制已完成, 但所要求的步骤未能完成:\n"},
    {CliText::NotAFolder, "不是文件夹: {1}\n"},
    {CliText::FolderMissing, "文件夹不存在: {1}\n"},
    {CliText::Mounted, "已挂载: {1} 于 {2}\n"},
    {CliText::NotMounted, "未挂载: {1}: {2}\n"},
    {CliText::NothingMounted, "没有挂载镜像: {1}\n"},
    {CliText::MountedReadOnly, "镜像已以只读方式挂载于 {1}. 用完后请运行: platix-cli umount {1}\n"},
    {CliText::Unmounted, "已卸载 {1} 下的镜像.\n"},
    {CliText::ToolMissing, "找不到 {1}: 请安装 udpcast (Debian 软件包 udpcast).\n"},
    {CliText::ToolNotStarted, "无法启动 {1}: {2}\n"},
    {CliText::SendNeedsImage, "deploy send 需要一个可读的压缩镜像 (.imgc): {1}\n"},
    {CliText::Sending, "发送 {1} ({2} 字节), 等待 {3} 个接收端..."},
    {CliText::CannotWaitForSender, "无法等待 udp-sender 结束: {1}\n"},
    {CliText::SendFailed, "发送失败: udp-sender 以代码 {1} 结束 (没有接收端, 或网络出错).\n"},
    {CliText::Sent, "镜像已发送完毕.\n"},
    {CliText::ReceiverEndedImageWhole, "udp-receiver 以代码 {1} 结束; 收到的镜像完整, 摘要已检查.\n"},
    {CliText::ReceiverEnded, "udp-receiver 以代码 {1} 结束 (发送端沉默超过 {2} 秒, 没有发送端, 或网络出错).\n"},
    {CliText::ReceiveIncomplete, "接收未完成: 目标不完整 ({1}).\n"},
};

// The number of texts, taken from the enum and not from the table, so that the two can be
// compared. A new text needs an enumerator before Count_ and a row at the same place in kTexts.
// The _WIN32 branch and its #else give the same three ids in the same order, which keeps the count
// equal on both; a row added to one branch alone would break the build on one of the systems.
constexpr std::size_t kCount = static_cast<std::size_t>(CliText::Count_);

// Every id has its row, at its own place, so Text() is an index.
constexpr bool RowsInOrder() {
    // Compared first, because the loop runs to kCount: with too few rows it would read past the
    // table's end, and with too many it would never look at the surplus ones.
    if (std::size(kTexts) != kCount) return false;
    // UsageHead has number 0 and CommandsHead number 1. Were their rows swapped, i = 0 would meet
    // id 1 and the result would be false. A row entered twice in place of another fails too, since
    // its id can match only one place.
    for (std::size_t i = 0; i < kCount; ++i)
        if (static_cast<std::size_t>(kTexts[i].id) != i) return false;
    return true;
}
// Covers the ids only, not the words. What the texts repeat from elsewhere has to be kept in step
// by hand: ExitCodesTable spells out the numbers of ExitCode in cli_options.h, and the
// system-dependent rows carry the same wording as the constants in cli_platform_texts.h. The
// placeholder numbers in a row must likewise fit the values its callers pass.
static_assert(RowsInOrder(), "one row per CliText, in the order of the enum");

}  // namespace

// The pointer is never null and refers to static storage, so callers may keep it. Placeholders
// such as {1} come back unfilled; a text that has them belongs to the overload with values.
const char* Text(CliText id) {
    // The cast to an unsigned type lets one comparison cover both ends: a negative number would
    // become a huge one and fail i < kCount as well.
    const auto i = static_cast<std::size_t>(id);
    // UsageTail, for example, has number 3 and gets kTexts[3]. Count_ itself, or a number beyond
    // it, gets an empty text instead of a read past the table.
    return i < kCount ? kTexts[i].text : "";
}

// The values go in the order of the placeholder numbers: MapOfAnotherSource wants the map's name
// for {1}, the bytes the map describes for {2} and the bytes of the source for {3}. The result is
// a string of its own, so the values need to live only until the call returns.
std::string Text(CliText id, std::initializer_list<std::string_view> values) {
    // The inner call has one argument and so picks the overload above, which means an id out of
    // range is filled in as an empty text.
    return FillPlaceholders(Text(id), values);
}

}  // namespace platix::cli
