// The texts of the device layer's events.
#include <string>

#include "device/device_events.h"
#include "device/device_io.h"

namespace platix {

namespace {

// The four kinds grouped at the end yield an empty text because LogVolumeEvent words them itself.
// Naming them instead of adding a default lets compilers that check enum switches point out a kind
// added later.
std::string_view ProgressText(VolumeEventKind kind) {
    switch (kind) {
        case VolumeEventKind::SearchingVolumes: return "正在查找分区...";
        case VolumeEventKind::QueryingVolume: return "正在获取设备数据...";
        case VolumeEventKind::StepDone: return "完成.";
        case VolumeEventKind::LockHandleOpened: return "得到句柄!";
        case VolumeEventKind::Locking: return "正在锁定卷...";
        case VolumeEventKind::Dismounting: return "正在卸载卷...";
        case VolumeEventKind::ExtendingIo: return "正在扩展 I/O...";
        case VolumeEventKind::VolumeFound:
        case VolumeEventKind::OpeningForLock:
        case VolumeEventKind::LockHandleInvalid:
        case VolumeEventKind::TargetVolumesLeftUnmounted: break;
    }
    return {};
}

}  // namespace

void LogVolumeEvent(EventLog& log, const VolumeEvent& event) {
    // This case and the next come before the DebugMode test, so both messages are logged in either
    // mode.
    if (event.Kind == VolumeEventKind::LockHandleInvalid) {
        LogRawLine(log, "无效的句柄");
        return;
    }
    if (event.Kind == VolumeEventKind::TargetVolumesLeftUnmounted) {
        LogLine(log, "目标磁盘上的卷已被覆盖, 不再挂载其原有的文件系统; 系统将重新读取分区表.");
        return;
    }
    // Everything below is progress detail and is dropped outside debug mode.
    if (!log.DebugMode) return;
    const std::string root(event.Root);
    switch (event.Kind) {
        case VolumeEventKind::VolumeFound:
            LogLine(log, "找到分区" + root + "   " + "   设备类型: " + std::to_string(event.DeviceType) +
                             "   设备编号: " + std::to_string(event.DeviceNumber) +
                             "   分区: " + std::to_string(event.PartitionNumber));
            return;
        case VolumeEventKind::OpeningForLock: LogLine(log, "Locking \\\\.\\" + root); return;
        // Only kinds with a fixed text arrive here: two have returned above and two have their own
        // case, so ProgressText's empty result is not logged.
        default: LogLine(log, ProgressText(event.Kind)); return;
    }
}

FatalMessage DescriptorFailureMessage(std::uint32_t code) {
    return {"访问设备时出错: " + SystemMessage(code), "错误"};
}

}  // namespace platix
