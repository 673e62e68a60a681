/*
 * Turns open failures, partition tables and unreadable ranges into Chinese text for the user. The
 * functions share no state and do no output of their own; they return strings for the caller to
 * print. Layout lines and read problems come as separate lists, so that a caller can send them to
 * different streams.
 */
#include "image/image_texts.h"

#include <algorithm>
#include <cctype>

#include "base/text_format.h"
#include "device/error_text.h"

namespace platix {
namespace {

// The table type "dos" is shown as MBR; other names are only put in capitals, so "gpt" becomes
// "GPT".
std::string TableName(const std::string& table) {
    if (table == "dos") return "MBR";
    std::string name = table;
    // The character is passed as unsigned because toupper is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

}  // namespace

std::string ImageOpenText(ImageReader::OpenFailure failure, const std::string& path) {
    switch (failure) {
        case ImageReader::OpenFailure::CannotOpen: return "无法打开文件: " + path;
        case ImageReader::OpenFailure::NotAnImage:
        case ImageReader::OpenFailure::None: break;
    }
    return "不是可读的压缩镜像 (.imgc): " + path;
}

std::vector<std::string> ImageLayoutLines(const ImageLayout& layout) {
    // kErrorInvalidFunction means that the disk has no partition table; other codes are read
    // failures and are worded by ErrorText.
    if (!layout.Found)
        return {layout.Error == kErrorInvalidFunction ? "分区表:   无 (没有可读的分区表)"
                                                      : "分区表:   无法读取: " + ErrorText(layout.Error)};
    std::vector<std::string> lines{"分区表:   " + TableName(layout.Layout.Table)};
    for (const DiskPartition& p : layout.Layout.Partitions) {
        std::string line = "分区 " + std::to_string(p.Number) + ":   " + (p.FileSystem.empty() ? "未知" : p.FileSystem) +
                           ", 起始 " + FormatThousands(p.Start) + ", 大小 " + FormatThousands(p.Length) + " 字节 (" +
                           FormatSize(p.Length) + ")";
        if (!p.Label.empty()) line += ", 标签 " + p.Label;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<std::string> ImageLayoutProblems(const ImageLayout& layout) {
    std::vector<std::string> lines;
    for (const ByteRange& r : layout.Unreadable.Ranges())
        lines.push_back("无法读取镜像中偏移 " + FormatThousands(r.Start) + " 起的 " + FormatThousands(r.Length) +
                        " 字节 (记录已损坏或缺失); 分区表和文件系统可能不完整.");
    return lines;
}

}  // namespace platix
