// The image library's words: why an image could not be opened, and an image's
// layout as info shows it. The library's readers return facts; the front ends
// that show them (info, mount, the nbdkit plugin) word them here, in one table.
#pragma once

#include <string>
#include <vector>

#include "image/image_layout.h"
#include "image/image_reader.h"

namespace platix {

// "不是可读的压缩镜像 (.imgc): PATH" or "无法打开文件: PATH".
std::string ImageOpenText(ImageReader::OpenFailure failure, const std::string& path);

// "分区表:   GPT", then "分区 2:   ext4, 起始 1,048,576, 大小 ... 字节 (...), 标签 ...".
std::vector<std::string> ImageLayoutLines(const ImageLayout& layout);
// One line per unreadable range, for the error stream; none when all was read.
std::vector<std::string> ImageLayoutProblems(const ImageLayout& layout);

}  // namespace platix
