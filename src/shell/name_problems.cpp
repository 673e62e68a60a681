#include "shell/name_problems.h"

#include <cstring>

#include "device/device_io.h"
#include "device/error_text.h"
#include "device/win32_layouts.h"

namespace platix {
namespace {

constexpr std::uint32_t kErrorPathNotFound = 3;

bool IsMissing(std::uint32_t code) {
    return code == kErrorFileNotFound || code == kErrorPathNotFound || code == kErrorDevNotExist;
}

// The disk a partition or volume handle belongs to and the partition's number
// (0: the handle is a whole disk, or the system does not say).
struct Owner {
    std::uint32_t Disk = 0;
    std::uint32_t Partition = 0;
};

Owner OwnerOf(Handle h) {
    win32::StorageDeviceNumber number{};
    std::uint32_t returned = 0;
    if (!ControlDevice(h, kIoctlStorageGetDeviceNumber, nullptr, 0, &number, sizeof number, returned) ||
        returned < win32::device_number::kSize)
        return {};
    return {number.DeviceNumber, number.PartitionNumber};
}

}  // namespace

NameFailure FailureOfCode(std::uint32_t code) { return IsMissing(code) ? NameFailure::Missing : NameFailure::CannotOpen; }

NameProblem WhyNoDisk(const std::string& name, bool isNumber) {
    const std::string needsRights = "需要管理员权限才能访问磁盘: " + name;
    if (isNumber) {
        if (!HasAdministratorRights()) return {NameFailure::NeedsRights, needsRights};
        return {NameFailure::Missing, "找不到磁盘: " + name};
    }
    const Handle h = OpenDevice(name, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) {
        const std::uint32_t code = LastError();
        if (IsMissing(code)) return {NameFailure::Missing, "找不到磁盘: " + name};
        if (code == kErrorAccessDenied && !HasAdministratorRights()) return {NameFailure::NeedsRights, needsRights};
        return {NameFailure::CannotOpen, "无法打开磁盘: " + name + " (" + ErrorText(code) + ")"};
    }
    const Owner owner = OwnerOf(h);
    std::int64_t length = 0;
    std::uint32_t returned = 0;
    const bool disk = ControlDevice(h, kIoctlDiskGetLengthInfo, nullptr, 0, &length, sizeof length, returned);
    const std::uint32_t code = LastError();
    CloseDevice(h);
    if (owner.Partition != 0) {
        const std::string whole = PhysicalDrivePath(owner.Disk);
        return {NameFailure::Partition,
                name + " 是磁盘 " + whole + " 上的分区, 不是整个磁盘; 请指定磁盘: " + whole};
    }
    if (!disk) return {NameFailure::CannotOpen, "不是磁盘: " + name + " (" + ErrorText(code) + ")"};
    // A disk the scan left out: one that cannot be read alone or identified.
    if (!HasAdministratorRights()) return {NameFailure::NeedsRights, needsRights};
    return {NameFailure::CannotOpen, "无法使用磁盘: " + name + " (无法读取它的容量或标识)"};
}

NameProblem WhyNoImage(const std::string& path) {
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    if (h == kInvalidHandle) {
        const std::uint32_t code = LastError();
        if (IsMissing(code)) return {NameFailure::Missing, "文件不存在: " + path};
        return {NameFailure::CannotOpen, "无法打开文件: " + path + " (" + ErrorText(code) + ")"};
    }
    CloseDevice(h);
    return {NameFailure::CannotOpen, "无法打开文件: " + path + "\n无法打开所选文件, 它要么已损坏, 要么无法访问."};
}

}  // namespace platix
