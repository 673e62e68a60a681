#include <ostream>
#include <string>

#include "catalogue/entry_display.h"
#include "frontends/cli/cli_commands.h"
#include "frontends/cli/cli_refusal.h"
#include "image/image_digest.h"
#include "image/image_format.h"
#include "image/image_layout.h"
#include "image/image_texts.h"
#include "image/image_used_map.h"
#include "device/device_io.h"
#include "shell/event_log.h"

namespace platix::cli {

namespace {

// The partition table of the image's disk, and what of the disk could not be read to find it.
void ShowLayout(const std::string& path, const TDeviceTable& entry, std::ostream& out, std::ostream& err) {
    const ImageLayout layout = ReadImageLayout(path, entry);
    for (const std::string& line : ImageLayoutLines(layout)) out << line << '\n';
    for (const std::string& line : ImageLayoutProblems(layout)) err << line << '\n';
}

}  // namespace

int RunInfo(const Options& options, std::ostream& out, std::ostream& err) {
    const std::string& path = options.operands.at(0);
    TDeviceTable entry;
    int refused = 0;
    if (!ProbeImageOperand(path, entry, err, refused)) return refused;
    const TIdentifyDeviceData& id = entry.IdentifyData;
    out << "类型:     " << (entry.IsCompressed ? "压缩镜像" : "原始镜像") << '\n'
        << "型号:     " << id.Model << '\n'
        << "固件:     " << id.FW << '\n'
        << "序号:     " << id.SN << '\n'
        << "LBA:      " << FormatThousands(id.LBA) << '\n'
        << "扇区大小: " << id.SectorSize << '\n'
        << "大小:     " << entry.FileSize << " 字节 (" << FormatSize(entry.FileSize) << ")\n"
        << "总线:     " << BusTypeName(id.BusType) << '\n'
        << "版本:     " << entry.FileVersion << '\n';
    if (!entry.IsCompressed) {
        ShowLayout(path, entry, out, err);
        return kExitDone;
    }
    ImageDigest digest;
    bool stored = false;
    ImageExtent extent;
    bool measured = false;
    UsedBlocksNote note;
    bool usedBlocks = false;
    UsedMapRead map = UsedMapRead::None;
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kNoFlags);
    if (h != kInvalidHandle) {
        stored = ReadImageDigest(h, digest);
        usedBlocks = ReadUsedBlocksNote(h, note);
        ByteRanges used;
        if (usedBlocks) map = ReadImageUsedMap(h, entry.FileSize, used);
        measured = MeasureImageRecords(h, extent);
        CloseDevice(h);
    }
    if (!usedBlocks)
        out << "空闲空间: 已包含 (逐扇区复制)\n";
    else
        out << "空闲空间: 未包含; 已制作镜像 " << FormatThousands(note.BytesImaged) << " 字节 ("
            << FormatSize(note.BytesImaged) << ")"
            << (map == UsedMapRead::Valid ? "" : "; 已用空间表已损坏, 还原时写入所有零块") << '\n';
    if (stored)
        out << "摘要:     XXH3-128 " << DigestHex(digest) << ", " << FormatThousands(digest.Records) << " 个记录\n";
    else
        out << "摘要:     未存储摘要 (no digest stored)\n";
    ShowLayout(path, entry, out, err);
    // A copy that broke off, or a download or transfer that did not finish.
    if (measured && extent.Cut) {
        err << "镜像被截断: 文件应至少有 " << FormatThousands(extent.Needed) << " 字节, 实际只有 "
            << FormatThousands(extent.Found) << " 字节.\n";
        return kExitTerminated;
    }
    if (measured && stored && extent.Records < digest.Records) {
        err << "镜像被截断: 应有 " << FormatThousands(digest.Records) << " 个记录, 实际只有 "
            << FormatThousands(extent.Records) << " 个 (" << FormatThousands(extent.Found) << " 字节).\n";
        return kExitTerminated;
    }
    if (!measured) {
        err << "镜像已损坏: 第 " << FormatThousands(extent.Records + 1) << " 个记录的标头无效.\n";
        return kExitTerminated;
    }
    return kExitDone;
}

}  // namespace platix::cli
