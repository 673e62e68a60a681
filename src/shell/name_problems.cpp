/*
 * Finds out why a disk or image name was refused by trying the name again and turning the system's
 * answer into a kind of failure and a finished message. A disk number is judged by the program's
 * rights alone; a device path is opened and asked what it is. The first test that matches decides
 * the message, so the order of the tests matters. Handles are closed before the message for an
 * opened name is built.
 */
#include "shell/name_problems.h"

#include <cstring>

#include "device/device_io.h"
#include "device/error_text.h"
#include "device/win32_layouts.h"
#include "shell/shell_text_table.h"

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

// A failed or short answer gives {0, 0}, so WhyNoDisk goes on as if the handle were no partition.
// Partition 3 of disk 1 gives {1, 3}.
Owner OwnerOf(Handle h) {
    win32::StorageDeviceNumber number{};
    std::uint32_t returned = 0;
    if (!ControlDevice(h, kIoctlStorageGetDeviceNumber, nullptr, 0, &number, sizeof number, returned) ||
        returned < win32::device_number::kSize)
        return {};
    return {number.DeviceNumber, number.PartitionNumber};
}

}  // namespace

// Access denied becomes CannotOpen here, not NeedsRights: the program's rights are not looked at.
NameFailure FailureOfCode(std::uint32_t code) { return IsMissing(code) ? NameFailure::Missing : NameFailure::CannotOpen; }

NameProblem WhyNoDisk(const std::string& name, bool isNumber) {
    const std::string needsRights = Text(ShellText::DiskNeedsRights, {name});
    if (isNumber) {
        if (!HasAdministratorRights()) return {NameFailure::NeedsRights, needsRights};
        return {NameFailure::Missing, Text(ShellText::DiskMissing, {name})};
    }
    const Handle h = OpenDevice(name, 0, kShareRead | kShareWrite, kOpenExisting, kNoFlags);
    if (h == kInvalidHandle) {
        // Read at once, before another call can replace the code.
        const std::uint32_t code = LastError();
        if (IsMissing(code)) return {NameFailure::Missing, Text(ShellText::DiskMissing, {name})};
        // A refusal despite administrator rights has some other cause, so it falls through to
        // CannotOpen with the system's words.
        if (code == kErrorAccessDenied && !HasAdministratorRights()) return {NameFailure::NeedsRights, needsRights};
        return {NameFailure::CannotOpen, Text(ShellText::DiskCannotOpen, {name, ErrorText(code)})};
    }
    const Owner owner = OwnerOf(h);
    std::int64_t length = 0;
    std::uint32_t returned = 0;
    const bool disk = ControlDevice(h, kIoctlDiskGetLengthInfo, nullptr, 0, &length, sizeof length, returned);
    // Taken before CloseDevice, which may set a code of its own; used only when the length query
    // failed.
    const std::uint32_t code = LastError();
    CloseDevice(h);
    // Comes before the length result, because a partition can report a length too and would pass
    // for a disk.
    if (owner.Partition != 0) {
        const std::string whole = PhysicalDrivePath(owner.Disk);
        return {NameFailure::Partition,
                Text(ShellText::DiskIsPartition, {name, whole})};
    }
    if (!disk) return {NameFailure::CannotOpen, Text(ShellText::NotADisk, {name, ErrorText(code)})};
    // A disk the scan left out: one that cannot be read alone or identified.
    if (!HasAdministratorRights()) return {NameFailure::NeedsRights, needsRights};
    return {NameFailure::CannotOpen, Text(ShellText::DiskUnusable, {name})};
}

NameProblem WhyNoImage(const std::string& path) {
    const Handle h = OpenDevice(path, kGenericRead, kShareRead, kOpenExisting, kFileAttributeNormal);
    if (h == kInvalidHandle) {
        const std::uint32_t code = LastError();
        if (IsMissing(code)) return {NameFailure::Missing, Text(ShellText::FileMissing, {path})};
        return {NameFailure::CannotOpen, Text(ShellText::FileCannotOpen, {path, ErrorText(code)})};
    }
    // The open was only a test. It succeeded, so there is no system code to show and the text
    // blames the file itself.
    CloseDevice(h);
    return {NameFailure::CannotOpen, Text(ShellText::FileUnreadable, {path})};
}

}  // namespace platix
