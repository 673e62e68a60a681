#include "catalogue/selection_rules.h"

#include "device/device_io.h"
#include "device/error_text.h"

namespace platix {

bool HasSectors(const TDeviceTable& entry) { return entry.IdentifyData.LBA >= 1; }

std::int64_t SourceBytes(const TDeviceTable& source) {
    return source.IsFile ? source.FileSize : source.IdentifyData.LBA * source.IdentifyData.SectorSize;
}

bool TargetTooSmall(const TDeviceTable& source, const TDeviceTable& target, std::int64_t needed) {
    const std::int64_t room = target.IdentifyData.LBA * target.IdentifyData.SectorSize;
    return !target.IsFile && room < SourceBytes(source) && (needed <= 0 || room < needed);
}

std::string TargetTooSmallText(const TDeviceTable& source, const TDeviceTable& target, std::int64_t needed) {
    const std::int64_t room = target.IdentifyData.LBA * target.IdentifyData.SectorSize;
    if (needed > 0 && needed < SourceBytes(source))
        return "目标磁盘 (" + FormatSize(room) + ") 小于源 (" + FormatSize(SourceBytes(source)) +
               "), 放不下源的分区: 分区表和分区需要至少 " + FormatSize(needed) + " (" + std::to_string(needed) +
               " 字节), 还差 " + FormatSize(needed - room) + ".";
    return "目标磁盘 (" + FormatSize(room) + ") 小于源 (" + FormatSize(SourceBytes(source)) +
           "), 无法容纳源的全部数据.";
}

bool TargetIsSourceDisk(const TDeviceTable& source, const std::string& target) {
    return !source.IsFile && (target == source.DevicePath || CanonicalPath(target) == source.DevicePath);
}

bool TargetIsSourceFile(const TDeviceTable& source, const std::string& target) {
    return source.IsFile && SameFile(target, source.FilePath);
}

bool NamesADevice(const std::string& path) {
    const Handle h = OpenDevice(path, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return false;
    std::int64_t length = 0;
    std::uint32_t returned = 0;
    const bool device = ControlDevice(h, kIoctlDiskGetLengthInfo, nullptr, 0, &length, sizeof length, returned);
    CloseDevice(h);
    return device;
}

TrialCreation TrialCreateImageFile(const std::string& path) {
    const Handle trial = OpenDevice(path, kGenericWrite, kShareWrite, kCreateAlways, kFileAttributeNormal);
    const TrialCreation result{trial != kInvalidHandle, LastError()};
    if (!result.Created) return result;
    CloseDevice(trial);
    DeleteDeviceFile(path);
    return result;
}

TrialCreation TrialOpenForWriting(const std::string& path) {
    const Handle trial = OpenDevice(path, kGenericWrite, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    const TrialCreation result{trial != kInvalidHandle, LastError()};
    if (result.Created) CloseDevice(trial);
    return result;
}

std::optional<TDeviceTable> ProbeSourceImage(const std::string& path, ImageProbe probe) {
    if (path.empty()) return std::nullopt;
    TDeviceTable entry;
    if (!probe(path, entry)) return std::nullopt;
    return entry;
}

}  // namespace platix
