#include "device/volume_lock.h"

#include "copy/byte_access.h"
#include "device/device_io.h"
#include "device/win32_layouts.h"
#include "shell/event_log.h"
#include "shell/text_trim.h"

namespace platix {

namespace {

const std::string kVolumePrefix(win32::kVolumePrefix);

void DebugLine(AppState& app, std::string_view text) {
    if (app.DebugMode) LogLine(app, text);
}

std::vector<std::string> ListRootsLogged(AppState& app) {
    DebugLine(app, "正在查找分区...");
    std::vector<std::string> roots = ListVolumeRoots();
    DebugLine(app, "完成.");
    return roots;
}

VolumeDeviceNumber QueryLogged(AppState& app, const std::string& root) {
    DebugLine(app, "正在获取设备数据...");
    VolumeDeviceNumber number = QueryVolumeDeviceNumber(root);
    DebugLine(app, "完成.");
    return number;
}

bool OnDisk(const VolumeDeviceNumber& number, std::uint32_t disk) {
    return number.DeviceNumber == disk && number.DeviceType == win32::kFileDeviceDisk;
}

}  // namespace

std::vector<std::string> ListVolumeRoots() {
    std::vector<std::string> roots;
    for (std::string root : LogicalDriveRoots()) {
        if (root.empty() || roots.size() == kMaxVolumeRootCount) break;
        if (root.back() == '\\') root.pop_back();
        roots.push_back(std::move(root));
    }
    return roots;
}

VolumeDeviceNumber QueryVolumeDeviceNumber(const std::string& root) {
    VolumeDeviceNumber number;
    // No data access: only the volume's identity is asked.
    const Handle h = OpenDevice(kVolumePrefix + root, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) return number;
    std::uint8_t buffer[1024] = {};
    std::uint32_t returned = 0;
    if (ControlDevice(h, kIoctlStorageGetDeviceNumber, nullptr, 0, buffer, sizeof buffer, returned)) {
        number.Found = true;
        number.DeviceType = bytes::Load32(buffer + win32::device_number::kDeviceType);
        number.DeviceNumber = bytes::Load32(buffer + win32::device_number::kDeviceNumber);
        number.PartitionNumber = bytes::Load32(buffer + win32::device_number::kPartitionNumber);
    }
    CloseDevice(h);
    return number;
}

std::string DiskVolumeLetters(AppState& app, std::uint32_t deviceNumber) {
    std::string letters;
    for (const std::string& root : ListRootsLogged(app)) {
        const VolumeDeviceNumber number = QueryLogged(app, root);
        if (number.Found && OnDisk(number, deviceNumber)) letters += root + " ";
    }
    return TrimControl(letters);
}

bool LockDiskVolumes(AppState& app, std::uint32_t deviceNumber) {
    for (const std::string& root : ListRootsLogged(app)) {
        const VolumeDeviceNumber number = QueryLogged(app, root);
        if (!number.Found) continue;
        if (app.DebugMode)
            LogLine(app, "找到分区" + root + "   " + "   设备类型: " + std::to_string(number.DeviceType) +
                             "   设备编号: " + std::to_string(number.DeviceNumber) +
                             "   分区: " + std::to_string(number.PartitionNumber));
        if (!OnDisk(number, deviceNumber)) continue;

        DebugLine(app, "Locking " + kVolumePrefix + root);
        const Handle h = OpenDevice(kVolumePrefix + root, kGenericRead, kShareRead | kShareWrite, kOpenExisting,
                                    kNoFlags);
        if (h == kInvalidHandle) {
            LogRawLine(app, "无效的句柄");
            return false;
        }
        std::uint32_t returned = 0;
        DebugLine(app, "得到句柄!");
        DebugLine(app, "正在锁定卷...");
        if (!ControlDevice(h, kFsctlLockVolume, nullptr, 0, nullptr, 0, returned)) {
            CloseDevice(h);
            return false;
        }
        DebugLine(app, "完成.");
        DebugLine(app, "正在卸载卷...");
        if (!ControlDevice(h, kFsctlDismountVolume, nullptr, 0, nullptr, 0, returned)) {
            CloseDevice(h);
            return false;
        }
        DebugLine(app, "完成.");
        DebugLine(app, "正在扩展 I/O...");
        ControlDevice(h, kFsctlAllowExtendedDasdIo, nullptr, 0, nullptr, 0, returned);
        DebugLine(app, "完成.");
        app.LockedVolumeHandles.push_back(h);
    }
    return true;
}

void ReleaseVolumeLocks(AppState& app) {
    for (Handle h : app.LockedVolumeHandles) CloseDevice(h);
    app.LockedVolumeHandles.clear();
}

}  // namespace platix
