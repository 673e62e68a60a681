/*
 * Finds the volumes that lie on a given disk and keeps them away from the system by holding their
 * lock handles open. Each root from the system's list is opened and asked for its device number,
 * and those on the wanted disk are then locked and dismounted, with an event logged around the
 * steps. The handles gather in a LockedVolumes, whose release or destruction closes them. A caller
 * that locks a source and a target marks the boundary with BeginTarget between the two lock calls,
 * and calls TargetOverwritten before the release.
 */
#include "device/volume_lock.h"

#include <cstring>

#include "base/byte_access.h"
#include "base/text_trim.h"
#include "device/device_events.h"
#include "device/device_io.h"
#include "device/win32_layouts.h"

namespace platix {

namespace {

const std::string kVolumePrefix(win32::kVolumePrefix);

void Report(EventLog& log, VolumeEventKind kind) {
    VolumeEvent event;
    event.Kind = kind;
    LogVolumeEvent(log, event);
}

std::vector<std::string> ListRootsLogged(EventLog& log) {
    Report(log, VolumeEventKind::SearchingVolumes);
    std::vector<std::string> roots = ListVolumeRoots();
    Report(log, VolumeEventKind::StepDone);
    return roots;
}

VolumeDeviceNumber QueryLogged(EventLog& log, const std::string& root) {
    Report(log, VolumeEventKind::QueryingVolume);
    VolumeDeviceNumber number = QueryVolumeDeviceNumber(root);
    Report(log, VolumeEventKind::StepDone);
    return number;
}

// The device type is compared too, because Windows numbers devices per type: a CD-ROM drive can be
// number 0 just as the first disk is.
bool OnDisk(const VolumeDeviceNumber& number, std::uint32_t disk) {
    return number.DeviceNumber == disk && number.DeviceType == win32::kFileDeviceDisk;
}

}  // namespace

std::vector<std::string> ListVolumeRoots() {
    std::vector<std::string> roots;
    for (std::string root : LogicalDriveRoots()) {
        // An empty root ends the list, it is not skipped.
        if (root.empty() || roots.size() == kMaxVolumeRootCount) break;
        // With the backslash kept, the prefixed path would name the root directory of the volume,
        // not the volume itself.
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
    // On failure `number` keeps its defaults, so Found stays false and the zeros in it are not
    // mistaken for disk 0.
    if (ControlDevice(h, kIoctlStorageGetDeviceNumber, nullptr, 0, buffer, sizeof buffer, returned)) {
        number.Found = true;
        number.DeviceType = bytes::Load32(buffer + win32::device_number::kDeviceType);
        number.DeviceNumber = bytes::Load32(buffer + win32::device_number::kDeviceNumber);
        number.PartitionNumber = bytes::Load32(buffer + win32::device_number::kPartitionNumber);
    }
    CloseDevice(h);
    return number;
}

LockedVolumes::~LockedVolumes() { Release(); }

// The source is emptied so that each handle is closed by one object only, and its target mark is
// reset because it indexed the list that moved away.
LockedVolumes::LockedVolumes(LockedVolumes&& other) noexcept
    : handles_(std::move(other.handles_)), targetFrom_(other.targetFrom_), refused_(std::move(other.refused_)) {
    other.handles_.clear();
    other.targetFrom_ = SIZE_MAX;
}

LockedVolumes& LockedVolumes::operator=(LockedVolumes&& other) noexcept {
    // Without this test a self-move would close the object's own handles.
    if (this != &other) {
        Release();
        handles_ = std::move(other.handles_);
        targetFrom_ = other.targetFrom_;
        refused_ = std::move(other.refused_);
        other.handles_.clear();
        other.targetFrom_ = SIZE_MAX;
    }
    return *this;
}

// Clearing the list makes a second call, or the destructor after it, find nothing to close.
void LockedVolumes::Release() {
    for (Handle h : handles_) CloseDevice(h);
    handles_.clear();
    targetFrom_ = SIZE_MAX;
}

// Stores an index, not a handle, so it must run after the source's volumes are locked and before
// the target's. With two source handles held, the mark is 2 and handles 2 and up belong to the
// target.
void LockedVolumes::BeginTarget() { targetFrom_ = handles_.size(); }

void LockedVolumes::TargetOverwritten(EventLog& log) {
    // Covers both a target never begun, where the mark is SIZE_MAX, and a target disk without
    // volumes, where the mark equals the count.
    if (targetFrom_ >= handles_.size()) return;
    for (std::size_t k = targetFrom_; k < handles_.size(); ++k) LeaveVolumeUnmounted(handles_[k]);
    Report(log, VolumeEventKind::TargetVolumesLeftUnmounted);
}

std::size_t LockedVolumes::Count() const { return handles_.size(); }

const std::vector<Handle>& LockedVolumes::Handles() const { return handles_; }

std::string DiskVolumeLetters(EventLog& log, std::uint32_t deviceNumber) {
    std::string letters;
    for (const std::string& root : ListRootsLogged(log)) {
        const VolumeDeviceNumber number = QueryLogged(log, root);
        // Each root brings its own blank, so C: and D: build "C: D: " and the trim takes off the
        // last one.
        if (number.Found && OnDisk(number, deviceNumber)) letters += root + " ";
    }
    return TrimControl(letters);
}

bool LockDiskVolumes(EventLog& log, std::uint32_t deviceNumber, LockedVolumes& locked) {
    // Only the refusal of an earlier call is forgotten; handles already held stay, so one object
    // can collect several disks.
    locked.refused_.clear();
    for (const std::string& root : ListRootsLogged(log)) {
        const VolumeDeviceNumber number = QueryLogged(log, root);
        if (!number.Found) continue;
        VolumeEvent found{VolumeEventKind::VolumeFound, root, number.DeviceType, number.DeviceNumber,
                          number.PartitionNumber};
        LogVolumeEvent(log, found);
        if (!OnDisk(number, deviceNumber)) continue;

        found.Kind = VolumeEventKind::OpeningForLock;
        LogVolumeEvent(log, found);
        const Handle h = OpenDevice(kVolumePrefix + root, kGenericRead, kShareRead | kShareWrite, kOpenExisting,
                                    kNoFlags);
        if (h == kInvalidHandle) {
            Report(log, VolumeEventKind::LockHandleInvalid);
            locked.refused_ = root;
            return false;
        }
        std::uint32_t returned = 0;
        Report(log, VolumeEventKind::LockHandleOpened);
        Report(log, VolumeEventKind::Locking);
        // The lock comes before the dismount, so that nothing can mount the volume again in
        // between. The handle must stay open, since closing it ends the lock.
        if (!ControlDevice(h, kFsctlLockVolume, nullptr, 0, nullptr, 0, returned)) {
            // This handle is not in the list yet, so Release would not close it.
            CloseDevice(h);
            locked.refused_ = root;
            return false;
        }
        Report(log, VolumeEventKind::StepDone);
        Report(log, VolumeEventKind::Dismounting);
        if (!ControlDevice(h, kFsctlDismountVolume, nullptr, 0, nullptr, 0, returned)) {
            CloseDevice(h);
            locked.refused_ = root;
            return false;
        }
        Report(log, VolumeEventKind::StepDone);
        Report(log, VolumeEventKind::ExtendingIo);
        // Lets reads and writes through this handle pass the file system's bounds checks. The
        // result is not looked at: a volume that declines this still counts as locked.
        ControlDevice(h, kFsctlAllowExtendedDasdIo, nullptr, 0, nullptr, 0, returned);
        Report(log, VolumeEventKind::StepDone);
        locked.handles_.push_back(h);
    }
    return true;
}

void ReleaseVolumeLocks(LockedVolumes& locked) { locked.Release(); }

}  // namespace platix
