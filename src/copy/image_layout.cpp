/*
 * Finds the partition table and file systems inside an image file and words the result for
 * display. A compressed image is read through an ImageReader that serves decoded bytes by offset,
 * another image straight through a file handle. Both ways fill the same ImageLayout: Found with
 * the layout, or Error with the reason. Only the compressed way also gathers unreadable ranges,
 * and the two functions that make the lines work from that result alone.
 */
#include "copy/image_layout.h"

#include <algorithm>
#include <cctype>
#include <memory>

#include "base/text_format.h"
#include "copy/image_format.h"
#include "copy/image_reader.h"
#include "device/error_text.h"

namespace platix {
namespace {

void ReadCompressed(const std::string& path, std::uint32_t sectorSize, ImageLayout& result) {
    std::string why;
    const std::unique_ptr<ImageReader> reader = ImageReader::Open(path, why);
    if (!reader) {
        // The open can fail without a system error. An I/O error then stands in, so that a failed
        // result does not carry the success code.
        const std::uint32_t error = LastError();
        result.Error = error != kErrorSuccess ? error : kErrorIoDevice;
        return;
    }
    // A range that fails is read again record by record, so that only the
    // damaged records' parts are named.
    const RecordIndex& index = reader->Index();
    // With records at 4096 to 8192 and 8192 to 12288, a failed read of 4000 bytes at 6000 is
    // repeated as 2192 bytes at 6000 and 1808 at 8192. If only the second fails, just those 1808
    // bytes are marked. The readable parts stay in the buffer, yet the call still reports failure.
    const DiskBytesReader read = [&](std::int64_t offset, void* data, std::int64_t count) {
        auto* out = static_cast<std::uint8_t*>(data);
        if (reader->Read(out, count, offset)) return true;
        for (std::int64_t at = offset; at < offset + count;) {
            const std::int64_t k = index.Find(at);
            // Where no record holds the offset, the whole rest of the range counts as unreadable
            // and the loop ends.
            const std::int64_t end =
                k < 0 ? offset + count : std::min(offset + count, index.Records[static_cast<std::size_t>(k)].SourceEnd());
            if (k < 0 || !reader->Read(out + (at - offset), end - at, at)) result.Unreadable.Add(at, end - at);
            at = end;
        }
        return false;
    };
    if (ReadDiskLayoutOf(read, reader->Size(), sectorSize, result.Layout))
        result.Found = true;
    else
        result.Error = LastError();
}

std::string TableName(const std::string& table) {
    if (table == "dos") return "MBR";
    std::string name = table;
    // The parameter is unsigned char because toupper is undefined for negative values other than
    // EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

}  // namespace

ImageLayout ReadImageLayout(const std::string& path, const TDeviceTable& entry) {
    ImageLayout result;
    // An entry without a sector size is read with 512-byte sectors.
    const std::uint32_t sectorSize =
        entry.IdentifyData.SectorSize > 0 ? static_cast<std::uint32_t>(entry.IdentifyData.SectorSize) : 512;
    if (entry.IsCompressed) {
        ReadCompressed(path, sectorSize, result);
        return result;
    }
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) {
        result.Error = LastError();
        return result;
    }
    // The error is taken before CloseDevice, which could replace it.
    if (ReadDiskLayout(h, sectorSize, result.Layout))
        result.Found = true;
    else
        result.Error = LastError();
    CloseDevice(h);
    return result;
}

std::vector<std::string> ImageLayoutLines(const ImageLayout& layout) {
    // An invalid-function error is worded as an image without a readable partition table, other
    // errors as a failed read.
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

// Does not look at Found: a layout that was read can still have gaps, and each unreadable range
// gets its own line.
std::vector<std::string> ImageLayoutProblems(const ImageLayout& layout) {
    std::vector<std::string> lines;
    for (const ByteRange& r : layout.Unreadable.Ranges())
        lines.push_back("无法读取镜像中偏移 " + FormatThousands(r.Start) + " 起的 " + FormatThousands(r.Length) +
                        " 字节 (记录已损坏或缺失); 分区表和文件系统可能不完整.");
    return lines;
}

}  // namespace platix
